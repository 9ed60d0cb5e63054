#include "app/Ostrevan.h"

#include "app/WindowLayout.h"
#include "log/Log.h"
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

    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(about, &QShortcut::activated, this, &Ostrevan::ShowAbout);

    m_musicTimer = new QTimer(this);
    connect(m_musicTimer, &QTimer::timeout, this, &Ostrevan::CheckMusicStatus);
    m_musicPlayer = new MusicPlayer(this);
    m_music = new MusicController(m_musicPlayer, m_musicTimer, this);
    // First track, and the music itself when it plays from start-up.
    m_music->startUp();

    setWindowTitle(QStringLiteral("Quorvane(加强版)V1.7 ") + QStringLiteral("{2022-01-01}"));
}

Ostrevan::~Ostrevan()
{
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
}

void Ostrevan::SomeTabNeedReload(int type, QString filename)
{
    if (type < 0 || type > 2)
        return;
    QWidget *page = ui->tabWidget->widget(type);
    if (!page)
        return;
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
    m_music->PlayMusic();
}

void Ostrevan::PauseMusic()
{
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
