#pragma once

#include <QDialog>

class PronunciationModel;
class QTableView;
class ReadingPreview;

// 读音表: the words whose reading the operator fixes, as a table of word and
// toned pinyin (乐购 le4 gou4). 保存 writes the list through PronunciationStore;
// 试听 speaks the current row's reading with the local voice.
class PronunciationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PronunciationDialog(QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }

public slots:
    void AddRow();
    void DelRow();
    // Checks every row, saves, and closes the dialog when the list was saved.
    void SaveList();
    // Speaks the current row's reading as typed, refusing it as 保存 would.
    void Listen();

private:
    // The row's problem as the warning names it; empty when the row is fine.
    QString rowProblem(int row) const;

    QTableView *m_table;
    PronunciationModel *m_rows;
    ReadingPreview *m_preview;
};
