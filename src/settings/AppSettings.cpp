/*
 * One settings object for the process, created on first use. Only the voice code is guarded by a
 * mutex; the other fields are read and written directly.
 */
#include "settings/AppSettings.h"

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

void AppSettings::resetToDefaults()
{
    // Goes through setYusheng, so the reset takes the voice lock; the other defaults are plain
    // assignments, and the music list is emptied.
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
    musicList.clear();
}
