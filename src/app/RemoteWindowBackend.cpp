#include "app/RemoteWindowBackend.h"

#include "app/Ostrevan.h"
#include "app/ShopLink.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "core/AppSettings.h"
#include "core/ParseWaitTime.h"
#include "core/SettingsFile.h"
#include "history/PlayHistory.h"
#include "modes/ModePage.h"
#include "modes/text/TextListFile.h"
#include "modes/timer/TimerMode.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "settings/PlanStore.h"
#include "speech/Speake.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// The pages have no signal for a change of play state; this poll brings it
// to the phones well within a second.
constexpr int kPollMs = 250;

} // namespace

RemoteWindowBackend::RemoteWindowBackend(Ostrevan *window) : RemoteBackend(window), m_window(window)
{
    m_history = PlayHistory::readDay(window->m_history->folder(), Clock::localNow().date());
    if (m_history.size() > RemoteStatus::kHistoryRows)
        m_history = m_history.mid(m_history.size() - RemoteStatus::kHistoryRows);
    // The worker records from its own thread.
    window->m_history->addObserver([this](const PlayRecord &record) {
        QMetaObject::invokeMethod(
            this, [this, record] { recorded(record); }, Qt::QueuedConnection);
    });
    connect(window->m_speake, &Speake::speaking, this, [this](const QString &text) {
        m_speaking = text;
        emit changed();
    });
    connect(window->m_speake, &Speake::noticeChanged, this, [this](const QString &text) {
        m_notice = text;
        emit changed();
    });
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &RemoteWindowBackend::poll);
    m_poll->start(kPollMs);
}

void RemoteWindowBackend::recorded(const PlayRecord &record)
{
    if (!m_history.isEmpty() && m_history.last().start.date() != record.start.date())
        m_history.clear();
    m_history << record;
    while (m_history.size() > RemoteStatus::kHistoryRows)
        m_history.removeFirst();
    emit changed();
}

QString RemoteWindowBackend::fingerprint() const
{
    QString out;
    for (Mode mode : Modes::kAll)
        out += QString::number(int(m_window->page(mode)->playState()));
    out += m_window->m_musicPlayer->status().playing ? u'1' : u'0';
    out += QString::number(AppSettings::instance().musicVol);
    out += m_window->m_timer->statusText();
    out +=
        QString::number(QFileInfo(m_window->page(Mode::Text)->filePath()).lastModified().toMSecsSinceEpoch());
    out += QString::number(QFileInfo(PlanStore::listFile()).lastModified().toMSecsSinceEpoch());
    return out;
}

void RemoteWindowBackend::poll()
{
    const QString now = fingerprint();
    if (now == m_lastFingerprint)
        return;
    m_lastFingerprint = now;
    emit changed();
}

QString RemoteWindowBackend::announce(const QString &text, int repeat, const QString &source)
{
    m_window->m_shopLink->announceFrom(text, repeat, source);
    return {};
}

QString RemoteWindowBackend::control(Mode mode, ModeAction action)
{
    ModePage *page = m_window->page(mode);
    // The pages know one way to halt: their pause button, which cuts what
    // they queued and keeps their place.
    const bool done = action == ModeAction::Play ? page->Play() : page->Pause();
    poll();
    if (done || action != ModeAction::Play)
        return {};
    return QStringLiteral("无法开始播放：列表为空或没有可播放的行");
}

QString RemoteWindowBackend::applyPlan(Mode mode, const QString &name)
{
    if (!PlanStore::isLoadable(name))
        return QStringLiteral("预案文件无法读取");
    m_window->SomeTabNeedReload(int(mode), PlanStore::planFile(name));
    poll();
    return {};
}

QString RemoteWindowBackend::music(MusicAction action)
{
    if (AppSettings::instance().musicList.isEmpty() && action != MusicAction::Off)
        return QStringLiteral("背景音乐列表是空的");
    switch (action) {
    case MusicAction::On:
        m_window->m_music->PlayMusic();
        break;
    case MusicAction::Off:
        // Off until someone turns it on: no mode keeps it going.
        m_window->m_musicWanted.clear();
        m_window->m_music->PauseMusic();
        break;
    case MusicAction::Next:
        // The track ends here; the poll's rule picks the next one.
        m_window->m_musicPlayer->close();
        m_window->m_music->CheckMusicStatus();
        break;
    }
    poll();
    return {};
}

QString RemoteWindowBackend::setMusicVolume(int volume)
{
    AppSettings &settings = AppSettings::instance();
    settings.musicVol = volume;
    if (!SettingsFile::save(AppPaths::settingsFilePath(), settings))
        return QStringLiteral("设置无法保存");
    // Under speech the music stays lowered; the new level shows afterwards.
    const bool lowered = m_window->m_modesWantMusicSmaller || m_window->m_shopLink->announcing();
    if (!lowered)
        m_window->m_music->MusicNormal();
    poll();
    return {};
}

RemoteStatus RemoteWindowBackend::status() const
{
    RemoteStatus s;
    for (Mode mode : Modes::kAll)
        s.modes[size_t(mode)] = m_window->page(mode)->playState();
    s.nowPlaying = m_speaking;
    // The timetable's own status line: "下一项 14:52 开门迎客", "已错过：A、B".
    for (const QString &part :
         m_window->m_timer->statusText().split(QStringLiteral("    "), Qt::SkipEmptyParts)) {
        if (part.startsWith(QStringLiteral("下一项 "))) {
            QString next = part.mid(4);
            const QString time = next.section(u' ', 0, 0);
            if (QTime::fromString(time, QStringLiteral("HH:mm")).isValid()) {
                s.nextTaskTime = time;
                next = next.section(u' ', 1);
            }
            s.nextTask = next;
        } else if (part.startsWith(QStringLiteral("已错过："))) {
            s.missed = part.mid(4).split(QStringLiteral("、"));
        }
    }
    const AppSettings &settings = AppSettings::instance();
    s.musicOn = m_window->m_musicPlayer->status().playing;
    s.musicVolume = settings.musicVol;
    const int track = m_window->m_music->currentIndex();
    if (track >= 0 && track < settings.musicList.size())
        s.musicTrack = QFileInfo(settings.musicList.at(track)).fileName();
    s.cloudVoice = settings.yusheng().startsWith(QLatin1String("tx"));
    for (const QString &line : m_notice.split(u'\n', Qt::SkipEmptyParts)) {
        QString &into = s.cloudVoice && line.contains(QStringLiteral("云")) ? s.cloudProblem : s.soundProblem;
        into += (into.isEmpty() ? QString() : QStringLiteral("；")) + line;
    }
    for (const QString &row : TextListFile::read(m_window->page(Mode::Text)->filePath()).rows) {
        int pauseMs = 0;
        if (!ParseWaitTime(row, &pauseMs) && !row.trimmed().isEmpty())
            s.textRows << row;
    }
    for (const PlanStore::Entry &plan : PlanStore::load()) {
        if (const std::optional<Mode> mode = Modes::fromPlanTypeName(plan.type))
            s.plans[size_t(*mode)] << plan.name;
    }
    s.history = m_history;
    for (auto it = m_history.crbegin(); it != m_history.crend(); ++it) {
        if (s.recentAnnouncements.size() >= RemoteStatus::kRecentAnnouncements)
            break;
        if (it->tab == QStringLiteral("插播") && !s.recentAnnouncements.contains(it->text))
            s.recentAnnouncements << it->text;
    }
    return s;
}
