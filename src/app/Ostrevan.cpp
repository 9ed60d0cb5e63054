#include "app/Ostrevan.h"

#include "app/PushedList.h"
#include "app/RemoteDialog.h"
#include "app/RemoteWindowBackend.h"
#include "app/ShopLink.h"
#include "app/SoundTrouble.h"
#include "app/TrayIcon.h"
#include "app/WindowLayout.h"
#include "common/AppPaths.h"
#include "common/Globals.h"
#include "common/Version.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "core/DayWatch.h"
#include "core/SaveLeftovers.h"
#include "core/SettingsFile.h"
#include "core/TroubleBoard.h"
#include "history/PlayHistory.h"
#include "log/Log.h"
#include "modes/ModePage.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextExport.h"
#include "modes/timer/TimerMode.h"
#include "music/LoudnessScanner.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "network/ChainSync.h"
#include "network/NetworkConfig.h"
#include "remote/RemoteService.h"
#include "settings/DayStart.h"
#include "settings/HolidayTable.h"
#include "settings/Settings.h"
#include "speech/Speake.h"
#include "speech/reading/MandarinReader.h"
#include "widgets/AlarmLine.h"
#include "widgets/ConfigNotice.h"

#include "ui_Ostrevan.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

Ostrevan::Ostrevan(QWidget *parent) : QMainWindow(parent), ui(new Ui::OstrevanClass)
{
    ui->setupUi(this);
    setCentralWidget(ui->tabWidget);
    // What keeps the shop from hearing its day, above the tabs.
    setMenuWidget(new AlarmLine(TroubleBoard::instance(), this));
    (new SoundTrouble(TroubleBoard::instance(), this))->start();

    // A save cut short by a kill or a power cut leaves its temporary file
    // beside the list; nothing else ever removes it.
    SaveLeftovers::clear();

    // Every part reads the settings from here on; they are read once, here.
    SettingsFile::load(AppPaths::settingsFilePath(), AppSettings::instance());

    // The speech worker starts before any mode exists, so it is ready for their first request.
    m_history = std::make_unique<PlayHistory>(PlayHistory::folderIn(AppPaths::dataDir()));
    // A shop of a chain also sends each spoken item to the head office.
    const NetworkConfig chain = NetworkConfig::read(NetworkConfig::shopFilePath(), true);
    if (chain.state() == NetworkConfig::State::Ready) {
        m_history->setObserver([this](const PlayRecord &record) {
            QMetaObject::invokeMethod(
                this,
                [this, record] {
                    if (m_chain)
                        m_chain->itemFinished(record);
                },
                Qt::QueuedConnection);
        });
    }
    m_speake = new Speake();
    m_speake->setHistory(m_history.get());
    m_speake->start();
    connect(m_speake, &Speake::ActionFinished, this, &Ostrevan::ActionFinished);
    m_speechNotice = new QLabel(this);
    m_speechNotice->setObjectName(QStringLiteral("label_speechNotice"));
    m_speechNotice->setWordWrap(true);
    m_speechNotice->setStyleSheet(QStringLiteral("color:#C00000"));
    statusBar()->addWidget(m_speechNotice, 1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->hide();
    connect(m_speake, &Speake::noticeChanged, this, &Ostrevan::ShowSpeechNotice);

    // Each page loads its own file while it is built.
    auto *text = new SimplePlay(Modes::indexBase(Mode::Text), ui->tabWidget);
    auto *price = new PriceMode(Modes::indexBase(Mode::Price), ui->tabWidget);
    auto *timer = new TimerMode(Modes::indexBase(Mode::Timer), ui->tabWidget);
    m_modes = {text, price, timer};
    m_timer = timer;
    auto *settings = new Settings(ui->tabWidget);

    struct Tab
    {
        const char *icon;
        const char *title;
        void (Ostrevan::*finished)(int);
    };
    static const Tab tabs[] = {
        {":/image/simple.png", "文字", &Ostrevan::SimplePlayActionFinished},
        {":/image/money.png", "报价", &Ostrevan::PriceModeActionFinished},
        {":/image/timer.png", "定时", &Ostrevan::TimerModeActionFinished},
    };
    for (Mode mode : Modes::kAll) {
        ModePage *mp = page(mode);
        const Tab &tab = tabs[size_t(mode)];
        ui->tabWidget->addTab(mp, QIcon(QString::fromLatin1(tab.icon)), tr(tab.title));
        connect(mp, &ModePage::OutAudio, m_speake, &Speake::SpeakAudio);
        connect(mp, &ModePage::DelRecord, m_speake, &Speake::DeleteRecord);
        connect(mp, &ModePage::PlayMusic, this, &Ostrevan::PlayMusic);
        connect(mp, &ModePage::PauseMusic, this, &Ostrevan::PauseMusic);
        connect(mp, &ModePage::MusicSmaller, this, &Ostrevan::MusicSmaller);
        connect(mp, &ModePage::MusicNormal, this, &Ostrevan::MusicNormal);
        connect(mp, &ModePage::ShowReading, this, &Ostrevan::ShowReading);
        connect(this, tab.finished, mp, &ModePage::ActionFinished);
    }
    ui->tabWidget->addTab(settings, QIcon(QStringLiteral(":/image/settings.png")), tr("设置"));

    // A price task of the timetable reads the price list.
    connect(timer, &TimerMode::StartPriceMode, price, &PriceMode::StartTimerModeControl);
    connect(timer, &TimerMode::StopPriceMode, price, &PriceMode::StopTimerModeControl);

    connect(settings, &Settings::SignalPlanReLoad, this, &Ostrevan::SomeTabNeedReload);
    connect(settings, &Settings::musicSettingsSaved, this,
            [this] { m_music->settingsSaved(!m_musicWanted.isEmpty()); });

    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(about, &QShortcut::activated, this, &Ostrevan::ShowAbout);

    m_musicTimer = new QTimer(this);
    connect(m_musicTimer, &QTimer::timeout, this, &Ostrevan::CheckMusicStatus);
    m_musicPlayer = new MusicPlayer(this);
    m_music = new MusicController(m_musicPlayer, m_musicTimer, this);
    m_music->setLoudness(new LoudnessScanner(QString(), this));
    // An export mixes the music at the level the player gives each track.
    TextExport::setMusicGain([music = QPointer<MusicController>(m_music)](const QString &track) {
        return music ? music->trackGainDb(track) : 0.0;
    });
    // First track, and the music itself when it plays from start-up.
    m_music->startUp();

    // The day: the calendar's lists and the timetable's start, now and at
    // every midnight. The timetable checks the date before each of its steps,
    // this timer while the timetable is off.
    HolidayTable::installOperatorCopy(HolidayTable::shippedFile());
    m_dayWatch = new DayWatch(this);
    timer->setDayWatch(m_dayWatch);
    m_dayStart = new DayStart(this);
    connect(m_dayWatch, &DayWatch::newDay, m_dayStart, &DayStart::start);
    connect(m_dayStart, &DayStart::applyPlan, this, &Ostrevan::SomeTabNeedReload);
    connect(m_dayStart, &DayStart::dayStarted, timer, &TimerMode::startDay);
    connect(m_dayStart, &DayStart::noticeChanged, this, &Ostrevan::ShowDayNotice);
    connect(settings, &Settings::SignalApplyToday, m_dayStart, &DayStart::applyNow);
    m_dayTimer = new QTimer(this);
    m_dayTimer->setObjectName(QStringLiteral("dayTimer"));
    connect(m_dayTimer, &QTimer::timeout, m_dayWatch, &DayWatch::check);
    m_dayTimer->start(1000);
    m_dayStart->start(m_dayWatch->day());
    // A timetable left on stays on across restarts.
    if (AppSettings::instance().timerOn)
        timer->Play();

    createTrayIcon();
    QCoreApplication::instance()->installEventFilter(this);
    createShopLink();
    startChainLink(chain);
    m_remote = new RemoteService(new RemoteWindowBackend(this), this);
    m_remote->startFromSettings();
    connect(settings, &Settings::showRemote, this, [this] { RemoteDialog(m_remote, this).exec(); });

    ui->tabWidget->setCurrentIndex(1);
    setWindowTitle(QStringLiteral("Quorvane(加强版)V" OSTREVAN_VERSION " ") +
                   QStringLiteral("{" OSTREVAN_RELEASE_DATE "}"));
}

Ostrevan::~Ostrevan()
{
    // Closing the program silences it: the sound or pause in progress is cut
    // and a cloud synthesis is ended, and the worker's thread has ended before
    // the log, the settings and the modes it reports to go away. The head
    // office learns first that the shop goes offline; the phones lose the page.
    delete m_remote;
    m_remote = nullptr;
    delete m_chain;
    m_chain = nullptr;
    m_speake->shutDown();
    delete m_speake;
    m_speake = nullptr;
    delete ui;
}

void Ostrevan::startTimetable()
{
    page(Mode::Timer)->Play();
}

void Ostrevan::showAndRaise()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void Ostrevan::createTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new TrayIcon(windowIcon(), TroubleBoard::instance(), this);
    connect(m_tray, &TrayIcon::showRequested, this, &Ostrevan::showAndRaise);
    connect(m_tray, &TrayIcon::pauseRequested, this, [this] { page(Mode::Timer)->Pause(); });
    connect(m_tray, &TrayIcon::resumeRequested, this, [this] { page(Mode::Timer)->Play(); });
    connect(m_tray, &TrayIcon::quitRequested, this, [this] {
        showAndRaise();
        close();
    });
    const auto followTimetable = [this] { m_tray->setTimetableState(m_timer->playState()); };
    connect(m_timer, &TimerMode::statusChanged, m_tray, followTimetable);
    followTimetable();
    m_tray->show();
}

bool Ostrevan::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_quitting = true;
    return QMainWindow::eventFilter(watched, event);
}

void Ostrevan::closeEvent(QCloseEvent *event)
{
    if (m_quitting || m_timer->playState() != PlayState::Playing) {
        event->accept();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"),
                    QStringLiteral("定时播放正在运行，确定退出吗？"), QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    QPushButton *toTray = nullptr;
    if (m_tray && m_tray->isVisible())
        toTray = box.addButton(QStringLiteral("最小化到托盘"), QMessageBox::ActionRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes) {
        WLOG(LogInfo, "%s", "closed while the timetable is on");
        event->accept();
        return;
    }
    event->ignore();
    if (toTray && box.clickedButton() == toTray)
        hide();
}

void Ostrevan::ActionFinished(int index)
{
    if (ShopLink::isAnnouncement(index)) {
        if (m_shopLink)
            m_shopLink->itemFinished(index);
        return;
    }
    const std::optional<Mode> mode = Modes::ofIndex(index);
    if (!mode)
        return;
    switch (*mode) {
    case Mode::Text:
        emit SimplePlayActionFinished(index);
        break;
    case Mode::Price:
        emit PriceModeActionFinished(index);
        break;
    case Mode::Timer:
        emit TimerModeActionFinished(index);
        break;
    }
}

void Ostrevan::ShowAbout()
{
    QMessageBox::about(this, QStringLiteral("关于Quorvane"),
                       QStringLiteral("Quorvane，专业为您提供自动语音广播服务。\n") +
                           QStringLiteral("当前版本" OSTREVAN_VERSION "，发布于 ") +
                           QDate::fromString(QStringLiteral(OSTREVAN_RELEASE_DATE), Qt::ISODate)
                               .toString(QStringLiteral("yyyy年M月d日")) +
                           QStringLiteral("。\n") +
                           QStringLiteral("本软件中本地语音由 eSpeak NG 合成，"
                                          "云端语音由腾讯云语音合成服务提供。"));
}

void Ostrevan::ShowReading(QString text)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("查看读音"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("readingPreview"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(MandarinReader::shared().markedLine(text));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box->show();
}

void Ostrevan::SomeTabNeedReload(int type, QString filename)
{
    // The type is the tab index of the mode.
    if (type < 0 || type >= int(m_modes.size()))
        return;
    ModePage *mode = m_modes[size_t(type)];
    // The reload is written back as the mode's own list at once: a plan file
    // that is missing or cannot be read would replace the operator's list with
    // the defaults or with nothing, so such a file is refused.
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    if (XmlFile::load(filename, doc, &root) != XmlFile::LoadResult::Ok) {
        WLOG(LogError, "reload of tab %d refused: cannot read %s", type, qPrintable(filename));
        return;
    }
    mode->LoadFile(filename);
    mode->SaveFile();
}

void Ostrevan::CheckMusicStatus()
{
    m_music->CheckMusicStatus();
}

void Ostrevan::PlayMusic()
{
    if (QObject *mode = sender())
        m_musicWanted.insert(mode);
    m_music->PlayMusic();
}

void Ostrevan::PauseMusic()
{
    // The modes play side by side; the music goes with the announcements of
    // all of them and pauses when the last one has stopped. A timetable left
    // switched on asks for a pause every second while it has nothing to say.
    if (QObject *mode = sender()) {
        m_musicWanted.remove(mode);
        if (!m_musicWanted.isEmpty())
            return;
    } else {
        m_musicWanted.clear();
    }
    m_music->PauseMusic();
}

void Ostrevan::MusicSmaller()
{
    m_modesWantMusicSmaller = true;
    m_music->MusicSmaller();
}

void Ostrevan::MusicNormal()
{
    m_modesWantMusicSmaller = false;
    // The music stays low under an announcement of the head office.
    if (m_shopLink && m_shopLink->announcing())
        return;
    m_music->MusicNormal();
}

void Ostrevan::startChainLink(const NetworkConfig &config)
{
    if (config.state() == NetworkConfig::State::Off)
        return;
    if (config.state() == NetworkConfig::State::Invalid) {
        WLOG(LogError, "%s cannot be used, the shop stays off the chain: %s",
             qPrintable(NetworkConfig::shopFilePath()), qPrintable(config.error()));
        ConfigNotice::show(QStringLiteral("network.ini"), config.error());
        return;
    }
    m_chain = new ChainSync(config, m_shopLink.get(), PushedList::stateFilePath(), this);
    m_chain->start();
}

void Ostrevan::createShopLink()
{
    ShopLink::Hooks hooks;
    // A pushed list is applied as a plan is.
    hooks.reload = [this](Mode mode, const QString &path) { SomeTabNeedReload(int(mode), path); };
    hooks.state = [this] {
        ChainShop::State state;
        for (Mode mode : Modes::kAll) {
            if (page(mode)->playState() == PlayState::Playing)
                state.playing << mode;
        }
        state.timetableOn = page(Mode::Timer)->playState() == PlayState::Playing;
        return state;
    };
    hooks.lowerMusic = [this] { m_music->MusicSmaller(); };
    hooks.restoreMusic = [this] {
        if (m_modesWantMusicSmaller)
            m_music->MusicSmaller();
        else
            m_music->MusicNormal();
    };
    m_shopLink = std::make_unique<ShopLink>(m_speake, std::move(hooks));
}

void Ostrevan::ShowSpeechNotice(const QString &text)
{
    m_speechNoticeText = text;
    showNotices();
}

void Ostrevan::ShowDayNotice(const QString &text)
{
    m_dayNoticeText = text;
    showNotices();
}

void Ostrevan::showNotices()
{
    QStringList lines;
    for (const QString &text : {m_speechNoticeText, m_dayNoticeText}) {
        if (!text.isEmpty())
            lines << text;
    }
    m_speechNotice->setText(lines.join(u'\n'));
    statusBar()->setVisible(!lines.isEmpty());
}

void Ostrevan::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int width = WindowLayout::tabWidth(ui->tabWidget->width(), ui->tabWidget->count());
    // On the tab bar alone: a style sheet set on the tab widget re-polishes
    // every page under it, and Qt then resolves their fonts from the
    // application's default instead of the window's larger one.
    ui->tabWidget->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1}").arg(width));
}
