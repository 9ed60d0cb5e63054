/*
 * The main window shows one tab for each of the three modes, plus a settings tab, over a Station.
 * It either owns the station, after starting its chain and remote service, or uses one given to
 * it. Station signals reach the pages and other parts of the window: saved lists go to pages,
 * finish reports are re-emitted as one signal per mode, and notices appear in a status bar that
 * shows only when one is set. While the timetable plays, a close asks first, unless the
 * application is already quitting. The destructor cuts the station off before deleting the tabs.
 */
#include "app/Ostrevan.h"

#include "app/RemoteDialog.h"
#include "app/SoundTrouble.h"
#include "app/StationChain.h"
#include "app/StationRemote.h"
#include "app/TrayIcon.h"
#include "app/WindowLayout.h"
#include "common/Version.h"
#include "core/TroubleBoard.h"
#include "log/Log.h"
#include "modes/ModePage.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/text/TextExport.h"
#include "modes/timer/TimerMode.h"
#include "music/MusicController.h"
#include "settings/Settings.h"
#include "speech/reading/MandarinReader.h"
#include "station/Station.h"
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

// Owns its station. The chain is started and the remote service served before the window is built,
// and a chain problem is shown as a network.ini notice once the window exists.
Ostrevan::Ostrevan(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::OstrevanClass), m_ownStation(std::make_unique<Station>()),
      m_station(m_ownStation.get())
{
    const QString chainProblem = StationChain::start(*m_station);
    m_remote = StationRemote::serve(*m_station);
    build();
    if (!chainProblem.isEmpty())
        ConfigNotice::show(QStringLiteral("network.ini"), chainProblem);
}

// The station and remote service belong to the caller. m_ownStation stays empty, so the reset in
// the destructor does nothing.
Ostrevan::Ostrevan(Station *station, RemoteService *remote, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::OstrevanClass), m_station(station), m_remote(remote)
{
    build();
}

void Ostrevan::build()
{
    ui->setupUi(this);
    setCentralWidget(ui->tabWidget);
    // What keeps the shop from hearing its day, above the tabs.
    setMenuWidget(new AlarmLine(TroubleBoard::instance(), this));
    (new SoundTrouble(TroubleBoard::instance(), this))->start();

    m_speechNotice = new QLabel(this);
    m_speechNotice->setObjectName(QStringLiteral("label_speechNotice"));
    m_speechNotice->setWordWrap(true);
    m_speechNotice->setStyleSheet(QStringLiteral("color:#C00000"));
    statusBar()->addWidget(m_speechNotice, 1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->hide();
    connect(m_station, &Station::speechNotice, this, &Ostrevan::ShowSpeechNotice);
    connect(m_station, &Station::dayNotice, this, &Ostrevan::ShowDayNotice);
    // Notices raised before the connections were made are read from the status, so the window
    // shows them from the start.
    m_speechNoticeText = m_station->status().speechNotice;
    m_dayNoticeText = m_station->status().dayNotice;
    showNotices();
    // An export mixes the music at the level the player gives each track.
    TextExport::setMusicGain([music = QPointer<MusicController>(m_station->music())](const QString &track) {
        return music ? music->trackGainDb(track) : 0.0;
    });

    // The tabs show and edit the station's lists; a restore on the settings
    // page closes the station's gate, which every save looks at.
    SaveGate *saves = &m_station->saveGate();
    auto *text = new SimplePlay(Modes::indexBase(Mode::Text), ui->tabWidget, {}, m_station->text(), saves);
    auto *price = new PriceMode(Modes::indexBase(Mode::Price), ui->tabWidget, m_station->prices(), saves);
    auto *timer = new TimerMode(Modes::indexBase(Mode::Timer), ui->tabWidget, m_station->timetable(), saves);
    m_modes = {text, price, timer};
    auto *settings = new Settings(ui->tabWidget, saves);

    struct Tab
    {
        const char *icon;
        const char *title;
    };
    static const Tab tabs[] = {
        {":/image/simple.png", "文字"},
        {":/image/money.png", "报价"},
        {":/image/timer.png", "定时"},
    };
    // Tabs are added in Modes::kAll order, and each mode's value indexes the tabs table, so the
    // table rows must follow the order of the enum. The settings tab comes last.
    for (Mode mode : Modes::kAll) {
        ModePage *mp = page(mode);
        const Tab &tab = tabs[size_t(mode)];
        ui->tabWidget->addTab(mp, QIcon(QString::fromLatin1(tab.icon)), tr(tab.title));
        connect(mp, &ModePage::ShowReading, this, &Ostrevan::ShowReading);
    }
    ui->tabWidget->addTab(settings, QIcon(QStringLiteral(":/image/settings.png")), tr("设置"));
    connect(m_station, &Station::listSaved, this,
            [this](Mode mode, bool saved) { page(mode)->showSaveResult(saved); });
    // Reports the station has routed come back out as the signal of their mode, so each page
    // listens only for its own indices.
    connect(m_station, &Station::reportRouted, this, [this](Mode mode, int index) {
        switch (mode) {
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
    });
    connect(settings, &Settings::SignalPlanReLoad, this, &Ostrevan::SomeTabNeedReload);
    connect(settings, &Settings::SignalApplyToday, m_station, &Station::applyTodaysPlans);
    connect(settings, &Settings::musicSettingsSaved, m_station, &Station::musicSettingsSaved);
    connect(settings, &Settings::showRemote, this, [this] { RemoteDialog(m_remote, this).exec(); });

    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(about, &QShortcut::activated, this, &Ostrevan::ShowAbout);

    createTrayIcon();
    // Watching the application object lets eventFilter see the Quit event before any window is
    // closed.
    QCoreApplication::instance()->installEventFilter(this);

    // Index 1 is the price tab, given the order in which the tabs were added.
    ui->tabWidget->setCurrentIndex(1);
    setWindowTitle(QStringLiteral("Quorvane(加强版)V" OSTREVAN_VERSION " ") +
                   QStringLiteral("{" OSTREVAN_RELEASE_DATE "}"));
}

Ostrevan::~Ostrevan()
{
    // The tabs go before the station they show. The station still reports as
    // it goes (a list saved on the way out): nothing it says may reach them.
    m_station->disconnect(this);
    // The tab widget and its pages are deleted before ui and before the owned station.
    delete takeCentralWidget();
    delete ui;
    m_ownStation.reset();
}

void Ostrevan::startTimetable()
{
    m_station->play(Mode::Timer);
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
    connect(m_tray, &TrayIcon::pauseRequested, this, [this] { m_station->pause(Mode::Timer); });
    connect(m_tray, &TrayIcon::resumeRequested, this, [this] { m_station->play(Mode::Timer); });
    // The window is shown first, so the question in closeEvent has a visible parent.
    connect(m_tray, &TrayIcon::quitRequested, this, [this] {
        showAndRaise();
        close();
    });
    // The tray follows the timetable's state on every statusChanged, and once here to start in
    // step.
    const auto followTimetable = [this] { m_tray->setTimetableState(m_station->state(Mode::Timer)); };
    connect(m_station, &Station::statusChanged, m_tray, followTimetable);
    followTimetable();
    m_tray->show();
}

bool Ostrevan::eventFilter(QObject *watched, QEvent *event)
{
    // m_quitting is never cleared; once Quit has been seen, every later close is accepted without
    // asking.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_quitting = true;
    return QMainWindow::eventFilter(watched, event);
}

void Ostrevan::closeEvent(QCloseEvent *event)
{
    // A close goes through at once while quitting or when the timetable is not playing. Only a
    // playing timetable leads to the question.
    if (m_quitting || m_station->state(Mode::Timer) != PlayState::Playing) {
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
    // No is both the default and the escape button, so Enter or Esc keeps the window open.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes) {
        WLOG(LogInfo, "%s", "closed while the timetable is on");
        event->accept();
        return;
    }
    // Any answer other than yes keeps the program running. The tray choice, offered only while the
    // tray icon is visible, also hides the window.
    event->ignore();
    if (toTray && box.clickedButton() == toTray)
        hide();
}

void Ostrevan::ActionFinished(int index)
{
    // The station decides which mode the index belongs to and answers through reportRouted.
    m_station->routeFinished(index);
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
    // Not modal, and deleted on close, so several previews can be open at once. The informative
    // text is the reader's marked version of the same text.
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
    m_station->applyPlan(Mode(type), filename);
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

// Joins the speech notice, then the day notice, skipping empty ones, into one label. The bar hides
// when both are empty.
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
    // The width is computed from the tab widget's current width and tab count on every resize,
    // after the base class has laid the window out.
    const int width = WindowLayout::tabWidth(ui->tabWidget->width(), ui->tabWidget->count());
    // On the tab bar alone: a style sheet set on the tab widget re-polishes
    // every page under it, and Qt then resolves their fonts from the
    // application's default instead of the window's larger one.
    ui->tabWidget->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1}").arg(width));
}
