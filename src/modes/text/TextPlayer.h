#pragma once

#include "core/Mode.h"
#include "modes/text/TextPlayState.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

class StopRequest;
class TextListModel;

// Plays the text list through the speech worker, once or in a loop, without
// a widget: it queues a row's items with OutAudio and moves on when the
// worker's finish report comes back to actionFinished(). The row it stands on
// is its current row, which a view may set and follows.
class TextPlayer : public QObject
{
    Q_OBJECT

public:
    // `stop` is the worker's stop request, raised by a pause.
    TextPlayer(TextListModel *model, StopRequest &stop, QObject *parent = nullptr);

    TextListModel *model() const { return m_model; }
    StopRequest &stopRequest() const { return m_stop; }
    PlayState state() const { return m_play.state(); }
    // True while no item of this list awaits its finish report.
    bool isReady() const { return m_play.ready(); }
    bool loop() const { return m_loop; }
    void setLoop(bool on);
    int currentRow() const { return m_current.isValid() ? m_current.row() : -1; }
    // The current row as a view chose it; no signal.
    void setCurrentRow(int row);
    // The play and pause lamps of the list.
    bool playLit() const { return m_playLit; }
    bool pauseLit() const { return m_pauseLit; }

    // Queues the current row (the first when there is none); false on an empty list.
    bool play();
    // 播放: asks for the music (when it follows the announcements and there is
    // something to accompany), lifts a stop request and plays.
    bool playFromStart();
    // 播放当前行: the current row once, the loop switched off. False when
    // there is no current row or the list is playing already.
    bool playCurrentRowOnce();
    // False when nothing was playing.
    bool pause();
    void actionFinished(int index);

    // SimpleMode.xml and plans. Loading replaces the list (the defaults when
    // the file cannot be opened) and ticks the loop when the file asks for it;
    // a file that cannot be parsed is kept aside and leaves the list empty.
    void loadFile(const QString &path);
    // False when the file could not be written (logged).
    bool saveFile(const QString &path) const;

signals:
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    void DelRecord(int index);
    void StartPlay();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    // Playback moved to `row`: a view makes it its current and only selected row.
    void currentRowChanged(int row);
    void loopChanged(bool on);
    void lampsChanged();

private:
    void setLamps(bool play, bool pause);
    void moveTo(int row);
    // A row is about to go: when its report was the one awaited, a stand-in
    // reports in its place, so playback does not hang.
    void rowLeaving(int id);

    TextListModel *m_model;
    StopRequest &m_stop;
    TextPlayState m_play;
    QPersistentModelIndex m_current;
    bool m_loop = false;
    bool m_playLit = false;
    bool m_pauseLit = false;
};
