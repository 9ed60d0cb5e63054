#include "settings/Settings.h"

#include "common/AppPaths.h"
#include "common/Globals.h"
#include "common/SystemCodec.h"
#include "core/AppSettings.h"
#include "core/Autostart.h"
#include "core/SettingsFile.h"
#include "core/VoiceTable.h"
#include "history/HistoryDialog.h"
#include "history/PlayHistory.h"
#include "log/Log.h"
#include "music/MusicManager.h"
#include "settings/CalendarDialog.h"
#include "settings/CleanCacheFiles.h"
#include "settings/DataBackup.h"
#include "settings/PlanMng.h"
#include "settings/PronunciationDialog.h"
#include "speech/CloudSetup.h"
#include "widgets/MessageBoxes.h"

#include "ui_Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QProcess>

namespace {
bool startThisProgram()
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
}
} // namespace

Settings::Settings(QWidget *parent) : QWidget(parent), ui(new Ui::Settings), m_restarter(startThisProgram)
{
    ui->setupUi(this);
    // The price-screen values are edited in settings.xml only; the page keeps
    // them and writes them back.
    ui->groupBox_priceScreen->hide();

    for (int size : {16, 18, 20, 22, 24, 26, 28, 30, 32, 36, 38, 40, 42, 44, 46, 48, 50})
        ui->comboBox_fontSize->addItem(QString::number(size));
    const QStringList colours{QStringLiteral("黑"), QStringLiteral("白"), QStringLiteral("红"),
                              QStringLiteral("黄"), QStringLiteral("蓝"), QStringLiteral("绿")};
    ui->comboBoxTitleBG->addItems(colours);
    ui->comboBoxTitleColor->addItems(colours);
    ui->comboBoxTextBG->addItems(colours);
    ui->comboBoxPriceColor->addItems(colours);
    ui->comboBoxPageTime->addItems({QStringLiteral("禁用"), QStringLiteral("15秒"), QStringLiteral("30秒"),
                                    QStringLiteral("45秒"), QStringLiteral("60秒"), QStringLiteral("90秒")});
    ui->comboBoxPageTime->setCurrentIndex(1);
    ui->comboBox_yusheng->addItems(VoiceTable::listedNames());

    connect(ui->pushButton_save, &QPushButton::clicked, this, &Settings::Save);
    connect(ui->pushButton_bgMusic, &QPushButton::clicked, this, &Settings::ShowMusicManager);
    connect(ui->pushButton_showPlanManager, &QPushButton::clicked, this, &Settings::ShowPlanManager);
    connect(ui->pushButton_calendar, &QPushButton::clicked, this, &Settings::ShowCalendar);
    connect(ui->pushButton_history, &QPushButton::clicked, this, &Settings::ShowHistory);
    // The entry on disk is the setting: it may also be removed by hand.
    ui->checkBox_autostart->setChecked(Autostart::isEnabled());
    connect(ui->checkBox_autostart, &QCheckBox::toggled, this, &Settings::SetAutostart);
    connect(ui->pushButton_pronunciation, &QPushButton::clicked, this, &Settings::ShowPronunciations);
    connect(ui->pushButton_remote, &QPushButton::clicked, this, &Settings::showRemote);
    connect(ui->pushButton_backup, &QPushButton::clicked, this, &Settings::Backup);
    connect(ui->pushButton_restore, &QPushButton::clicked, this, &Settings::Restore);
    connect(ui->pushButton_cleanCache, &QPushButton::clicked, this, &Settings::ProcessClean);
    connect(ui->horizontalSlider_spd, &QSlider::valueChanged, this, &Settings::ShowSpeed);
    connect(ui->horizontalSlider_vol, &QSlider::valueChanged, this, &Settings::ShowVolume);

    // settings.xml was read once at start-up; the page shows what it holds.
    showSettings();
}

Settings::~Settings()
{
    delete ui;
}

QString Settings::SpeakerTransform(int index)
{
    return VoiceTable::SpeakerTransform(index);
}

int Settings::SpeakerTransform(const QString &code)
{
    return VoiceTable::SpeakerTransform(code);
}

void Settings::setRestarter(Restarter restarter)
{
    m_restarter = std::move(restarter);
}

void Settings::Load()
{
    SettingsFile::load(AppPaths::settingsFilePath(), AppSettings::instance());
}

void Settings::showSettings()
{
    AppSettings &s = AppSettings::instance();
    ui->comboBox_yusheng->setCurrentIndex(SpeakerTransform(s.yusheng()));
    ui->horizontalSlider_spd->setValue(s.speed);
    ui->horizontalSlider_vol->setValue(s.volume);
    ui->lineEdit_shopName->setText(s.shopName);
    // A value equal to the slider's start emits no change; the labels show it anyway.
    ShowSpeed();
    ShowVolume();
    ui->comboBox_fontSize->setEditText(QString::number(s.fontSize));
    ui->comboBoxTitleBG->setEditText(s.titleBGColor);
    ui->comboBoxTitleColor->setEditText(s.titleColor);
    ui->comboBoxTextBG->setEditText(s.priceBgColor);
    ui->comboBoxPriceColor->setEditText(s.priceColor);
    const int page = ui->comboBoxPageTime->findText(s.pageTime, Qt::MatchExactly);
    if (page >= 0)
        ui->comboBoxPageTime->setCurrentIndex(page);
}

void Settings::Save()
{
    AppSettings &s = AppSettings::instance();
    const QString oldVoice = s.yusheng();
    const int oldSpeed = s.speed;

    const int voiceIndex = ui->comboBox_yusheng->currentIndex();
    s.setYusheng(SpeakerTransform(voiceIndex));
    s.speed = ui->horizontalSlider_spd->value();
    s.volume = ui->horizontalSlider_vol->value();
    s.shopName = ui->lineEdit_shopName->text().trimmed();
    s.pageTime = ui->comboBoxPageTime->currentText();
    bool ok = false;
    const int fontSize = ui->comboBox_fontSize->currentText().toInt(&ok, 10);
    s.fontSize = ok ? fontSize : 0;
    s.titleBGColor = ui->comboBoxTitleBG->currentText();
    s.titleColor = ui->comboBoxTitleColor->currentText();
    s.priceBgColor = ui->comboBoxTextBG->currentText();
    s.priceColor = ui->comboBoxPriceColor->currentText();
    s.recomputeDerived();
    qDebug("titleBgColor = %x, page time = %d", unsigned(s.titleBGColorRGB), s.pageSeconds);

    if (!SettingsFile::save(AppPaths::settingsFilePath(), s)) {
        MessageBoxes::critical(
            QStringLiteral("错误"),
            QStringLiteral("设置失败，可能是没有文件操作权限！请以重新管理员权限运行本程序再试！"));
        return;
    }

    // Cached speech files are named by their text alone, so a new voice or
    // speed must not replay the old recordings. The volume is part of a
    // recording's level, as it always was: recordings made before keep theirs.
    if (s.yusheng() != oldVoice || s.speed != oldSpeed) {
        qDebug("clean cache files");
        CleanCacheFiles();
    }

    if (VoiceTable::isLocal(voiceIndex)) {
        MessageBoxes::information(QStringLiteral("提示"), QStringLiteral("配置保存成功！"));
        return;
    }
    // Saved all the same: the other values of the page are wanted, the files
    // may come later, and until then the local voice speaks for the cloud one.
    const QList<CloudSetup::Part> missing = CloudSetup::missing();
    if (!missing.isEmpty()) {
        WLOG(LogWarning, "cloud voice %s saved, but its files are missing: %s",
             SystemCodec::toSystem(s.yusheng()).constData(), CloudSetup::names(missing).constData());
        const QString local = VoiceTable::localVoiceFor(s.yusheng());
        MessageBoxes::warning(
            QStringLiteral("警告"),
            QStringLiteral("配置保存成功！\r\n但当前选择的云端发音人还不能使用，缺少：\r\n") +
                CloudSetup::describe(missing) +
                QStringLiteral("\r\n补齐之前，播报将改用本机%1！")
                    .arg(VoiceTable::shownNames().value(VoiceTable::SpeakerTransform(local))));
        return;
    }
    MessageBoxes::information(
        QStringLiteral("提示"),
        QStringLiteral("配置保存成功！\r\n注意，当前选择的发音人在第一次播放时（若网速较慢）"
                       "可能会存在迟顿或播放不完整的情况，重新播放一次即可！"));
}

void Settings::ShowSpeed()
{
    ui->label_spd->setText(QStringLiteral("语速（当前值:") +
                           QString::number(ui->horizontalSlider_spd->value()) + ")");
}

void Settings::ShowVolume()
{
    ui->label_vol->setText(QStringLiteral("音量（当前值:") +
                           QString::number(ui->horizontalSlider_vol->value()) + ")");
}

void Settings::ShowHistory()
{
    HistoryDialog dialog(PlayHistory::folderIn(AppPaths::dataDir()), QDate::currentDate(), this);
    dialog.exec();
}

void Settings::ShowPronunciations()
{
    PronunciationDialog dialog(this);
    dialog.exec();
}

void Settings::ShowPlanManager()
{
    auto *dialog = new PlanMng(this);
    connect(dialog, &PlanMng::PlanReLoad, this, &Settings::SlotPlanReLoad);
    dialog->exec();
    delete dialog;
}

void Settings::ShowCalendar()
{
    CalendarDialog dialog(this);
    dialog.exec();
}

void Settings::SetAutostart(bool on)
{
    if (Autostart::setEnabled(on, QCoreApplication::applicationFilePath()))
        return;
    const QSignalBlocker quiet(ui->checkBox_autostart);
    ui->checkBox_autostart->setChecked(Autostart::isEnabled());
    MessageBoxes::critical(QStringLiteral("错误"), on ? QStringLiteral("设置开机自动运行失败！")
                                                      : QStringLiteral("取消开机自动运行失败！"));
}

void Settings::ShowMusicManager()
{
    auto *dialog = new MusicManager(this);
    // The dialog has put its values into the settings when it is accepted.
    if (dialog->exec() == QDialog::Accepted)
        Save();
    delete dialog;
}

void Settings::SlotPlanReLoad(int type, QString filename)
{
    emit SignalPlanReLoad(type, filename);
}

void Settings::Backup()
{
    if (DataBackup::anyBackupExists() &&
        !MessageBoxes::confirm(QStringLiteral("警告"), QStringLiteral("数据备份文件已存在，是否覆盖？")))
        return;

    if (!DataBackup::backup()) {
        MessageBoxes::critical(
            QStringLiteral("错误"),
            QStringLiteral("备份失败，可能是没有文件操作权限！请以重新管理员权限运行本程序再试！"));
        return;
    }
    MessageBoxes::information(QStringLiteral("提示"), QStringLiteral(" 数据备份成功!"));
}

void Settings::Restore()
{
    if (!DataBackup::allBackupsExist()) {
        MessageBoxes::warning(QStringLiteral("警告"), QStringLiteral("数据备份不存在！"));
        return;
    }
    if (!MessageBoxes::confirm(QStringLiteral("警告"),
                               QStringLiteral("数据还原操作将覆盖当前的数据，是否确认要操作？")))
        return;

    if (!DataBackup::restore()) {
        MessageBoxes::critical(
            QStringLiteral("错误"),
            QStringLiteral("数据还原失败，可能是没有文件操作权限！请以重新管理员权限运行本程序再试！"));
        return;
    }
    // From here on no tab writes its file. This must hold before the notice:
    // while it waits for the operator the tabs go on (the price list is read,
    // a pending save comes due) and would write their old tables back over
    // the restored files, as would the closing tabs afterwards.
    g_restoreDone = true;
    MessageBoxes::information(QStringLiteral("提示"), QStringLiteral(" 数据还原成功，请软件将自动重启!"));

    if (!m_restarter || !m_restarter()) {
        WLOG(LogError, "restart %s failed",
             SystemCodec::toSystem(QCoreApplication::applicationFilePath()).constData());
        // Still quit: with the flag set this instance no longer saves anything.
        MessageBoxes::critical(QStringLiteral("错误"),
                               QStringLiteral("软件自动重启失败，请手动启动本程序！"));
    }
    QCoreApplication::quit();
}

void Settings::ProcessClean()
{
    const int count = CleanCacheFiles();
    MessageBoxes::information(QStringLiteral("提示"),
                              QStringLiteral(" 共删除") + QString::number(count) + QStringLiteral("个文件!"));
}
