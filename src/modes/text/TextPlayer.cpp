#include "modes/text/TextPlayer.h"

#include "common/StopRequest.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "core/SpeechItem.h"
#include "log/Log.h"
#include "modes/text/TextListFile.h"
#include "modes/text/TextListModel.h"

#include <QDir>
#include <QFileInfo>

// Lines carry the names they had when the text tab played its list itself.
#define TEXT_LOG(function, level, format, ...)                                                               \
    WLOG_AS(level, "SimplePlay.cpp", "SimplePlay::" #function, format __VA_OPT__(, ) __VA_ARGS__)

namespace {
bool musicFollowsBroadcast()
{
    return AppSettings::instance().musicFollowsAnnouncements();
}

bool musicLoweredWhileSpeaking()
{
    return AppSettings::instance().musicLoweredWhileSpeaking();
}
} // namespace

TextPlayer::TextPlayer(TextListModel *model, StopRequest &stop, QObject *parent)
    : QObject(parent), m_model(model), m_stop(stop)
{
    connect(m_model, &TextListModel::rowLeaving, this, &TextPlayer::rowLeaving);
}

void TextPlayer::setLoop(bool on)
{
    if (m_loop == on)
        return;
    m_loop = on;
    emit loopChanged(on);
}

void TextPlayer::setCurrentRow(int row)
{
    m_current =
        m_model->isValidRow(row) ? QPersistentModelIndex(m_model->index(row)) : QPersistentModelIndex();
}

void TextPlayer::moveTo(int row)
{
    setCurrentRow(row);
    emit currentRowChanged(currentRow());
}

void TextPlayer::setLamps(bool play, bool pause)
{
    if (m_playLit == play && m_pauseLit == pause)
        return;
    m_playLit = play;
    m_pauseLit = pause;
    emit lampsChanged();
}

bool TextPlayer::play()
{
    const TextPlayState::PlayStep step = m_play.play(m_model->size() == 0);
    switch (step) {
    case TextPlayState::PlayStep::ListEmpty:
        return false;
    case TextPlayState::PlayStep::AlreadyPlaying:
        TEXT_LOG(Play, LogWarning, "%s", "is playing now");
        return true;
    case TextPlayState::PlayStep::Resume:
    case TextPlayState::PlayStep::QueueRow:
        break;
    }
    TEXT_LOG(Play, LogDebug, "%s", "play");
    if (step == TextPlayState::PlayStep::Resume) {
        // The cut row has not reported yet; its report carries playback on.
        setLamps(true, false);
        return true;
    }

    if (currentRow() < 0)
        moveTo(0);
    const int row = currentRow();
    const int id = m_model->id(row);
    bool isText = false;
    const QList<TextPlayState::Item> items = TextPlayState::itemsForRow(m_model->text(row), &isText);
    // The state changes before the items go out, so a report that came back
    // synchronously would still find the list waiting for it.
    m_play.queued(id);
    setLamps(true, false);
    if (isText && musicLoweredWhileSpeaking())
        emit MusicSmaller();
    for (const TextPlayState::Item &item : items)
        emit OutAudio(id, item.type, item.content, item.report);
    emit StartPlay();
    return true;
}

bool TextPlayer::playFromStart()
{
    // The music is kept playing while any list wants it: ask for it only when
    // there is something to accompany (play fails on an empty list alone),
    // before the row lowers it.
    if (musicFollowsBroadcast() && m_model->size() > 0)
        emit PlayMusic();
    m_stop = false;
    return play();
}

bool TextPlayer::playCurrentRowOnce()
{
    if (currentRow() < 0 || m_play.state() == PlayState::Playing)
        return false;
    setLoop(false);
    return play();
}

bool TextPlayer::pause()
{
    if (musicFollowsBroadcast())
        emit PauseMusic();
    TEXT_LOG(Pause, LogDebug, "%s", "pause");
    m_stop = true;
    if (!m_play.pause()) {
        TEXT_LOG(Pause, LogWarning, "%s", "is not playing, no need to pause");
        return false;
    }
    setLamps(false, true);
    return true;
}

void TextPlayer::actionFinished(int index)
{
    const TextPlayState::Report report = m_play.finished(index, m_loop);
    if (report == TextPlayState::Report::Ignored) {
        TEXT_LOG(ActionFinished, LogWarning, "not waiting for index %x, report ignored", index);
        return;
    }
    TEXT_LOG(ActionFinished, LogDebug, "play finished, index = %x", index);
    setLamps(false, m_pauseLit);
    // The row is over, whatever comes next: music playing from start-up must
    // not stay lowered after the last row, nor while the list sits paused.
    if (musicLoweredWhileSpeaking())
        emit MusicNormal();

    if (report != TextPlayState::Report::Continue) {
        if (musicFollowsBroadcast())
            emit PauseMusic();
        return;
    }

    const int count = m_model->size();
    const int lastRow = m_model->rowOfId(index);
    int next = TextPlayState::nextRow(lastRow, count, currentRow());
    TEXT_LOG(ActionFinished, LogDebug, "last row = %d, next row = %d", lastRow, next);

    const int start = next;
    for (int tried = 0; tried < count; ++tried) {
        moveTo(next);
        TEXT_LOG(ActionFinished, LogDebug, "ready to play row = %d", next);
        if (play())
            return;
        TEXT_LOG(ActionFinished, LogWarning, "play failed, row = %d", next);
        next = (next + 1) % count;
        TEXT_LOG(ActionFinished, LogDebug, "try next row = %d", next);
        if (next == start)
            break;
    }
    // The list was emptied under the loop: playback has ended, and the music
    // that goes with it must be let go, or no other list could pause it.
    if (musicFollowsBroadcast())
        emit PauseMusic();
}

void TextPlayer::rowLeaving(int id)
{
    emit DelRecord(id);
    if (!m_play.rowRemoved(id))
        return;
    // The worker may have dropped the row's report along with the row; a
    // zero-length pause reports in its place, so the loop neither hangs nor
    // (if the worker had already taken the row) moves on twice.
    const int standIn = m_model->takeId();
    TEXT_LOG(forgetRow, LogInfo, "row %x deleted before its report, waiting for %x instead", id, standIn);
    m_play.replacePending(standIn);
    emit OutAudio(standIn, SpeechItem::Pause, QStringLiteral("0"), true);
}

void TextPlayer::loadFile(const QString &path)
{
    m_model->setTexts({});
    TEXT_LOG(LoadFile, LogInfo, "load word plan from file(%s)", sys(path).constData());

    const TextListFile::Content content = TextListFile::read(path);
    switch (content.status) {
    case TextListFile::Status::OpenFailed:
        m_model->setTexts(TextListFile::defaultRows());
        m_model->scheduleSave();
        return;
    case TextListFile::Status::ParseFailed: {
        TEXT_LOG(LoadFile, LogError, "%s", "parse SimpleMode.xml file failed");
        // The list stays empty and the next save, at the latest on the way
        // out, writes it over the file: keep the operator's damaged texts
        // where they can still be copied out by hand.
        const QString copy = XmlFile::preserveDamaged(path);
        if (!copy.isEmpty())
            TEXT_LOG(LoadFile, LogWarning, "kept the unreadable file as %s", sys(copy).constData());
        return;
    }
    case TextListFile::Status::NoRoot:
        TEXT_LOG(LoadFile, LogError, "%s", "no records");
        return;
    case TextListFile::Status::Ok:
        break;
    }
    if (content.recycle)
        setLoop(true);
    // One reset for the whole list: a view lays it out once, in steps.
    m_model->setTexts(content.rows);
    if (!content.rows.isEmpty())
        m_model->scheduleSave();
}

bool TextPlayer::saveFile(const QString &path) const
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        TEXT_LOG(SaveFile, LogError, "create dir(%s) failed", sys(dir).constData());
        return false;
    }
    QString error;
    const bool saved = XmlFile::writeAtomic(path, TextListFile::print(m_loop, m_model->texts()), &error);
    if (!saved)
        TEXT_LOG(SaveFile, LogError, "write config file(%s) failed: %s", sys(path).constData(),
                 sys(error).constData());
    return saved;
}
