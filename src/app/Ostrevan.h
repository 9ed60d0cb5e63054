#pragma once

#include "core/Mode.h"

#include <QMainWindow>
#include <QSet>

#include <array>
#include <memory>

class DayStart;
class DayWatch;
class ModePage;
class TrayIcon;
class TimerMode;
class ChainSync;
class NetworkConfig;
class ShopLink;
class PlayHistory;
class MusicController;
class MusicPlayer;
class QLabel;
class QTimer;
class RemoteService;

namespace Ui {
class OstrevanClass;
}
class Speake;

// The main window: four tabs (text, price, timer, settings), the speech worker
// and the background music. It routes the worker's finish reports back to the
// mode that asked for the speech.
class Ostrevan : public QMainWindow
{
    Q_OBJECT

public:
    explicit Ostrevan(QWidget *parent = nullptr);
    ~Ostrevan() override;

    // Switches the timetable on (ostrevan --start-timer, or a second start
    // that asked for it).
    void startTimetable();
    // Brings the window to the front, also from the tray: a second start of
    // the program asks for this.
    void showAndRaise();

signals:
    void SimplePlayActionFinished(int index);
    void PriceModeActionFinished(int index);
    void TimerModeActionFinished(int index);

public slots:
    void ActionFinished(int index);
    void ShowAbout();
    void SomeTabNeedReload(int type, QString filename);
    void CheckMusicStatus();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    // Shows what keeps announcements from being heard in a line under the
    // tabs (hidden while all is well): a notice, not a box that would wait
    // for someone to close it.
    void ShowSpeechNotice(const QString &text);
    // A day-set plan that could not be applied, shown in the same line.
    void ShowDayNotice(const QString &text);
    // 查看读音 of a row: the text and, below it, how the local voices read it,
    // as pinyin with tone marks. Shown without waiting.
    void ShowReading(QString text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // While the timetable is on, closing asks first; where the desktop has a
    // tray, the window may go there instead.
    void closeEvent(QCloseEvent *event) override;
    // Notices that the program is quitting (a signal, a restore): Qt then
    // closes the windows, and that close must not ask.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ModePage *page(Mode mode) const { return m_modes[size_t(mode)]; }
    // Joins the chain when network.ini says so.
    void startChainLink(const NetworkConfig &config);
    // Where announcements put in between (head office, phones) enter.
    void createShopLink();

    Ui::OstrevanClass *ui;
    std::array<ModePage *, 3> m_modes{}; // in tab order, indexed by Mode
    // Outlives the speech worker, which records into it from its thread.
    std::unique_ptr<PlayHistory> m_history;
    Speake *m_speake = nullptr;       // the speech worker; lives until the window closes
    QLabel *m_speechNotice = nullptr; // in the status bar
    QString m_speechNoticeText;
    QString m_dayNoticeText;
    void showNotices();
    QTimer *m_musicTimer = nullptr;       // the 500 ms music poll
    MusicPlayer *m_musicPlayer = nullptr; // lives as long as the window
    MusicController *m_music = nullptr;   // track choice and volume; holds the track index
    // The modes whose announcements the music accompanies right now: one mode
    // stopping (or the idle timetable) must not pause the music under another.
    QSet<QObject *> m_musicWanted;
    TimerMode *m_timer = nullptr;
    DayWatch *m_dayWatch = nullptr;
    DayStart *m_dayStart = nullptr;
    QTimer *m_dayTimer = nullptr; // notices midnight while the timetable is off
    TrayIcon *m_tray = nullptr;
    bool m_quitting = false;

    void createTrayIcon();
    // The chain-store link; both null when network.ini is missing or empty.
    std::unique_ptr<ShopLink> m_shopLink;
    ChainSync *m_chain = nullptr;
    // What the modes last asked of the music's volume; an announcement of the
    // head office restores that when it is over.
    bool m_modesWantMusicSmaller = false;

    // The phone remote drives the window through this adapter.
    friend class RemoteWindowBackend;
    RemoteService *m_remote = nullptr;
};
