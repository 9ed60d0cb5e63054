#pragma once

#include <QLabel>

class TroubleBoard;

// The red line at the top of the window: each trouble on the board with what
// is wrong and since when, one a line, cut short with "…" where the window is
// too narrow (the whole text in its tool tip). Hidden while all is well.
class AlarmLine : public QLabel
{
    Q_OBJECT

public:
    explicit AlarmLine(TroubleBoard &board, QWidget *parent = nullptr);

    // The lines as they stand, before any is cut short.
    QStringList lines() const { return m_lines; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fit();

    TroubleBoard &m_board;
    QStringList m_lines;
};
