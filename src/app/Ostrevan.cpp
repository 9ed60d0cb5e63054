#include "app/Ostrevan.h"

#include "app/WindowLayout.h"
#include "common/Globals.h"
#include "log/Log.h"
#include "speech/Speake.h"

#include "ui_Ostrevan.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabWidget>

Ostrevan::Ostrevan(QWidget *parent) : QMainWindow(parent), ui(new Ui::OstrevanClass)
{
    ui->setupUi(this);
    setCentralWidget(ui->tabWidget);

    // The speech worker starts before any mode exists, so it is ready for their first request.
    m_speake = new Speake();
    m_speake->start();
    connect(m_speake, &Speake::ActionFinished, this, &Ostrevan::ActionFinished);

    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(about, &QShortcut::activated, this, &Ostrevan::ShowAbout);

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

void Ostrevan::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int width = WindowLayout::tabWidth(ui->tabWidget->width(), ui->tabWidget->count());
    ui->tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1}").arg(width));
}
