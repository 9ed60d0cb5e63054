#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLabel;
class HistoryTableModel;
class QTableView;

// 播放记录: what was announced on a chosen day (today when it opens), with
// failures in red, stand-ins in orange and the counts per tab, read from the
// day's history file; 只看失败 leaves the failures alone. Long texts and
// reasons are cut short with "…" and shown whole in their tool tips.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryDialog(const QString &folder, const QDate &day, QWidget *parent = nullptr);

    QDate day() const;

public slots:
    void showDay(const QDate &day);
    void refresh();
    void openFolder();

private:
    QString m_folder;
    QDateEdit *m_date;
    QCheckBox *m_failuresOnly;
    QTableView *m_table;
    HistoryTableModel *m_records;
    QLabel *m_summary;
};
