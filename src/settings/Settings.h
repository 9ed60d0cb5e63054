#pragma once

#include <QString>
#include <QWidget>

#include <functional>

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
    explicit Settings(QWidget *parent = nullptr);
    ~Settings() override;

    static QString SpeakerTransform(int index);
    static int SpeakerTransform(const QString &code);

    // Starts the new instance after a restore; false when it could not be
    // started. The default starts this executable detached, without arguments.
    using Restarter = std::function<bool()>;
    void setRestarter(Restarter restarter);

signals:
    void SignalPlanReLoad(int type, QString filename);
    // 手机遥控 was pressed; the window shows its dialog.
    void showRemote();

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
    void ProcessClean();

private:
    void Load();
    void showSettings();

    Ui::Settings *ui;
    Restarter m_restarter;
};
