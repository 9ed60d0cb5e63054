#pragma once

#include <QObject>

class SoundOutputWatch;
class TroubleBoard;

// Puts a lost sound output on the trouble board while it lasts: the sound
// server gone or left without a device shows within a second, whether
// anything plays or not, and goes off the board once sound can be heard again.
class SoundTrouble : public QObject
{
    Q_OBJECT

public:
    explicit SoundTrouble(TroubleBoard &board, QObject *parent = nullptr);
    ~SoundTrouble() override;

    void start();

signals:
    // Each report of the watch: whether sound can be heard now.
    void soundChanged(bool heard);

private:
    TroubleBoard &m_board;
    SoundOutputWatch *m_watch;
};
