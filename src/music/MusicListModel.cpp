#include "music/MusicListModel.h"

int MusicListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tracks.size());
}

QVariant MusicListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Track &track = m_tracks.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return track.path;
    case Qt::ToolTipRole:
        return track.path + QStringLiteral("\n") + track.loudness;
    case LoudnessRole:
        return track.loudness;
    default:
        return {};
    }
}

Qt::ItemFlags MusicListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void MusicListModel::setTracks(const QList<Track> &tracks)
{
    beginResetModel();
    m_tracks = tracks;
    endResetModel();
}

void MusicListModel::appendTrack(const Track &track)
{
    const int row = int(m_tracks.size());
    beginInsertRows({}, row, row);
    m_tracks.append(track);
    endInsertRows();
}

bool MusicListModel::removeTrack(int row)
{
    if (row < 0 || row >= m_tracks.size())
        return false;
    beginRemoveRows({}, row, row);
    m_tracks.removeAt(row);
    endRemoveRows();
    return true;
}

bool MusicListModel::moveTrack(int row, int step)
{
    const int to = row + step;
    if ((step != -1 && step != 1) || row < 0 || row >= m_tracks.size() || to < 0 || to >= m_tracks.size())
        return false;
    // Qt counts the destination before the move: one further down when moving down.
    if (!beginMoveRows({}, row, row, {}, step > 0 ? to + 1 : to))
        return false;
    m_tracks.move(row, to);
    endMoveRows();
    return true;
}

QStringList MusicListModel::paths() const
{
    QStringList out;
    out.reserve(m_tracks.size());
    for (const Track &track : m_tracks)
        out << track.path;
    return out;
}
