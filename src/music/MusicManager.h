#pragma once

#include <QDialog>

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

public slots:
    void AddMusic();
    void DelMusic();
    void MusicUp();
    void MusicDown();
    void SaveConfig();

private:
    Ui::MusicManager *ui;
};
