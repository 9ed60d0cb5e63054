#pragma once

#include "music/MusicListModel.h"

#include <QDialog>

class LoudnessStore;

namespace Ui {
class MusicManager;
}

// The background music dialog: the music list and the music options. It edits
// its own widgets and copies them into the settings only when the operator
// saves; the caller then writes settings.xml. Closing it any other way changes
// nothing.
class MusicManager : public QDialog
{
    Q_OBJECT

public:
    explicit MusicManager(QWidget *parent);
    ~MusicManager() override;

    // Whether the music player can play the file at `path`: its format is
    // known and it gives audio.
    static bool isPlayable(const QString &path);

public slots:
    void AddMusic();
    void DelMusic();
    void MusicUp();
    void MusicDown();
    void SaveConfig();

private slots:
    void showVolumeWords(int musicVol);

private:
    // The row for `path`, with what is known of its loudness or why it cannot be played.
    MusicListModel::Track track(const QString &path) const;
    void setCurrentRow(int row);

    Ui::MusicManager *ui;
    LoudnessStore *m_loudness;
    MusicListModel *m_tracks;
};
