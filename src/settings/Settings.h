#pragma once

#include "common/SaveGate.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class Settings;
}

// The settings tab: voice, speed and volume of the speech, and the buttons for
// the music list, plans, backup, restore and cache cleaning. The values live in
// AppSettings; this page loads settings.xml once and writes it on "保存设置".
class Settings : public QWidget
{
    Q_OBJECT

public:
    // `saves` is the gate a restore closes so that nothing writes the lists
    // any more (the station's; it must outlive the page); a page built
    // without one (tests) has a gate of its own.
    explicit Settings(QWidget *parent = nullptr, SaveGate *saves = nullptr);
    ~Settings() override;

    SaveGate &saveGate() const { return *m_saves; }

    static QString SpeakerTransform(int index);
    static int SpeakerTransform(const QString &code);

    // Starts the new instance after a restore; false when it could not be
    // started. The default starts this executable detached, without arguments.
    using Restarter = std::function<bool()>;
    void setRestarter(Restarter restarter);

    // Asks for the folder of a Windows installation to import from; empty
    // when the operator cancels. The default is the folder dialog.
    using FolderChooser = std::function<QString()>;
    void setFolderChooser(FolderChooser chooser);

signals:
    void SignalPlanReLoad(int type, QString filename);
    // 手机遥控 was pressed; the window shows its dialog.
    void showRemote();
    // 立即应用今天的方案 in the 日程方案 dialog.
    void SignalApplyToday();
    // The music manager's settings were saved (and written to settings.xml).
    void musicSettingsSaved();

public slots:
    void Save();
    void ShowSpeed();
    void ShowVolume();
    void ShowPlanManager();
    // 日程方案: the day sets and the calendar.
    void ShowCalendar();
    // 开机自动运行: writes or removes the autostart entry.
    void SetAutostart(bool on);
    // 播放记录: what was announced today (or on a day the operator picks).
    void ShowHistory();
    void ShowPronunciations();
    void ShowMusicManager();
    void SlotPlanReLoad(int type, QString filename);
    void Backup();
    void Restore();
    // 导入旧版数据: the data of a Windows installation (see LegacyImport).
    void ImportOldData();
    void ProcessClean();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Load();
    void showSettings();
    // After the data files were replaced: no tab writes its file any more, and
    // the program starts anew on them.
    void restartOnNewData();
    // Opens the voice list wide enough for the longest name in the box's font.
    void fitVoiceList();

    Ui::Settings *ui;
    Restarter m_restarter;
    FolderChooser m_folderChooser;
    std::unique_ptr<SaveGate> m_ownSaves;
    SaveGate *m_saves;
};
