#pragma once

#include "common/SaveGate.h"
#include "core/Mode.h"
#include "history/PlayRecord.h"
#include "network/ChainShop.h"
#include "speech/SpeechEngine.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class Announcer;
class DayStart;
class DayWatch;
class LoudnessScanner;
class MusicController;
class MusicPlayer;
class PlayHistory;
class PriceListModel;
class PriceReader;
class QTimer;
class Speake;
class StopRequest;
class TaskListModel;
class TextListModel;
class TextPlayer;
class Timetable;

// What runs the shop, without a window: the speech worker, the background
// music and who wants it, the play history, the day (its plans at start-up
// and at midnight), the chain link, announcements, and the three lists with
// their playback: the text list, the price list read aloud (also under a
// price task of the timetable) and the timetable. It routes the worker's
// finish reports to whoever queued the item. The main window is built on a
// station; `ostrevan --headless` runs one alone.
class Station : public QObject
{
    Q_OBJECT

public:
    // Reads settings.xml, loads the three lists and starts the worker, the
    // music and the day. `engine` replaces the worker's speech engine (tests).
    explicit Station(QObject *parent = nullptr, std::unique_ptr<SpeechEngine> engine = nullptr);
    // Saves the lists and silences the worker before it goes.
    ~Station() override;

    TextPlayer *text() const { return m_text; }
    PriceReader *prices() const { return m_prices; }
    Timetable *timetable() const { return m_timetable; }
    TextListModel *textList() const;
    PriceListModel *priceList() const;
    TaskListModel *tasks() const;
    Speake *speech() const { return m_speake; }
    PlayHistory *history() const { return m_history.get(); }
    DayWatch *dayWatch() const { return m_dayWatch; }
    MusicController *music() const { return m_music; }
    MusicPlayer *musicPlayer() const { return m_musicPlayer; }
    Announcer *announcer() const { return m_announcer; }
    // The chain link's connection; null off the chain.
    QObject *chain() const { return m_chain; }
    // The worker's stop request: a pause raises it.
    StopRequest &stopRequest();

    // What a remote or the head office asks of the shop. `source` is for the
    // log; `origin` names a person in the play history (a paired phone).
    bool announce(const QString &text, int repeat, const QString &source, const QString &origin = {});
    bool play(Mode mode);
    bool pause(Mode mode);
    PlayState state(Mode mode) const;
    // Replaces the list of `mode` by the plan file and saves it as the list;
    // a file that cannot be read is refused (false) and the list stays.
    bool applyPlan(Mode mode, const QString &file);
    void musicOn();
    // Off until someone turns it on: no list keeps it going.
    void musicOff();
    // The track playing ends here; the next one follows as at a track's end.
    void nextTrack();
    // The music's volume in the settings has changed: heard at once, unless
    // speech keeps the music lowered (then afterwards).
    void musicVolumeChanged();
    // 立即应用今天的方案: today's calendar plans applied now, whether or not
    // they have been applied today.
    void applyTodaysPlans();
    struct Status
    {
        std::array<PlayState, 3> modes{}; // indexed by Mode
        bool timetableOn = false;
        bool announcing = false;
        QString speechNotice; // what keeps announcements from being heard
        QString dayNotice;    // what kept the day's plans from being applied
    };
    Status status() const;
    // Today's spoken items, oldest first.
    QList<PlayRecord> todaysHistory() const;

    // Writes the list of `mode` now (nothing while a restore holds the files).
    bool saveList(Mode mode);
    void saveLists();
    // Closed by a restore just before the program restarts: no list is
    // written any more, so the restored files survive the shutdown. The
    // settings page closes it, the tabs' saves look at it too.
    SaveGate &saveGate() { return m_saves; }

    // The chain link, made by the program where network.ini asks for one;
    // the station then owns both. `shop` answers the head office's messages
    // (its lists come back through applyPlan, its announcements through
    // announce); `sync` is its connection, which hears of each spoken item
    // through `itemSpoken`.
    void adoptChainLink(std::unique_ptr<ChainShop> shop, QObject *sync,
                        std::function<void(const PlayRecord &)> itemSpoken);

public slots:
    // The music settings were saved by the operator.
    void musicSettingsSaved();
    // A finish report of the worker: to the list, the timetable or the
    // announcement that asked for it.
    void routeFinished(int index);

signals:
    // A finish report went to the list of `mode`.
    void reportRouted(Mode mode, int index);
    void speechNotice(const QString &text);
    void dayNotice(const QString &text);
    // Something status() tells has changed.
    void statusChanged();
    // A list's save has been tried (true: written).
    void listSaved(Mode mode, bool saved);

private:
    void musicWanted(QObject *by);
    void musicNotWanted(QObject *by);
    void musicSmaller();
    void musicNormal();
    template <typename Player> void wire(Player *player);

    std::unique_ptr<PlayHistory> m_history;
    Speake *m_speake = nullptr;
    Announcer *m_announcer = nullptr;
    TextPlayer *m_text = nullptr;
    PriceReader *m_prices = nullptr;
    Timetable *m_timetable = nullptr;
    QTimer *m_musicTimer = nullptr;
    MusicPlayer *m_musicPlayer = nullptr;
    MusicController *m_music = nullptr;
    // The lists whose announcements the music accompanies right now: one list
    // stopping (or the idle timetable) must not pause the music under another.
    QSet<QObject *> m_musicWanted;
    // What the lists last asked of the music's volume; the end of an
    // announcement brings that back.
    bool m_listsWantMusicSmaller = false;
    DayWatch *m_dayWatch = nullptr;
    DayStart *m_dayStart = nullptr;
    QTimer *m_dayTimer = nullptr; // notices midnight while the timetable is off
    std::unique_ptr<ChainShop> m_shop;
    QObject *m_chain = nullptr;
    std::function<void(const PlayRecord &)> m_chainItemSpoken;
    QString m_speechNotice;
    SaveGate m_saves;
};
