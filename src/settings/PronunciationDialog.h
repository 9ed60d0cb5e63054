#pragma once

#include <QDialog>

class QTableWidget;

// 读音表: the words whose reading the operator fixes, as a table of word and
// toned pinyin (乐购 le4 gou4). 保存 writes the list through PronunciationStore.
class PronunciationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PronunciationDialog(QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

public slots:
    void AddRow();
    void DelRow();
    // Checks every row, saves, and closes the dialog when the list was saved.
    void SaveList();

private:
    QTableWidget *m_table;
};
