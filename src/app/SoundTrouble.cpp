#include "app/SoundTrouble.h"

#include "audio/SoundOutputWatch.h"
#include "core/TroubleBoard.h"
#include "log/Log.h"

SoundTrouble::SoundTrouble(TroubleBoard &board, QObject *parent)
    : QObject(parent), m_board(board), m_watch(new SoundOutputWatch(this))
{
    // The watch reports from its own thread; the board is told on its own.
    connect(m_watch, &SoundOutputWatch::lost, this, [this](const QString &why) {
        WLOG(LogWarning, "no sound can be heard: %s", qUtf8Printable(why));
        m_board.raise(TroubleBoard::Cause::SoundOutput, QStringLiteral("声音输出中断"));
        emit soundChanged(false);
    });
    connect(m_watch, &SoundOutputWatch::back, this, [this] {
        m_board.clear(TroubleBoard::Cause::SoundOutput);
        emit soundChanged(true);
    });
}

SoundTrouble::~SoundTrouble() = default;

void SoundTrouble::start()
{
    m_watch->start();
}
