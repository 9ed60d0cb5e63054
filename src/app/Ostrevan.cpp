#include "app/Ostrevan.h"

#include "app/WindowLayout.h"
#include "common/Globals.h"
#include "common/SaveLeftovers.h"
#include "common/XmlFile.h"
#include "log/Log.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "settings/Settings.h"
#include "speech/Speake.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"

#include "ui_Ostrevan.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

Ostrevan::Ostrevan(QWidget *parent) : QMainWindow(parent), ui(new Ui::OstrevanClass)
{
    ui->setupUi(this);
    setCentralWidget(ui->tabWidget);

    // A save cut short by a kill or a power cut leaves its temporary file
    // beside the list; nothing else ever removes it.
    SaveLeftovers::clear();

    // The speech worker starts before any mode exists, so it is ready for their first request.
    m_speake = new Speake();
    m_speake->start();
    connect(m_speake, &Speake::ActionFinished, this, &Ostrevan::ActionFinished);

    // Each page loads its own file while it is built; the settings page reads
    // settings.xml, so every setting is loaded from here on.
    auto *text = new SimplePlay(WindowLayout::kTextBase, ui->tabWidget);
    auto *price = new PriceMode(WindowLayout::kPriceBase, ui->tabWidget);
    auto *timer = new TimerMode(WindowLayout::kTimerBase, ui->tabWidget);
    auto *settings = new Settings(ui->tabWidget);
    ui->tabWidget->addTab(text, QIcon(QStringLiteral(":/image/simple.png")), tr("文字"));
    ui->tabWidget->addTab(price, QIcon(QStringLiteral(":/image/money.png")), tr("报价"));
    ui->tabWidget->addTab(timer, QIcon(QStringLiteral(":/image/timer.png")), tr("定时"));
    ui->tabWidget->addTab(settings, QIcon(QStringLiteral(":/image/settings.png")), tr("设置"));

    connect(text, &SimplePlay::OutAudio, m_speake, &Speake::SpeakAudio);
    connect(text, &SimplePlay::DelRecord, m_speake, &Speake::DeleteRecord);
    connect(price, &PriceMode::OutAudio, m_speake, &Speake::SpeakAudio);
    connect(timer, &TimerMode::OutAudio, m_speake, &Speake::SpeakAudio);
    connect(text, &SimplePlay::StartPlay, this, &Ostrevan::SomeTabStartPlay);
    connect(text, &SimplePlay::PlayMusic, this, &Ostrevan::PlayMusic);
    connect(text, &SimplePlay::PauseMusic, this, &Ostrevan::PauseMusic);
    connect(text, &SimplePlay::MusicSmaller, this, &Ostrevan::MusicSmaller);
    connect(text, &SimplePlay::MusicNormal, this, &Ostrevan::MusicNormal);
    connect(this, &Ostrevan::SimplePlayActionFinished, text, &SimplePlay::ActionFinished);
    connect(this, &Ostrevan::StopSimplePlayMode, text, &SimplePlay::Pause);
    connect(price, &PriceMode::StartPlay, this, &Ostrevan::SomeTabStartPlay);
    connect(price, &PriceMode::PlayMusic, this, &Ostrevan::PlayMusic);
    connect(price, &PriceMode::PauseMusic, this, &Ostrevan::PauseMusic);
    connect(price, &PriceMode::MusicSmaller, this, &Ostrevan::MusicSmaller);
    connect(price, &PriceMode::MusicNormal, this, &Ostrevan::MusicNormal);
    connect(this, &Ostrevan::PriceModeActionFinished, price, &PriceMode::ActionFinished);
    connect(this, &Ostrevan::StopPriceMode, price, &PriceMode::Pause);
    connect(timer, &TimerMode::StartPlay, this, &Ostrevan::SomeTabStartPlay);
    connect(timer, &TimerMode::PlayMusic, this, &Ostrevan::PlayMusic);
    connect(timer, &TimerMode::PauseMusic, this, &Ostrevan::PauseMusic);
    connect(timer, &TimerMode::MusicSmaller, this, &Ostrevan::MusicSmaller);
    connect(timer, &TimerMode::MusicNormal, this, &Ostrevan::MusicNormal);
    connect(this, &Ostrevan::TimerModeActionFinished, timer, &TimerMode::ActionFinished);
    connect(timer, &TimerMode::StartPriceMode, price, &PriceMode::StartTimerModeControl);
    connect(timer, &TimerMode::StopPriceMode, price, &PriceMode::StopTimerModeControl);

    connect(settings, &Settings::SignalPlanReLoad, this, &Ostrevan::SomeTabNeedReload);

    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(about, &QShortcut::activated, this, &Ostrevan::ShowAbout);

    m_musicTimer = new QTimer(this);
    connect(m_musicTimer, &QTimer::timeout, this, &Ostrevan::CheckMusicStatus);
    m_musicPlayer = new MusicPlayer(this);
    m_music = new MusicController(m_musicPlayer, m_musicTimer, this);
    // First track, and the music itself when it plays from start-up.
    m_music->startUp();

    ui->tabWidget->setCurrentIndex(1);
    setWindowTitle(QStringLiteral("Quorvane(加强版)V1.7 ") + QStringLiteral("{2022-01-01}"));
}

Ostrevan::~Ostrevan()
{
    // Closing the program silences it: the stop request cuts the current sound
    // or pause, so the worker ends within moments. A cloud synthesis can take
    // longer; the process then ends without waiting for it.
    m_speake->Stop();
    g_stopPlay = true;
    if (m_speake->wait(2000)) {
        delete m_speake;
        g_stopPlay = false;  // served its purpose; leave the process as it started
    }
    delete ui;
}

void Ostrevan::ActionFinished(int index)
{
    switch (WindowLayout::routeFinishReport(index)) {
    case WindowLayout::ReportTarget::Text:
        emit SimplePlayActionFinished(index);
        break;
    case WindowLayout::ReportTarget::Price:
        emit PriceModeActionFinished(index);
        break;
    case WindowLayout::ReportTarget::Timer:
        emit TimerModeActionFinished(index);
        break;
    case WindowLayout::ReportTarget::None:
        break;
    }
}

void Ostrevan::SomeTabStartPlay()
{
    // Modes do not stop one another: their items share the one speech queue
    // and are spoken in arrival order.
}

void Ostrevan::ShowAbout()
{
    QMessageBox::about(this, QStringLiteral("关于Quorvane"),
                       QStringLiteral("Quorvane，专业为您提供自动语音广播服务。\n") +
                           QStringLiteral("当前版本1.7，发布于") + QStringLiteral("Jan  1 2022") +
                           QStringLiteral("。\n") +
                           QStringLiteral("本软件中本地语音由 eSpeak NG 合成，"
                                          "云端语音由腾讯云语音合成服务提供。"));
}

void Ostrevan::ShowSettings()
{
    auto *page = new Settings;
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
}

void Ostrevan::SomeTabNeedReload(int type, QString filename)
{
    if (type < 0 || type > 2)
        return;
    QWidget *page = ui->tabWidget->widget(type);
    if (!page)
        return;
    // The reload is written back as the mode's own list at once: a plan file
    // that is missing or cannot be read would replace the operator's list with
    // the defaults or with nothing, so such a file is refused.
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    if (XmlFile::load(filename, doc, &root) != XmlFile::LoadResult::Ok) {
        WLOG(LogError, "reload of tab %d refused: cannot read %s", type, qPrintable(filename));
        return;
    }
    // Every mode page offers the slots LoadFile(QString) and SaveFile().
    QMetaObject::invokeMethod(page, "LoadFile", Q_ARG(QString, filename));
    QMetaObject::invokeMethod(page, "SaveFile");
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

void Ostrevan::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int width = WindowLayout::tabWidth(ui->tabWidget->width(), ui->tabWidget->count());
    ui->tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1}").arg(width));
}
