#include "station/Station.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "core/DayWatch.h"
#include "core/SaveLeftovers.h"
#include "core/SettingsFile.h"
#include "history/PlayHistory.h"
#include "log/Log.h"
#include "modes/price/PriceListModel.h"
#include "modes/price/PriceReader.h"
#include "modes/text/TextListModel.h"
#include "modes/text/TextPlayer.h"
#include "modes/timer/TaskListModel.h"
#include "modes/timer/Timetable.h"
#include "music/LoudnessScanner.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "settings/DayStart.h"
#include "settings/HolidayTable.h"
#include "speech/Speake.h"
#include "speech/SpeechEngine.h"
#include "station/Announcer.h"

#include <QDate>
#include <QTimer>

namespace {
constexpr int kDayCheckMs = 1000;
} // namespace

Station::Station(QObject *parent, std::unique_ptr<SpeechEngine> engine) : QObject(parent)
{
    // A save cut short by a kill or a power cut leaves its temporary file
    // beside the list; nothing else ever removes it.
    SaveLeftovers::clear();
    // Every part reads the settings from here on; they are read once, here.
    SettingsFile::load(AppPaths::settingsFilePath(), AppSettings::instance());
    AppPaths::ensureDataDir();

    // The worker starts before any list exists, so it is ready for their first request.
    m_history = std::make_unique<PlayHistory>(PlayHistory::folderIn(AppPaths::dataDir()));
    m_history->setObserver([this](const PlayRecord &record) {
        QMetaObject::invokeMethod(
            this,
            [this, record] {
                if (m_chainItemSpoken)
                    m_chainItemSpoken(record);
            },
            Qt::QueuedConnection);
    });
    m_speake = new Speake(std::move(engine));
    m_speake->setHistory(m_history.get());
    m_speake->start();
    connect(m_speake, &Speake::ActionFinished, this, &Station::routeFinished);
    connect(m_speake, &Speake::noticeChanged, this, [this](const QString &text) {
        m_speechNotice = text;
        emit speechNotice(text);
        emit statusChanged();
    });
    m_announcer = new Announcer(m_speake, this);
    connect(m_announcer, &Announcer::lowerMusic, this, [this] { m_music->MusicSmaller(); });
    connect(m_announcer, &Announcer::restoreMusic, this, [this] {
        if (m_listsWantMusicSmaller)
            m_music->MusicSmaller();
        else
            m_music->MusicNormal();
    });

    StopRequest &stop = m_speake->stopRequest();
    m_text = new TextPlayer(new TextListModel(Modes::indexBase(Mode::Text), this), stop, this);
    m_prices = new PriceReader(Modes::indexBase(Mode::Price), new PriceListModel(this), stop, this);
    m_timetable = new Timetable(Modes::indexBase(Mode::Timer), new TaskListModel(this), stop, this);
    wire(m_text);
    wire(m_prices);
    wire(m_timetable);
    connect(m_text, &TextPlayer::DelRecord, m_speake, &Speake::DeleteRecord);
    // A price task of the timetable reads the price list.
    connect(m_timetable, &Timetable::StartPriceMode, m_prices, &PriceReader::startTimerModeControl);
    connect(m_timetable, &Timetable::StopPriceMode, m_prices, &PriceReader::stopTimerModeControl);
    connect(m_timetable, &Timetable::statusChanged, this, &Station::statusChanged);
    connect(textList()->saveTimer(), &QTimer::timeout, this, [this] { saveList(Mode::Text); });
    connect(priceList()->saveTimer(), &QTimer::timeout, this, [this] { saveList(Mode::Price); });
    connect(tasks()->saveTimer(), &QTimer::timeout, this, [this] { saveList(Mode::Timer); });
    m_text->loadFile(AppPaths::dataFile(Modes::fileName(Mode::Text)));
    m_prices->loadFile(AppPaths::dataFile(Modes::fileName(Mode::Price)));
    m_timetable->loadFile(AppPaths::dataFile(Modes::fileName(Mode::Timer)));

    m_musicTimer = new QTimer(this);
    m_musicTimer->setObjectName(QStringLiteral("musicTimer"));
    m_musicPlayer = new MusicPlayer(this);
    m_music = new MusicController(m_musicPlayer, m_musicTimer, this);
    connect(m_musicTimer, &QTimer::timeout, m_music, &MusicController::CheckMusicStatus);
    m_music->setLoudness(new LoudnessScanner(QString(), this));
    // First track, and the music itself when it plays from start-up.
    m_music->startUp();
    // A new volume (from a phone, say) is heard at once, unless speech keeps
    // the music lowered; then when the speech is over.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this](AppSettings::Key key) {
        if (key == AppSettings::Key::MusicVolume)
            musicVolumeChanged();
    });

    // The day: the calendar's lists and the timetable's start, now and at
    // every midnight. The timetable checks the date before each of its steps,
    // this timer while the timetable is off.
    HolidayTable::installOperatorCopy(HolidayTable::shippedFile());
    m_dayWatch = new DayWatch(this);
    m_timetable->setDayWatch(m_dayWatch);
    m_dayStart = new DayStart(this);
    connect(m_dayWatch, &DayWatch::newDay, m_dayStart, &DayStart::start);
    connect(m_dayStart, &DayStart::applyPlan, this, [this](int mode, const QString &file) {
        if (mode >= 0 && mode < int(Modes::kAll.size()))
            applyPlan(Mode(mode), file);
    });
    connect(m_dayStart, &DayStart::dayStarted, m_timetable, &Timetable::startDay);
    connect(m_dayStart, &DayStart::noticeChanged, this, [this](const QString &text) {
        emit dayNotice(text);
        emit statusChanged();
    });
    m_dayTimer = new QTimer(this);
    m_dayTimer->setObjectName(QStringLiteral("dayTimer"));
    connect(m_dayTimer, &QTimer::timeout, m_dayWatch, &DayWatch::check);
    m_dayTimer->start(kDayCheckMs);
    m_dayStart->start(m_dayWatch->day());
    // A timetable left on stays on across restarts.
    if (AppSettings::instance().timerOn)
        m_timetable->play();
}

Station::~Station()
{
    // The head office learns first that the shop goes offline; then the
    // sound or pause in progress is cut and a cloud synthesis is ended, and
    // the worker's thread has ended before the lists it reports to go away.
    m_chainItemSpoken = nullptr;
    delete m_chain;
    m_chain = nullptr;
    m_speake->shutDown();
    delete m_speake;
    m_speake = nullptr;
    // The text and price lists are written as they stand; the timetable only
    // when an edit still waits for its save, so a timetable the operator
    // never saved stays without a file.
    saveList(Mode::Text);
    saveList(Mode::Price);
    if (tasks()->saveTimer()->isActive())
        saveList(Mode::Timer);
}

template <typename Player> void Station::wire(Player *player)
{
    connect(player, &Player::OutAudio, m_speake, &Speake::SpeakAudio);
    connect(player, &Player::PlayMusic, this, [this, player] { musicWanted(player); });
    connect(player, &Player::PauseMusic, this, [this, player] { musicNotWanted(player); });
    connect(player, &Player::MusicSmaller, this, &Station::musicSmaller);
    connect(player, &Player::MusicNormal, this, &Station::musicNormal);
    connect(player, &Player::lampsChanged, this, &Station::statusChanged);
}

TextListModel *Station::textList() const
{
    return m_text->model();
}

PriceListModel *Station::priceList() const
{
    return m_prices->model();
}

TaskListModel *Station::tasks() const
{
    return m_timetable->model();
}

StopRequest &Station::stopRequest()
{
    return m_speake->stopRequest();
}

void Station::routeFinished(int index)
{
    if (Announcer::isAnnouncement(index)) {
        m_announcer->itemFinished(index);
        emit statusChanged();
        return;
    }
    const std::optional<Mode> mode = Modes::ofIndex(index);
    if (!mode)
        return;
    switch (*mode) {
    case Mode::Text:
        m_text->actionFinished(index);
        break;
    case Mode::Price:
        m_prices->actionFinished(index);
        break;
    case Mode::Timer:
        m_timetable->actionFinished(index);
        break;
    }
    emit reportRouted(*mode, index);
}

void Station::musicWanted(QObject *by)
{
    if (by)
        m_musicWanted.insert(by);
    m_music->PlayMusic();
}

void Station::musicNotWanted(QObject *by)
{
    // The lists play side by side; the music goes with the announcements of
    // all of them and pauses when the last one has stopped. A timetable left
    // switched on asks for a pause every second while it has nothing to say.
    if (by) {
        m_musicWanted.remove(by);
        if (!m_musicWanted.isEmpty())
            return;
    } else {
        m_musicWanted.clear();
    }
    m_music->PauseMusic();
}

void Station::musicSmaller()
{
    m_listsWantMusicSmaller = true;
    m_music->MusicSmaller();
}

void Station::musicNormal()
{
    m_listsWantMusicSmaller = false;
    // The music stays low under an announcement.
    if (m_announcer->announcing())
        return;
    m_music->MusicNormal();
}

void Station::musicOn()
{
    musicWanted(nullptr);
}

void Station::musicOff()
{
    musicNotWanted(nullptr);
}

void Station::nextTrack()
{
    m_musicPlayer->close();
    m_music->CheckMusicStatus();
}

void Station::musicVolumeChanged()
{
    if (!m_listsWantMusicSmaller && !m_announcer->announcing())
        m_music->MusicNormal();
}

void Station::musicSettingsSaved()
{
    m_music->settingsSaved(!m_musicWanted.isEmpty());
}

void Station::applyTodaysPlans()
{
    m_dayStart->applyNow();
}

bool Station::announce(const QString &text, int repeat, const QString &source, const QString &origin)
{
    const bool queued = m_announcer->announce(text, repeat, source, origin);
    if (queued)
        emit statusChanged();
    return queued;
}

bool Station::play(Mode mode)
{
    switch (mode) {
    case Mode::Text:
        return m_text->playFromStart();
    case Mode::Price:
        return m_prices->startReading();
    case Mode::Timer:
        return m_timetable->play();
    }
    return false;
}

bool Station::pause(Mode mode)
{
    switch (mode) {
    case Mode::Text:
        return m_text->pause();
    case Mode::Price:
        return m_prices->pause();
    case Mode::Timer:
        return m_timetable->pause();
    }
    return false;
}

PlayState Station::state(Mode mode) const
{
    switch (mode) {
    case Mode::Text:
        return m_text->state();
    case Mode::Price:
        return m_prices->state();
    case Mode::Timer:
        return m_timetable->state();
    }
    return PlayState::Stopped;
}

bool Station::applyPlan(Mode mode, const QString &file)
{
    // The plan is written back as the list at once: a plan file that is
    // missing or cannot be read would replace the operator's list with the
    // defaults or with nothing, so such a file is refused.
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    if (XmlFile::load(file, doc, &root) != XmlFile::LoadResult::Ok) {
        WLOG(LogError, "reload of tab %d refused: cannot read %s", int(mode), sys(file).constData());
        return false;
    }
    switch (mode) {
    case Mode::Text:
        m_text->loadFile(file);
        break;
    case Mode::Price:
        m_prices->loadFile(file);
        break;
    case Mode::Timer:
        m_timetable->loadFile(file);
        break;
    }
    saveList(mode);
    emit statusChanged();
    return true;
}

bool Station::saveList(Mode mode)
{
    if (m_saves.held())
        return false;
    const QString path = AppPaths::dataFile(Modes::fileName(mode));
    bool saved = false;
    switch (mode) {
    case Mode::Text:
        textList()->saveTimer()->stop();
        saved = m_text->saveFile(path);
        break;
    case Mode::Price:
        priceList()->saveTimer()->stop();
        saved = m_prices->saveFile(path);
        break;
    case Mode::Timer:
        saved = m_timetable->saveFile(path);
        break;
    }
    emit listSaved(mode, saved);
    return saved;
}

void Station::saveLists()
{
    for (Mode mode : Modes::kAll)
        saveList(mode);
}

Station::Status Station::status() const
{
    Status status;
    for (Mode mode : Modes::kAll)
        status.modes[size_t(mode)] = state(mode);
    status.timetableOn = m_timetable->state() == PlayState::Playing;
    status.announcing = m_announcer->announcing();
    status.speechNotice = m_speechNotice;
    status.dayNotice = m_dayStart->notice();
    return status;
}

QList<PlayRecord> Station::todaysHistory() const
{
    m_history->flush();
    return PlayHistory::readDay(m_history->folder(), m_dayWatch->day());
}

void Station::adoptChainLink(std::unique_ptr<ChainShop> shop, QObject *sync,
                             std::function<void(const PlayRecord &)> itemSpoken)
{
    m_shop = std::move(shop);
    m_chain = sync;
    m_chain->setParent(this);
    m_chainItemSpoken = std::move(itemSpoken);
}
