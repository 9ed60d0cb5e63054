#pragma once

#include "core/Mode.h"

#include <QIcon>
#include <QStringList>
#include <QSystemTrayIcon>

class QAction;
class TroubleBoard;

// The program's icon in the tray: 显示, 暂停 or 继续 for the timetable as it
// stands, and 退出. Its tool tip tells whether the timetable plays and every
// trouble on the board; while there is trouble the icon turns red.
class TrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, TroubleBoard &board, QObject *parent = nullptr);

    // The timetable's state, for the menu and the tool tip.
    void setTimetableState(PlayState state);
    bool showsTrouble() const { return m_troubled; }

    // What the tool tip says for this state and these troubles.
    static QString tipText(PlayState state, const QStringList &troubles);
    // The icon tinted red.
    static QIcon alarmed(const QIcon &icon);

signals:
    void showRequested();
    void pauseRequested();
    void resumeRequested();
    void quitRequested();

private:
    void refresh();

    TroubleBoard &m_board;
    QIcon m_normal;
    QIcon m_alarmed;
    QAction *m_pauseOrResume;
    PlayState m_state = PlayState::Stopped;
    bool m_troubled = false;
};
