#include "widgets/AlarmLine.h"

#include "core/TroubleBoard.h"

#include <QResizeEvent>
#include <QTimer>

AlarmLine::AlarmLine(TroubleBoard &board, QWidget *parent) : QLabel(parent), m_board(board)
{
    setObjectName(QStringLiteral("label_alarm"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QLabel#label_alarm{background-color:#C00000;color:#FFFFFF;"
                                 "font-weight:bold;padding:3px 6px;}"));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(&m_board, &TroubleBoard::changed, this, &AlarmLine::refresh);
    // A trouble that began yesterday names its date from midnight on.
    auto *minute = new QTimer(this);
    connect(minute, &QTimer::timeout, this, [this] {
        if (!m_lines.isEmpty())
            refresh();
    });
    minute->start(60 * 1000);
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
