#include "core/AppSettings.h"

#include "common/AppPaths.h"
#include "core/SettingsFile.h"

AppSettings &AppSettings::instance()
{
    static AppSettings settings;
    return settings;
}

QString AppSettings::yusheng() const
{
    QMutexLocker lock(&m_voiceLock);
    return m_yusheng;
}

void AppSettings::setYusheng(const QString &code)
{
    QMutexLocker lock(&m_voiceLock);
    m_yusheng = code;
}

AppSettings::Voice AppSettings::voice() const
{
    QMutexLocker lock(&m_voiceLock);
    return Voice{m_yusheng, speed.load(), volume.load()};
}

void AppSettings::setVoice(const Voice &voice)
{
    {
        QMutexLocker lock(&m_voiceLock);
        if (m_yusheng == voice.code && speed.load() == voice.speed && volume.load() == voice.volume)
            return;
        m_yusheng = voice.code;
        speed = voice.speed;
        volume = voice.volume;
    }
    emit changed(Key::Voice);
}

void AppSettings::setMusicPlay(const MusicPlay &play)
{
    const MusicPlay now{musicPlayType.load(), musicStartType.load(), smallWhenPlaying.load() != 0,
                        musicDuckDb.load(), musicEvenLoudness.load() != 0};
    if (now.order == play.order && now.start == play.start &&
        now.lowerWhileSpeaking == play.lowerWhileSpeaking && now.duckDb == play.duckDb &&
        now.evenLoudness == play.evenLoudness)
        return;
    musicPlayType = play.order;
    musicStartType = play.start;
    smallWhenPlaying = play.lowerWhileSpeaking ? 1 : 0;
    musicDuckDb = play.duckDb;
    musicEvenLoudness = play.evenLoudness ? 1 : 0;
    emit changed(Key::MusicPlay);
}

void AppSettings::setMusicVolume(int volume)
{
    if (musicVol.exchange(volume) != volume)
        emit changed(Key::MusicVolume);
}

void AppSettings::setMusicList(const QStringList &list)
{
    if (musicList == list)
        return;
    musicList = list;
    emit changed(Key::MusicList);
}

void AppSettings::setShopName(const QString &name)
{
    if (shopName == name)
        return;
    shopName = name;
    emit changed(Key::ShopName);
}

void AppSettings::setTimerOn(bool on)
{
    if (timerOn == on)
        return;
    timerOn = on;
    emit changed(Key::TimerOn);
}

void AppSettings::setPriceScreen(const PriceScreen &screen)
{
    if (fontSize == screen.fontSize && titleBGColor == screen.titleBGColor &&
        titleColor == screen.titleColor && priceBgColor == screen.priceBgColor &&
        priceColor == screen.priceColor && pageTime == screen.pageTime)
        return;
    fontSize = screen.fontSize;
    titleBGColor = screen.titleBGColor;
    titleColor = screen.titleColor;
    priceBgColor = screen.priceBgColor;
    priceColor = screen.priceColor;
    pageTime = screen.pageTime;
    recomputeDerived();
    emit changed(Key::PriceScreen);
}

bool AppSettings::save() const
{
    return SettingsFile::save(AppPaths::settingsFilePath(), *this);
}

AppSettings::MusicOrder AppSettings::musicOrder() const
{
    const int code = musicPlayType.load();
    // Any other code repeats the current track, as the player always did.
    return code == 0 ? MusicOrder::InOrder : code == 2 ? MusicOrder::Random : MusicOrder::RepeatOne;
}

AppSettings::MusicStart AppSettings::musicStart() const
{
    return musicStartType.load() == 1 ? MusicStart::FromStartUp : MusicStart::WithAnnouncements;
}

int AppSettings::colorToRgb(const QString &text)
{
    static const struct
    {
        const char16_t *name;
        int rgb;
    } named[] = {
        {u"黑", 0x000000}, {u"白", 0xFFFFFF}, {u"红", 0xFF0000},
        {u"黄", 0xFFFF00}, {u"蓝", 0x0000FF}, {u"绿", 0x00FF00},
    };
    for (const auto &n : named) {
        if (text == QStringView(n.name))
            return n.rgb;
    }
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFF)
        return 0;
    return int(value);
}

int AppSettings::pageTimeToSeconds(const QString &text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits) >= u'0' && text.at(digits) <= u'9')
        ++digits;
    if (digits == 0)
        return 0;
    bool ok = false;
    const int seconds = text.left(digits).toInt(&ok, 10);
    // More digits than an int holds is no sensible interval; treat it as off.
    return ok ? seconds : 0;
}

void AppSettings::recomputeDerived()
{
    titleBGColorRGB = colorToRgb(titleBGColor);
    titleColorRGB = colorToRgb(titleColor);
    priceBgColorRGB = colorToRgb(priceBgColor);
    priceColorRGB = colorToRgb(priceColor);
    pageSeconds = pageTimeToSeconds(pageTime);
}

void AppSettings::resetToDefaults()
{
    setYusheng(QStringLiteral("xf_xiaoyan"));
    speed = 6;
    volume = 10;
    fontSize = 30;
    titleBGColor = QStringLiteral("红");
    titleColor = QStringLiteral("白");
    priceBgColor = QStringLiteral("黑");
    priceColor = QStringLiteral("白");
    pageTime = QStringLiteral("30秒");
    musicVol = 50;
    musicPlayType = 0;
    musicStartType = 0;
    smallWhenPlaying = 0;
    musicDuckDb = 0;
    musicEvenLoudness = 1;
    musicList.clear();
    shopName.clear();
    timerOn = false;
    recomputeDerived();
}

QString AppSettings::placeholderShopName()
{
    return QStringLiteral("Fenwarde超市");
}

QString AppSettings::withShopName(const QString &text) const
{
    const QString name = shopName.trimmed();
    if (name.isEmpty())
        return text;
    QString out = text;
    return out.replace(placeholderShopName(), name);
}
