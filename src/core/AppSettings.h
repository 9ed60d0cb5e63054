#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// The process-wide settings, named by their settings.xml attribute names.
// Every part reads them directly; a change goes through a typed setter, which
// tells `changed(key)` to whoever follows that setting (the speech cache, the
// music), and `save()` writes them all. A dialog edits its own copy of what it
// shows and commits it on OK, so one dialog's OK never writes another's
// pending edits. The speech worker takes a `voice()` snapshot from its own
// thread while the GUI may change them, hence the lock and the atomics.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    static AppSettings &instance();

    enum class Key {
        Voice,       // the voice, its speed and volume
        PriceScreen, // the price screen's font, colours and page time
        ShopName,
        MusicVolume,
        MusicPlay, // order, start, lowering, ducking depth, even loudness
        MusicList,
        TimerOn,
    };
    Q_ENUM(Key)

    // What the speech worker needs for one item, taken in one go.
    struct Voice
    {
        QString code;
        int speed = 6;
        int volume = 10;
    };
    Voice voice() const;
    void setVoice(const Voice &voice);

    struct MusicPlay
    {
        int order = 0; // MusicOrder
        int start = 0; // MusicStart
        bool lowerWhileSpeaking = false;
        int duckDb = 0;
        bool evenLoudness = true;
    };
    void setMusicPlay(const MusicPlay &play);
    void setMusicVolume(int volume);
    void setMusicList(const QStringList &list);
    void setShopName(const QString &name);
    void setTimerOn(bool on);
    // The price screen's texts as the settings page shows them.
    struct PriceScreen
    {
        int fontSize = 30;
        QString titleBGColor, titleColor, priceBgColor, priceColor, pageTime;
    };
    void setPriceScreen(const PriceScreen &screen);

    // Writes settings.xml; false (and logged) when it cannot be written.
    bool save() const;

    // Voice code, e.g. "xf_xiaoyan" or "tx_101000".
    QString yusheng() const;
    void setYusheng(const QString &code);

    std::atomic<int> speed{6};   // 0..10
    std::atomic<int> volume{10}; // 0..10

    // Price screen (GUI thread only).
    int fontSize = 30;
    QString titleBGColor = QStringLiteral("红");
    QString titleColor = QStringLiteral("白");
    QString priceBgColor = QStringLiteral("黑");
    QString priceColor = QStringLiteral("白");
    QString pageTime = QStringLiteral("30秒");

    // Derived from the price-screen texts by recomputeDerived(), which the
    // settings page calls whenever it loads or saves.
    int titleBGColorRGB = 0xFF0000;
    int titleColorRGB = 0xFFFFFF;
    int priceBgColorRGB = 0x000000;
    int priceColorRGB = 0xFFFFFF;
    int pageSeconds = 30; // 0: page turning is off
    void recomputeDerived();

    // "红" -> 0xFF0000 and the other five names; anything else is read as a
    // hexadecimal number; a text that is neither (or does not fit 24 bits) gives 0.
    static int colorToRgb(const QString &text);
    // The leading decimal digits: "30秒" -> 30, "禁用" -> 0.
    static int pageTimeToSeconds(const QString &text);

    // Background music. The three codes are stored as settings.xml holds
    // them; read them through the typed accessors below.
    std::atomic<int> musicVol{50};      // 0..100
    std::atomic<int> musicPlayType{0};  // MusicOrder
    std::atomic<int> musicStartType{0}; // MusicStart
    std::atomic<int> smallWhenPlaying{0};
    // How far the music goes down under an announcement, in dB; 0 keeps the
    // old rule (the player at half the speech volume setting, 0..5 of 100).
    std::atomic<int> musicDuckDb{0};
    // Whether every track is brought to the same loudness (1) or plays at
    // the level it was recorded at (0).
    std::atomic<int> musicEvenLoudness{1};

    enum class MusicOrder { InOrder = 0, RepeatOne = 1, Random = 2 };
    enum class MusicStart { WithAnnouncements = 0, FromStartUp = 1 };
    MusicOrder musicOrder() const;
    // Music from start-up only for that code; anything else follows the announcements.
    MusicStart musicStart() const;
    bool musicFollowsAnnouncements() const { return musicStart() == MusicStart::WithAnnouncements; }
    // Whether the modes lower the music around each spoken item.
    bool musicLoweredWhileSpeaking() const { return smallWhenPlaying.load() != 0; }
    QStringList musicList; // full paths, in play order; GUI thread only

    // The shop's own name (店名), which the stock texts of new lists and of
    // the task editor say in place of their placeholder; empty keeps the
    // placeholder. GUI thread only.
    QString shopName;
    static QString placeholderShopName();
    QString withShopName(const QString &text) const;

    // The timetable was switched on (开启) and not off again (停止): it is
    // switched on again at the next start. Stored only when set, as the
    // attribute "timerOn" of the root element, which older readers ignore.
    bool timerOn = false;

    // Back to the defaults above (for tests and a missing settings.xml).
    void resetToDefaults();

signals:
    // A setter changed what `key` covers (never emitted for an equal value).
    void changed(AppSettings::Key key);

private:
    AppSettings() = default;
    mutable QMutex m_voiceLock;
    QString m_yusheng = QStringLiteral("xf_xiaoyan");
};
