#include "music/MusicManager.h"

#include "core/AppSettings.h"
#include "log/Log.h"
#include "music/LoudnessStore.h"
#include "music/MusicDecoder.h"
#include "music/MusicLevel.h"
#include "music/MusicListDelegate.h"
#include "music/MusicListModel.h"

#include "ui_MusicManager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>
#include <vector>

MusicManager::MusicManager(QWidget *parent)
    : QDialog(parent), ui(new Ui::MusicManager), m_loudness(new LoudnessStore(LoudnessStore::defaultPath())),
      m_tracks(new MusicListModel(this))
{
    ui->setupUi(this);
    ui->listWidget->setModel(m_tracks);
    ui->listWidget->setItemDelegate(new MusicListDelegate(ui->listWidget));
    connect(ui->horizontalSlider, &QSlider::valueChanged, this, &MusicManager::showVolumeWords);
    connect(ui->checkBox_small, &QCheckBox::toggled, ui->comboBox_duck, &QWidget::setEnabled);
    for (const auto &[db, words] : MusicLevel::duckChoices())
        ui->comboBox_duck->addItem(words, db);
    connect(ui->pushButton_add, &QPushButton::clicked, this, &MusicManager::AddMusic);
    connect(ui->pushButton_del, &QPushButton::clicked, this, &MusicManager::DelMusic);
    connect(ui->pushButton_up, &QPushButton::clicked, this, &MusicManager::MusicUp);
    connect(ui->pushButton_down, &QPushButton::clicked, this, &MusicManager::MusicDown);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &MusicManager::SaveConfig);
    connect(ui->horizontalSlider, &QSlider::valueChanged, ui->label_volumeValue,
            qOverload<int>(&QLabel::setNum));

    const AppSettings &settings = AppSettings::instance();
    ui->comboBox_playType->setCurrentIndex(settings.musicPlayType);
    ui->comboBox_startType->setCurrentIndex(settings.musicStartType);
    ui->checkBox_small->setChecked(settings.musicLoweredWhileSpeaking());
    ui->horizontalSlider->setValue(settings.musicVol);
    ui->label_volumeValue->setNum(ui->horizontalSlider->value());
    showVolumeWords(ui->horizontalSlider->value());
    ui->comboBox_level->setCurrentIndex(settings.musicEvenLoudness.load() != 0 ? 0 : 1);
    // A depth written into settings.xml by hand is shown as it is.
    const int duck = settings.musicDuckDb;
    if (ui->comboBox_duck->findData(duck) < 0)
        ui->comboBox_duck->addItem(MusicLevel::describeDuck(duck), duck);
    ui->comboBox_duck->setCurrentIndex(ui->comboBox_duck->findData(duck));
    ui->comboBox_duck->setEnabled(ui->checkBox_small->isChecked());
    QList<MusicListModel::Track> tracks;
    for (const QString &path : settings.musicList)
        tracks.append(track(path));
    m_tracks->setTracks(tracks);
}

MusicManager::~MusicManager()
{
    delete ui;
    delete m_loudness;
}

MusicListModel::Track MusicManager::track(const QString &path) const
{
    const std::optional<MusicLevel::Measured> measured = m_loudness->lookup(path);
    QString words;
    if (!measured && !QFileInfo::exists(path))
        words = QStringLiteral("找不到文件");
    else if (!measured && !isPlayable(path))
        words = QStringLiteral("无法播放");
    else
        words = MusicLevel::describeTrack(measured, AppSettings::instance().musicEvenLoudness.load() != 0);
    return {path, words};
}

bool MusicManager::isPlayable(const QString &path)
{
    // A file the decoder takes and gets audio from; a measured track has
    // been decoded to its end already.
    MusicDecoder decoder;
    if (!decoder.open(path))
        return false;
    std::vector<float> frames(2 * 4096);
    return decoder.readStereo(frames.data(), 4096) > 0;
}

void MusicManager::showVolumeWords(int musicVol)
{
    ui->label_volumeWords->setText(MusicLevel::describeVolume(musicVol));
}

void MusicManager::AddMusic()
{
    // Without a music folder the chooser would open its parent with "Music"
    // typed in as a file name; the home folder is the better start then.
    QString start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("选择背景音乐"), start,
                                                            QStringLiteral("背景音乐 (*.mp3)"));
    for (const QString &file : files)
        m_tracks->appendTrack(track(file));
    if (m_tracks->rowCount() > 0)
        setCurrentRow(0);
}

void MusicManager::DelMusic()
{
    m_tracks->removeTrack(ui->listWidget->currentIndex().row());
}

void MusicManager::MusicUp()
{
    const int row = ui->listWidget->currentIndex().row();
    if (m_tracks->moveTrack(row, -1))
        setCurrentRow(row - 1);
}

void MusicManager::MusicDown()
{
    const int row = ui->listWidget->currentIndex().row();
    if (m_tracks->moveTrack(row, +1))
        setCurrentRow(row + 1);
}

void MusicManager::setCurrentRow(int row)
{
    ui->listWidget->setCurrentIndex(m_tracks->index(row, 0));
}

void MusicManager::SaveConfig()
{
    AppSettings &settings = AppSettings::instance();
    settings.setMusicVolume(ui->horizontalSlider->value());
    AppSettings::MusicPlay play;
    // A value from a hand-edited settings.xml that no item shows leaves the
    // lists without a current item; keep it rather than store -1.
    play.order = ui->comboBox_playType->currentIndex() >= 0 ? ui->comboBox_playType->currentIndex()
                                                            : settings.musicPlayType.load();
    play.start = ui->comboBox_startType->currentIndex() >= 0 ? ui->comboBox_startType->currentIndex()
                                                             : settings.musicStartType.load();
    play.lowerWhileSpeaking = ui->checkBox_small->isChecked();
    play.duckDb = ui->comboBox_duck->currentData().toInt();
    play.evenLoudness = ui->comboBox_level->currentIndex() != 1;
    settings.setMusicPlay(play);
    const QStringList list = m_tracks->paths();
    settings.setMusicList(list);
    WLOG(LogInfo,
         "music settings changed: %lld tracks, volume %d, play type %d, start type %d, duck %d dB, "
         "even loudness %d",
         static_cast<long long>(list.size()), settings.musicVol.load(), settings.musicPlayType.load(),
         settings.musicStartType.load(), settings.musicDuckDb.load(), settings.musicEvenLoudness.load());
    accept();
}
