#include "settings/Settings.h"

#include "common/AppPaths.h"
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
#include "settings/DayStartFile.h"
#include "settings/LegacyImport.h"
#include "settings/PlanMng.h"
#include "settings/PronunciationDialog.h"
#include "speech/CloudSetup.h"
#include "widgets/MessageBoxes.h"

#include "ui_Settings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QProcess>
#include <QStyle>

#include <algorithm>

namespace {
// What the voice box shows of a name before it elides: the local voices whole.
constexpr int kVoiceBoxCharacters = 8;

bool startThisProgram()
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
}

QString chooseOldFolder()
{
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("选择旧版数据所在的文件夹"));
}
} // namespace

bool Settings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->comboBox_yusheng &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::Polish))
        fitVoiceList();
    return QWidget::eventFilter(watched, event);
}

void Settings::fitVoiceList()
{
    QComboBox *box = ui->comboBox_yusheng;
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    QAbstractItemView *voices = box->view();
    const QStyle *style = box->style();
    voices->setMinimumWidth(widest + 2 * voices->frameWidth() +
                            style->pixelMetric(QStyle::PM_ScrollBarExtent) +
                            4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin) + box->iconSize().width());
}

Settings::Settings(QWidget *parent, SaveGate *saves)
    : QWidget(parent), ui(new Ui::Settings), m_restarter(startThisProgram), m_folderChooser(chooseOldFolder),
      m_ownSaves(saves ? nullptr : std::make_unique<SaveGate>()), m_saves(saves ? saves : m_ownSaves.get())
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
    // The cloud voices' names are long: the box keeps the form's width, so the
    // main window keeps its own and stays centred, and its list opens wide
    // enough for every name.
    ui->comboBox_yusheng->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->comboBox_yusheng->setMinimumContentsLength(kVoiceBoxCharacters);
    // The page's style sheets set its fonts later: the list is fitted whenever
    // the box's font changes.
    ui->comboBox_yusheng->installEventFilter(this);
    fitVoiceList();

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
    connect(ui->pushButton_importOld, &QPushButton::clicked, this, &Settings::ImportOldData);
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

void Settings::setFolderChooser(FolderChooser chooser)
{
    m_folderChooser = std::move(chooser);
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
    s.setVoice(
        {SpeakerTransform(voiceIndex), ui->horizontalSlider_spd->value(), ui->horizontalSlider_vol->value()});
    s.setShopName(ui->lineEdit_shopName->text().trimmed());
    bool ok = false;
    const int fontSize = ui->comboBox_fontSize->currentText().toInt(&ok, 10);
    s.setPriceScreen({ok ? fontSize : 0, ui->comboBoxTitleBG->currentText(),
                      ui->comboBoxTitleColor->currentText(), ui->comboBoxTextBG->currentText(),
                      ui->comboBoxPriceColor->currentText(), ui->comboBoxPageTime->currentText()});
    qDebug("titleBgColor = %x, page time = %d", unsigned(s.titleBGColorRGB), s.pageSeconds);

    if (!s.save()) {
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
    ui->label_spd->setText(QStringLiteral("语速（当前值：%1）").arg(ui->horizontalSlider_spd->value()));
}

void Settings::ShowVolume()
{
    ui->label_vol->setText(QStringLiteral("音量（当前值：%1）").arg(ui->horizontalSlider_vol->value()));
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
    connect(&dialog, &CalendarDialog::applyToday, this, &Settings::SignalApplyToday);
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
    // Only those are written: the voice or the price screen edited on this
    // page and not saved stay unsaved.
    if (dialog->exec() == QDialog::Accepted) {
        if (AppSettings::instance().save())
            MessageBoxes::information(QStringLiteral("提示"), QStringLiteral("配置保存成功！"));
        else
            MessageBoxes::critical(
                QStringLiteral("错误"),
                QStringLiteral("设置失败，可能是没有文件操作权限！请以重新管理员权限运行本程序再试！"));
        emit musicSettingsSaved();
    }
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
    // From here on no list is written. This must hold before the notice:
    // while it waits for the operator the tabs go on (the price list is read,
    // a pending save comes due) and would write their old tables back over
    // the restored files, as would the closing tabs afterwards.
    m_saves->hold();
    // The restarted program keeps the restored lists, even with a day set
    // whose plans would otherwise be applied at its start.
    DayStartFile::markRestored();
    MessageBoxes::information(QStringLiteral("提示"), QStringLiteral("数据还原成功，软件将自动重启！"));
    restartOnNewData();
}

void Settings::ImportOldData()
{
    const QString folder = m_folderChooser ? m_folderChooser() : QString();
    if (folder.isEmpty())
        return;
    const QList<LegacyImport::Item> items = LegacyImport::find(folder);
    if (items.isEmpty()) {
        MessageBoxes::warning(QStringLiteral("警告"), QStringLiteral("所选文件夹中没有旧版数据文件！"));
        return;
    }
    if (!MessageBoxes::confirm(
            QStringLiteral("警告"),
            QStringLiteral("导入旧版数据将覆盖当前的数据（共%1个文件），是否确认要操作？").arg(items.size())))
        return;

    const LegacyImport::Report report = LegacyImport::run(folder);
    QString text;
    if (!report.taken.isEmpty())
        text += QStringLiteral("已导入：\n") + report.taken.join(u'\n');
    if (!report.notTaken.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("未导入：\n") + report.notTaken.join(u'\n');
    }
    if (report.taken.isEmpty()) {
        MessageBoxes::warning(QStringLiteral("警告"), text);
        return;
    }
    // As after a restore: the tabs must not write their old lists back, and
    // the restarted program keeps the imported lists over a day set's plans.
    m_saves->hold();
    DayStartFile::markRestored();
    MessageBoxes::information(QStringLiteral("提示"), text + QStringLiteral("\n\n软件将自动重启！"));
    restartOnNewData();
}

void Settings::restartOnNewData()
{
    if (!m_restarter || !m_restarter()) {
        WLOG(LogError, "restart %s failed",
             SystemCodec::toSystem(QCoreApplication::applicationFilePath()).constData());
        // Still quit: with the gate closed this instance no longer saves anything.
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
