#pragma once

#include "common/SaveGate.h"
#include "core/Mode.h"
#include "widgets/SaveFailureNotice.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

// What the main window sees of a list mode (text, price, timer): the speech
// items it queues, the music it asks for, and the slots that play, stop,
// take finish reports and load or save its list. The main window wires the
// three modes through this interface alone.
class ModePage : public QWidget
{
    Q_OBJECT

public:
    // `saves` is the gate a restore closes (it must outlive the page); a page
    // built without one (tests) has a gate of its own.
    ModePage(Mode mode, QWidget *parent = nullptr, Qt::WindowFlags flags = {}, SaveGate *saves = nullptr);

    Mode mode() const { return m_mode; }
    // Whether the mode is reading its list now.
    virtual PlayState playState() const = 0;
    // The mode's list in the data folder.
    QString filePath() const;
    // How the last save of the list went, written by whoever saved it: one
    // notice per run of failing saves.
    void showSaveResult(bool saved) { m_saveFailure.saved(saved); }
    // Closed by a restore: the page no longer writes its list.
    SaveGate &saveGate() const { return *m_saves; }

signals:
    // One speech item: type 0 speaks `content`, type 1 pauses for `content`
    // milliseconds; a report comes back to ActionFinished when asked for.
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    // The row with this index is gone; the worker drops what it still holds of it.
    void DelRecord(int index);
    void StartPlay();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    // 查看读音: a row's text as it will be spoken, for the main window to show
    // how the local voices read it.
    void ShowReading(QString text);

public slots:
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    // The worker's finish report for an item of this mode.
    virtual void ActionFinished(int index) = 0;
    // Replaces the list by the file's rows (also how a plan is applied).
    virtual void LoadFile(QString path) = 0;
    virtual void SaveFile() = 0;

protected:
    // The look of the play and pause buttons: green for the current state.
    static void setButtonLit(QPushButton *button, bool lit);
    // "请确认是否要删除所有记录？" with 是 and 否; only 是 agrees.
    bool confirmDeleteAll();
    // Ctrl+S saves (and shows 已保存 for two seconds), Delete calls
    // `deleteRows` and Ctrl+Z `undoDelete` whenever this page is the current
    // tab, wherever the keyboard focus is inside the window.
    void installListKeys(const std::function<void()> &deleteRows, const std::function<void()> &undoDelete);
    // A list file that cannot be parsed is copied aside before the next save
    // writes over it, so the operator's rows can still be copied out by hand.
    static void keepDamagedFile(const QString &path);

    // One notice per run of failing saves of this mode's list.
    SaveFailureNotice m_saveFailure;

private:
    void saveOnRequest();

    Mode m_mode;
    std::unique_ptr<SaveGate> m_ownSaves;
    SaveGate *m_saves;
    QLabel *m_savedSign = nullptr;
    QTimer *m_savedSignTimer = nullptr;
};
