#include "app/Ostrevan.h"

#include "app/WindowLayout.h"
#include "common/AppPaths.h"
#include "common/Globals.h"
#include "common/Version.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "core/SaveLeftovers.h"
#include "core/SettingsFile.h"
#include "history/PlayHistory.h"
#include "log/Log.h"
#include "modes/ModePage.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "music/LoudnessScanner.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "settings/Settings.h"
#include "speech/Speake.h"

#include "ui_Ostrevan.h"

#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

Ostrevan::Ostrevan(QWidget *parent) : QMainWindow(parent), ui(new Ui::OstrevanClass)
{
    ui->setupUi(this);
    setCentralWidget(ui->tabWidget);

    // A save cut short by a kill or a power cut leaves its temporary file
    // beside the list; nothing else ever removes it.
    SaveLeftovers::clear();

    // Every part reads the settings from here on; they are read once, here.
    SettingsFile::load(AppPaths::settingsFilePath(), AppSettings::instance());

    // The speech worker starts before any mode exists, so it is ready for their first request.
    m_history = std::make_unique<PlayHistory>(PlayHistory::folderIn(AppPaths::dataDir()));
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
        connect(this, tab.finished, mp, &ModePage::ActionFinished);
    }
    ui->tabWidget->addTab(settings, QIcon(QStringLiteral(":/image/settings.png")), tr("设置"));

    // A price task of the timetable reads the price list.
    connect(timer, &TimerMode::StartPriceMode, price, &PriceMode::StartTimerModeControl);
    connect(timer, &TimerMode::StopPriceMode, price, &PriceMode::StopTimerModeControl);

    connect(settings, &Settings::SignalPlanReLoad, this, &Ostrevan::SomeTabNeedReload);

    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(about, &QShortcut::activated, this, &Ostrevan::ShowAbout);

    m_musicTimer = new QTimer(this);
    connect(m_musicTimer, &QTimer::timeout, this, &Ostrevan::CheckMusicStatus);
    m_musicPlayer = new MusicPlayer(this);
    m_music = new MusicController(m_musicPlayer, m_musicTimer, this);
    m_music->setLoudness(new LoudnessScanner(QString(), this));
    // First track, and the music itself when it plays from start-up.
    m_music->startUp();

    ui->tabWidget->setCurrentIndex(1);
    setWindowTitle(QStringLiteral("Quorvane(加强版)V" OSTREVAN_VERSION " ") + QStringLiteral("{2022-01-01}"));
}

Ostrevan::~Ostrevan()
{
    // Closing the program silences it: the sound or pause in progress is cut
    // and a cloud synthesis is ended, and the worker's thread has ended before
    // the log, the settings and the modes it reports to go away.
    m_speake->shutDown();
    delete m_speake;
    m_speake = nullptr;
    delete ui;
}

void Ostrevan::ActionFinished(int index)
{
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
                           QStringLiteral("当前版本" OSTREVAN_VERSION "，发布于") +
                           QStringLiteral("Jan  1 2022") + QStringLiteral("。\n") +
                           QStringLiteral("本软件中本地语音由 eSpeak NG 合成，"
                                          "云端语音由腾讯云语音合成服务提供。"));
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
    m_music->MusicSmaller();
}

void Ostrevan::MusicNormal()
{
    m_music->MusicNormal();
}

void Ostrevan::ShowSpeechNotice(const QString &text)
{
    m_speechNotice->setText(text);
    statusBar()->setVisible(!text.isEmpty());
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
