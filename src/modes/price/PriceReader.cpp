#include "modes/price/PriceReader.h"

#include "common/StopRequest.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "modes/price/PriceFile.h"
#include "modes/price/PriceListModel.h"
#include "modes/price/PriceSentence.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

// Lines carry the names they had when the price tab read its list itself.
#define PRICE_LOG(function, level, format, ...)                                                              \
    WLOG_AS(level, "PriceMode.cpp", "PriceMode::" #function, format __VA_OPT__(, ) __VA_ARGS__)
#define PRICE_LOG_IN(level, function, format, ...)                                                           \
    WLOG_AS(level, "PriceMode.cpp", function, format __VA_OPT__(, ) __VA_ARGS__)

namespace {
bool musicFollowsAnnouncements()
{
    return AppSettings::instance().musicFollowsAnnouncements();
}

bool musicLoweredWhileSpeaking()
{
    return AppSettings::instance().musicLoweredWhileSpeaking();
}
} // namespace

PriceReader::PriceReader(int base, PriceListModel *model, StopRequest &stop, QObject *parent)
    : QObject(parent), m_model(model), m_stop(stop), m_audioIndex(base, Modes::kIndexRange)
{
}

void PriceReader::setLoop(bool on)
{
    if (m_loop == on)
        return;
    m_loop = on;
    emit loopChanged(on);
}

void PriceReader::setCurrentRow(int row)
{
    m_current =
        m_model->isValidRow(row) ? QPersistentModelIndex(m_model->index(row, 0)) : QPersistentModelIndex();
}

void PriceReader::moveTo(int row)
{
    setCurrentRow(row);
    emit currentRowChanged(currentRow());
}

void PriceReader::setLamps(bool play, bool pause)
{
    if (m_playLit == play && m_pauseLit == pause)
        return;
    m_playLit = play;
    m_pauseLit = pause;
    emit lampsChanged();
}

bool PriceReader::play()
{
    // The music is asked for only on the way to a true return: the main
    // window keeps it playing while any mode wants it, so a refused row must
    // not leave price mode wanting it.
    const auto askForMusic = [this] {
        if (musicFollowsAnnouncements())
            emit PlayMusic();
    };
    m_stop = false;

    if (m_playState == PlayState::Playing) {
        askForMusic();
        PRICE_LOG(Play, LogWarning, "%s", "is playing now");
        return true;
    }
    PRICE_LOG(Play, LogDebug, "%s", "play");
    setLamps(m_playLit, false);

    if (!m_ready) {
        // An item is still out (paused and resumed quickly): its finish report
        // carries playback on, so nothing is issued now.
        askForMusic();
        m_playState = PlayState::Playing;
        setLamps(true, m_pauseLit);
        return true;
    }

    int row = currentRow();
    if (row < 0) {
        PRICE_LOG(Play, LogDebug, "current row = %d", row);
        if (m_model->size() == 0)
            return false;
        moveTo(0);
        row = 0;
    }

    const PriceRecord record = m_model->at(row);
    if (!record.isText && record.name.isNull()) {
        PRICE_LOG(Play, LogWarning, "row = %d, name is NULL", row);
        return false;
    }

    QString sentence;
    if (record.isText) {
        sentence = record.text.trimmed();
    } else {
        const QString name = record.name;
        emit aboutToRead(row);
        const QString price = m_model->at(row).price;
        const QString unit = m_model->at(row).unit;
        if (price.isEmpty()) {
            PRICE_LOG(Play, LogWarning, "row = %d, price is NULL", row);
            return false;
        }
        sentence = PriceSentence::goods(name, price, unit);
    }
    if (sentence.isEmpty()) {
        // An inserted text row that was never filled in: nothing to say, and
        // the speech engine has nothing to synthesise.
        PRICE_LOG(Play, LogWarning, "row = %d, text is empty", row);
        return false;
    }

    askForMusic();
    moveTo(row);
    emit StartPlay();

    const PriceSentence::Item item = PriceSentence::item(sentence);
    if (item.lowersMusic() && musicLoweredWhileSpeaking())
        emit MusicSmaller();
    const int index = m_audioIndex.take();
    emit OutAudio(index, item.type, item.content, true);
    m_model->setSpeechIndex(row, index);

    m_playState = PlayState::Playing;
    m_ready = false;
    setLamps(true, m_pauseLit);
    return true;
}

void PriceReader::stopPlayback(bool cutSpeech)
{
    if (cutSpeech)
        m_stop = true;
    PRICE_LOG(stopPlayback, LogDebug, "%s", "pause");
    if (m_playState != PlayState::Playing) {
        PRICE_LOG(stopPlayback, LogWarning, "%s", "is not playing, no need to pause");
        return;
    }
    m_playState = PlayState::Paused;
    setLamps(false, true);
}

bool PriceReader::pause()
{
    if (m_timerControl)
        return false;
    if (musicFollowsAnnouncements()) {
        qDebug("PriceMode::Pause send PauseMusic signal");
        emit PauseMusic();
    }
    const bool wasPlaying = m_playState == PlayState::Playing;
    stopPlayback(true);
    return wasPlaying;
}

void PriceReader::pauseUnderTimerMode()
{
    // Called at the finish report of the item timer mode let run to its end,
    // so nothing of price mode is playing any more. Raising the stop request
    // here would cut the next item in the worker's queue instead, typically the
    // text task timer mode started right after ending the price task.
    stopPlayback(false);
}

void PriceReader::actionFinished(int index)
{
    if (musicLoweredWhileSpeaking())
        emit MusicNormal();
    m_ready = true;
    PRICE_LOG(ActionFinished, LogDebug, "play finished, index = %x, m_needBreak = %d", unsigned(index),
              int(m_needBreak));
    setLamps(false, m_pauseLit);

    const bool goOn = (m_loop || m_timerControl) && !m_needBreak;
    if (!goOn) {
        m_playState = PlayState::Stopped;
        if (m_needBreak) {
            qDebug("PriceMode::ActionFinished pause");
            pauseUnderTimerMode();
            m_needBreak = false;
        }
        if (musicFollowsAnnouncements())
            emit PauseMusic();
        return;
    }

    if (m_playState == PlayState::Paused) {
        if (musicFollowsAnnouncements()) {
            qDebug("PriceMode::ActionFinished send PauseMusic signal");
            emit PauseMusic();
        }
        return;
    }

    m_playState = PlayState::Stopped;
    const int rows = m_model->size();
    if (rows == 0) {
        if (musicFollowsAnnouncements())
            emit PauseMusic();
        return;
    }

    const int finishedRow = m_model->rowOfSpeech(index);
    int next = finishedRow < 0 ? -1 : (finishedRow + 1) % rows;
    if (next < 0) {
        // The row was deleted or the table reloaded: read the current row.
        next = currentRow() >= 0 ? currentRow() : 0;
    }

    if (readOn(next, rows, "PriceMode::ActionFinished"))
        return;
    // Nothing left to read: playback has stopped, so the music that follows
    // the announcements stops too.
    if (musicFollowsAnnouncements())
        emit PauseMusic();
}

bool PriceReader::readOn(int first, int count, const char *caller)
{
    const int rows = m_model->size();
    for (int i = 0; i < count && rows > 0; ++i) {
        const int row = (first + i) % rows;
        moveTo(row);
        if (m_model->isValidRow(row) && !m_model->at(row).checked) {
            qDebug("row %d is not selected", row);
            continue;
        }
        if (play()) {
            PRICE_LOG_IN(LogDebug, caller, "try next row = %d", row);
            return true;
        }
        PRICE_LOG_IN(LogWarning, caller, "play failed, row = %d", row);
        PRICE_LOG_IN(LogDebug, caller, "try next row = %d", (row + 1) % rows);
    }
    return false;
}

bool PriceReader::startReading()
{
    if (play())
        return true;
    // The row reading starts on cannot be read (a text row never filled in,
    // a goods row without a price): pass over it as the loop does, rather
    // than leave the list silent.
    const int rows = m_model->size();
    const int row = currentRow();
    if (rows == 0 || row < 0)
        return false;
    return readOn(row + 1, rows - 1, "PriceMode::StartReading");
}

void PriceReader::startTimerModeControl()
{
    m_timerControl = true;
    // A new price task wants the list read on, even if the previous task's
    // stop is still waiting for its last sentence.
    m_needBreak = false;
    startReading();
}

void PriceReader::stopTimerModeControl()
{
    qDebug("PriceMode::StopTimerModeControl");
    m_timerControl = false;
    if (m_ready) {
        qDebug("PriceMode ready to pause");
        // Nothing of price mode is out: stop without raising the stop request,
        // which would only cut whatever timer mode queues next.
        if (musicFollowsAnnouncements())
            emit PauseMusic();
        stopPlayback(false);
    } else {
        qDebug("PriceMode ready to break");
        m_needBreak = true;
    }
}

QString PriceReader::rowReading(int row)
{
    if (!m_model->isValidRow(row))
        return {};
    emit aboutToRead(row);
    const PriceRecord &record = m_model->at(row);
    const QString sentence =
        record.isText ? record.text.trimmed() : PriceSentence::goods(record.name, record.price, record.unit);
    if (sentence.isEmpty() || PriceSentence::item(sentence).type != PriceSentence::Speak)
        return {};
    return sentence;
}

void PriceReader::loadFile(const QString &path)
{
    PRICE_LOG(LoadFile, LogInfo, "load price mode from file(%s)", sys(path).constData());
    m_model->setRecords({});

    const PriceFile::Content content = PriceFile::read(path);
    switch (content.status) {
    case PriceFile::Status::OpenFailed: {
        // A first start has no list yet and takes the default rows.
        PRICE_LOG(LoadFile, QFileInfo::exists(path) ? LogError : LogInfo, "open file failed, filename is %s",
                  sys(path).constData());
        m_model->setRecords(PriceFile::defaultRecords());
        m_model->scheduleSave();
        return;
    }
    case PriceFile::Status::ParseFailed: {
        PRICE_LOG(LoadFile, LogError, "%s", "parse price.xml file failed");
        // The next save writes the empty list over the file: keep the
        // operator's damaged list where it can still be repaired by hand.
        const QString copy = XmlFile::preserveDamaged(path);
        if (!copy.isEmpty())
            PRICE_LOG(LoadFile, LogWarning, "kept the unreadable file as %s", sys(copy).constData());
        return;
    }
    case PriceFile::Status::NoRoot:
        PRICE_LOG(LoadFile, LogDebug, "%s", "no records");
        return;
    case PriceFile::Status::Ok:
        break;
    }

    if (content.recycleOn)
        setLoop(true);
    // One reset for the whole list: a view lays out once, not per row.
    m_model->setRecords(content.records);
    // Goods rows as loaded are written back a second later (prices are
    // stored normalised), as they always were.
    for (const PriceRecord &r : content.records) {
        if (!r.isText) {
            m_model->scheduleSave();
            break;
        }
    }
}

bool PriceReader::saveFile(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        PRICE_LOG(SaveFile, LogError, "create dir(%s) failed", sys(dir).constData());
        return false;
    }
    QList<PriceRecord> records;
    for (int row = 0; row < m_model->size(); ++row) {
        const PriceRecord &record = m_model->at(row);
        // A goods row whose name was never typed is not a row yet.
        if (!record.isText && record.name.isNull())
            continue;
        records << record;
    }
    QString error;
    const bool saved = XmlFile::writeAtomic(path, PriceFile::serialize(records, m_loop), &error);
    if (!saved)
        PRICE_LOG(SaveFile, LogError, "write config file(%s) failed: %s", sys(path).constData(),
                  sys(error).constData());
    return saved;
}
