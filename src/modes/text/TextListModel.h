#pragma once

#include "core/IndexCounter.h"
#include "modes/DeletedRows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

class QTimer;

// The text list as an item model: one row per text or pause row, in reading
// order. Each row carries an id (IdRole) from the mode's range of speech item
// indexes: the worker reports back with it, so a report finds its row
// wherever the row has moved. Edits through the model (a text, an insert, a
// move, a deletion and its undo) schedule the save one second later.
class TextListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole, IsPauseRole };
    static constexpr int kSaveDelayMs = 1000;

    // `base` is the first speech item index of the mode.
    explicit TextListModel(int base, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int size() const { return int(m_rows.size()); }
    bool isValidRow(int row) const { return row >= 0 && row < size(); }
    QString text(int row) const { return m_rows.at(row).text; }
    int id(int row) const { return m_rows.at(row).id; }
    QStringList texts() const;
    // The row holding `id`; -1 when it is gone.
    int rowOfId(int id) const;

    // Replaces every row at once: one reset however long the list. Forgets
    // the deletions to undo.
    void setTexts(const QStringList &texts);
    // Inserts at `row` (clamped) with a fresh id; returns where it went.
    int insertText(int row, const QString &text);
    void setText(int row, const QString &text);
    // Takes the rows out (any order) as one batch for undoDelete(); each
    // row's id is announced with rowLeaving() just before it goes, bottom up.
    void deleteRows(QList<int> rows);
    // Puts back the last batch, each row with a fresh id; the rows put back.
    QList<int> undoDelete();
    bool moveRow(int row, int step);
    // A fresh id of the mode's range, also for items that belong to no row.
    int takeId();

    QTimer *saveTimer() const { return m_saveTimer; }
    void scheduleSave() const;

signals:
    // The row with this id is about to be deleted.
    void rowLeaving(int id);

private:
    struct Row
    {
        QString text;
        int id;
        bool pause;
    };
    Row makeRow(const QString &text);

    QList<Row> m_rows;
    // The ids in use, so a fresh id is found without a walk through the list.
    QHash<int, int> m_idUse;
    IndexCounter m_ids;
    DeletedRows<QString> m_deleted;
    QTimer *m_saveTimer;
};
