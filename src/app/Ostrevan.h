#pragma once

#include "core/Mode.h"

#include <QMainWindow>

#include <array>
#include <memory>

class ModePage;
class QLabel;
class TrayIcon;
class RemoteService;
class Station;

namespace Ui {
class OstrevanClass;
}

// The main window: four tabs (text, price, timer, settings) over a station,
// which runs the shop, a tray icon and what closing the window does.
class Ostrevan : public QMainWindow
{
    Q_OBJECT

public:
    // A window over a station of its own, joined to the chain when
    // network.ini says so.
    explicit Ostrevan(QWidget *parent = nullptr);
    // A window over `station`, which outlives it; `remote` is the station's
    // phone remote, which the settings page sets up.
    Ostrevan(Station *station, RemoteService *remote, QWidget *parent = nullptr);
    ~Ostrevan() override;

    Station *station() const { return m_station; }
    // Switches the timetable on (ostrevan --start-timer, or a second start
    // that asked for it).
    void startTimetable();
    // Brings the window to the front, also from the tray: a second start of
    // the program asks for this.
    void showAndRaise();

signals:
    // The station has handed a finish report to the list of that mode.
    void SimplePlayActionFinished(int index);
    void PriceModeActionFinished(int index);
    void TimerModeActionFinished(int index);

public slots:
    // A finish report of the worker, handed to the station to route.
    void ActionFinished(int index);
    void ShowAbout();
    void SomeTabNeedReload(int type, QString filename);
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
    void build();
    ModePage *page(Mode mode) const { return m_modes[size_t(mode)]; }
    void createTrayIcon();
    void showNotices();

    Ui::OstrevanClass *ui;
    std::unique_ptr<Station> m_ownStation;
    Station *m_station;
    RemoteService *m_remote = nullptr;
    std::array<ModePage *, 3> m_modes{}; // in tab order, indexed by Mode
    QLabel *m_speechNotice = nullptr;    // in the status bar
    QString m_speechNoticeText;
    QString m_dayNoticeText;
    TrayIcon *m_tray = nullptr;
    bool m_quitting = false;
};
