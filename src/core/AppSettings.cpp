#include "core/AppSettings.h"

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
