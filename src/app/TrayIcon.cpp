#include "app/TrayIcon.h"

#include "core/TroubleBoard.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

TrayIcon::TrayIcon(const QIcon &icon, TroubleBoard &board, QObject *parent)
    : QSystemTrayIcon(icon, parent), m_board(board), m_normal(icon), m_alarmed(alarmed(icon))
{
    setObjectName(QStringLiteral("trayIcon"));
    // The menu lives as long as the icon; QSystemTrayIcon does not own it.
    auto *menu = new QMenu();
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addAction(QStringLiteral("显示"), this, &TrayIcon::showRequested);
    m_pauseOrResume = menu->addAction(QStringLiteral("暂停"));
    m_pauseOrResume->setObjectName(QStringLiteral("action_pauseOrResume"));
    connect(m_pauseOrResume, &QAction::triggered, this, [this] {
        if (m_state == PlayState::Playing)
            emit pauseRequested();
        else
            emit resumeRequested();
    });
    menu->addAction(QStringLiteral("退出"), this, &TrayIcon::quitRequested);
    setContextMenu(menu);
    connect(this, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showRequested();
    });
    connect(&m_board, &TroubleBoard::changed, this, &TrayIcon::refresh);
    // A trouble that began yesterday names its date from midnight on.
    auto *minute = new QTimer(this);
    connect(minute, &QTimer::timeout, this, [this] {
        if (m_troubled)
            refresh();
    });
    minute->start(60 * 1000);
    refresh();
}

void TrayIcon::setTimetableState(PlayState state)
{
    if (m_state == state)
        return;
    m_state = state;
    refresh();
}

QString TrayIcon::tipText(PlayState state, const QStringList &troubles)
{
    QString tip = QStringLiteral("Quorvane：");
    switch (state) {
    case PlayState::Playing:
        tip += QStringLiteral("定时播放中");
        break;
    case PlayState::Paused:
        tip += QStringLiteral("定时播放已暂停");
        break;
    case PlayState::Stopped:
        tip += QStringLiteral("定时播放未开启");
        break;
    }
    for (const QString &line : troubles)
        tip += u'\n' + line;
    return tip;
}

QIcon TrayIcon::alarmed(const QIcon &icon)
{
    QIcon out;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = icon.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::white);
        }
        QPainter painter(&pixmap);
        // Red over the icon's own shape, so it is still recognised.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(pixmap.rect(), QColor(0xE0, 0x00, 0x00, 210));
        painter.end();
        out.addPixmap(pixmap);
    }
    return out;
}

void TrayIcon::refresh()
{
    const QStringList troubles = m_board.lines();
    m_troubled = !troubles.isEmpty();
    setIcon(m_troubled ? m_alarmed : m_normal);
    setToolTip(tipText(m_state, troubles));
    // A timetable never started this run is switched on by the same entry.
    m_pauseOrResume->setText(m_state == PlayState::Playing  ? QStringLiteral("暂停")
                             : m_state == PlayState::Paused ? QStringLiteral("继续")
                                                            : QStringLiteral("开启定时播放"));
}
