#include "widgets/AlarmLine.h"

#include "core/TroubleBoard.h"

#include <QResizeEvent>

AlarmLine::AlarmLine(TroubleBoard &board, QWidget *parent) : QLabel(parent), m_board(board)
{
    setObjectName(QStringLiteral("label_alarm"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QLabel#label_alarm{background-color:#C00000;color:#FFFFFF;"
                                 "font-weight:bold;padding:3px 6px;}"));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(&m_board, &TroubleBoard::changed, this, &AlarmLine::refresh);
    refresh();
}

void AlarmLine::refresh()
{
    m_lines = m_board.lines();
    setToolTip(m_lines.join(u'\n'));
    fit();
    setVisible(!m_lines.isEmpty());
}

void AlarmLine::fit()
{
    const QMargins margins = contentsMargins();
    // The padding of the style sheet is not among the margins; 12 px leaves room for it.
    const int room = qMax(40, width() - margins.left() - margins.right() - 12);
    QStringList shown;
    for (const QString &line : m_lines)
        shown << fontMetrics().elidedText(line, Qt::ElideRight, room);
    setText(shown.join(u'\n'));
}

void AlarmLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}
