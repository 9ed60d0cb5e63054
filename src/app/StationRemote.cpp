#include "app/StationRemote.h"

#include "common/Clock.h"
#include "core/AppSettings.h"
#include "core/ParseWaitTime.h"
#include "history/PlayHistory.h"
#include "modes/text/TextListModel.h"
#include "modes/timer/Timetable.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "remote/RemoteService.h"
#include "settings/PlanStore.h"
#include "speech/Speake.h"
#include "station/Station.h"

#include <QFileInfo>
#include <QTime>
#include <QTimer>

namespace {

// The music player and the plan list have no signal for a change; this poll
// brings them to the phones well within a second.
constexpr int kPollMs = 250;

} // namespace

StationRemote::StationRemote(Station *station) : RemoteBackend(station), m_station(station)
{
    PlayHistory *history = station->history();
    m_history = PlayHistory::readDay(history->folder(), Clock::localNow().date());
    if (m_history.size() > RemoteStatus::kHistoryRows)
        m_history = m_history.mid(m_history.size() - RemoteStatus::kHistoryRows);
    // The worker records from its own thread.
    history->addObserver([this](const PlayRecord &record) {
        QMetaObject::invokeMethod(
            this, [this, record] { recorded(record); }, Qt::QueuedConnection);
    });
    connect(station->speech(), &Speake::speaking, this, [this](const QString &text) {
        m_speaking = text;
        emit changed();
    });
    connect(station->speech(), &Speake::noticeChanged, this, [this](const QString &text) {
        m_notice = text;
        emit changed();
    });
    // Play states, the timetable's line and announcements come as signals.
    connect(station, &Station::statusChanged, this, &RemoteBackend::changed);
    TextListModel *texts = station->textList();
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(texts, signal, this, &RemoteBackend::changed);
    connect(texts, &QAbstractItemModel::rowsMoved, this, &RemoteBackend::changed);
    connect(texts, &QAbstractItemModel::modelReset, this, &RemoteBackend::changed);
    connect(texts, &QAbstractItemModel::dataChanged, this, &RemoteBackend::changed);
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &StationRemote::poll);
    m_poll->start(kPollMs);
}

RemoteService *StationRemote::serve(Station &station)
{
    auto *service = new RemoteService(new StationRemote(&station), &station);
    service->startFromSettings();
    return service;
}

void StationRemote::recorded(const PlayRecord &record)
{
    if (!m_history.isEmpty() && m_history.last().start.date() != record.start.date())
        m_history.clear();
    m_history << record;
    while (m_history.size() > RemoteStatus::kHistoryRows)
        m_history.removeFirst();
    emit changed();
}

QString StationRemote::fingerprint() const
{
    QString out;
    out += m_station->musicPlayer()->status().playing ? u'1' : u'0';
    out += QString::number(AppSettings::instance().musicVol);
    out += QString::number(QFileInfo(PlanStore::listFile()).lastModified().toMSecsSinceEpoch());
    return out;
}

void StationRemote::poll()
{
    const QString now = fingerprint();
    if (now == m_lastFingerprint)
        return;
    m_lastFingerprint = now;
    emit changed();
}

QString StationRemote::announce(const QString &text, int repeat, const QString &source)
{
    if (!m_station->announce(text, repeat, QStringLiteral("a phone"), source))
        return QStringLiteral("插播的文字或次数无效");
    return {};
}

QString StationRemote::control(Mode mode, ModeAction action)
{
    // The lists know one way to halt: their pause, which cuts what they
    // queued and keeps their place.
    const bool done = action == ModeAction::Play ? m_station->play(mode) : m_station->pause(mode);
    poll();
    if (done || action != ModeAction::Play)
        return {};
    return QStringLiteral("无法开始播放：列表为空或没有可播放的行");
}

QString StationRemote::applyPlan(Mode mode, const QString &name)
{
    if (!PlanStore::isLoadable(name) || !m_station->applyPlan(mode, PlanStore::planFile(name)))
        return QStringLiteral("预案文件无法读取");
    poll();
    return {};
}

QString StationRemote::music(MusicAction action)
{
    if (AppSettings::instance().musicList.isEmpty() && action != MusicAction::Off)
        return QStringLiteral("背景音乐列表是空的");
    switch (action) {
    case MusicAction::On:
        m_station->musicOn();
        break;
    case MusicAction::Off:
        m_station->musicOff();
        break;
    case MusicAction::Next:
        m_station->nextTrack();
        break;
    }
    poll();
    return {};
}

QString StationRemote::setMusicVolume(int volume)
{
    AppSettings &settings = AppSettings::instance();
    settings.setMusicVolume(volume);
    if (!settings.save())
        return QStringLiteral("设置无法保存");
    poll();
    return {};
}

RemoteStatus StationRemote::status() const
{
    RemoteStatus s;
    for (Mode mode : Modes::kAll)
        s.modes[size_t(mode)] = m_station->state(mode);
    s.nowPlaying = m_speaking;
    // The timetable's own status line: "下一项 14:52 开门迎客", "已错过：A、B".
    for (const QString &part : m_station->timetable()->statusParts()) {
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
    s.musicOn = m_station->musicPlayer()->status().playing;
    s.musicVolume = settings.musicVol;
    const int track = m_station->music()->currentIndex();
    if (track >= 0 && track < settings.musicList.size())
        s.musicTrack = QFileInfo(settings.musicList.at(track)).fileName();
    s.cloudVoice = settings.yusheng().startsWith(QLatin1String("tx"));
    for (const QString &line : m_notice.split(u'\n', Qt::SkipEmptyParts)) {
        QString &into = s.cloudVoice && line.contains(QStringLiteral("云")) ? s.cloudProblem : s.soundProblem;
        into += (into.isEmpty() ? QString() : QStringLiteral("；")) + line;
    }
    for (const QString &row : m_station->textList()->texts()) {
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
