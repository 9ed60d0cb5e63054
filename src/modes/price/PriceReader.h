#pragma once

#include "core/IndexCounter.h"
#include "core/Mode.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

class PriceListModel;
class StopRequest;

// Reads the price list aloud through the speech worker without a widget: a
// row per speech item, once or in a loop, or over and over while a price task
// of the timetable runs (timer control). The worker's finish report for a row
// (routed back by the index range starting at `base`) moves reading on to the
// next ticked row that can be read. The row it stands on is its current row,
// which a view may set and follows.
class PriceReader : public QObject
{
    Q_OBJECT

public:
    // `stop` is the worker's stop request, raised by a pause.
    PriceReader(int base, PriceListModel *model, StopRequest &stop, QObject *parent = nullptr);

    PriceListModel *model() const { return m_model; }
    StopRequest &stopRequest() const { return m_stop; }
    PlayState state() const { return m_playState; }
    bool isReady() const { return m_ready; }
    bool loop() const { return m_loop; }
    void setLoop(bool on);
    int currentRow() const { return m_current.isValid() ? m_current.row() : -1; }
    // The current row as a view chose it; no signal.
    void setCurrentRow(int row);
    bool playLit() const { return m_playLit; }
    bool pauseLit() const { return m_pauseLit; }
    bool underTimerControl() const { return m_timerControl; }

    // Issues the current row (row 0 when there is none); false when that row
    // cannot be read or the list is empty.
    bool play();
    // Starts reading at the current row like play, passing over rows that
    // cannot be read or are unticked. False when no row can be read.
    bool startReading();
    // False while a price task reads the list, and when nothing was playing.
    bool pause();
    // Stops after the item the timetable let run to its end, without
    // raising the stop request, which would cut the timetable's next item.
    void pauseUnderTimerMode();
    void actionFinished(int index);
    void startTimerModeControl();
    void stopTimerModeControl();
    // The sentence `row` is read as (empty for a pause row or a row that
    // cannot be read).
    QString rowReading(int row);

    // price.xml and plans: the list is replaced at once (the defaults when
    // the file cannot be opened); a file that cannot be parsed is kept aside
    // and leaves the list empty.
    void loadFile(const QString &path);
    // False when it could not be written (logged). Goods rows without a name
    // are no rows yet and are left out.
    bool saveFile(const QString &path);

signals:
    void OutAudio(int index, int type, QString content, bool needFinisheReport);
    void StartPlay();
    void PlayMusic();
    void PauseMusic();
    void MusicSmaller();
    void MusicNormal();
    // The row is about to be read or saved: what an open editor holds must
    // reach the model first.
    void aboutToRead(int row);
    // Reading moved to `row`.
    void currentRowChanged(int row);
    void loopChanged(bool on);
    void lampsChanged();

private:
    void setLamps(bool play, bool pause);
    void moveTo(int row);
    void stopPlayback(bool cutSpeech);
    // Plays the first ticked row that can be read among `count` rows from
    // `first` on, wrapping at the end; logs as `caller`.
    bool readOn(int first, int count, const char *caller);

    PriceListModel *m_model;
    StopRequest &m_stop;
    IndexCounter m_audioIndex;
    QPersistentModelIndex m_current;
    PlayState m_playState = PlayState::Stopped;
    bool m_ready = true;
    bool m_timerControl = false;
    bool m_needBreak = false;
    bool m_loop = true;
    bool m_playLit = false;
    bool m_pauseLit = false;
};
