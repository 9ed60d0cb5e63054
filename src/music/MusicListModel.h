#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The music list of the music dialog: one row per track, in playing order.
// A row's text is the path the list saves; what is known of the track's
// loudness (or why it cannot be played) is its LoudnessRole, and the tool
// tip shows both.
class MusicListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { LoudnessRole = Qt::UserRole + 1 };

    struct Track
    {
        QString path;
        QString loudness;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once.
    void setTracks(const QList<Track> &tracks);
    void appendTrack(const Track &track);
    bool removeTrack(int row);
    // Moves the row one place up (-1) or down (+1); false at an end.
    bool moveTrack(int row, int step);
    // The paths in order, as the settings keep them.
    QStringList paths() const;

private:
    QList<Track> m_tracks;
};
