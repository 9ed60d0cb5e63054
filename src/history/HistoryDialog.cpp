#include "history/HistoryDialog.h"

#include "history/HistoryTableModel.h"
#include "history/PlayHistory.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QStringList kTabs{QStringLiteral("文字"), QStringLiteral("报价"), QStringLiteral("定时"),
                        QStringLiteral("插播")};
}

HistoryDialog::HistoryDialog(const QString &folder, const QDate &day, QWidget *parent)
    : QDialog(parent), m_folder(folder)
{
    setWindowTitle(QStringLiteral("播放记录"));
    resize(900, 560);

    m_date = new QDateEdit(day, this);
    m_date->setObjectName(QStringLiteral("dateEdit_day"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));

    m_records = new HistoryTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableWidget_history"));
    m_table->setModel(m_records);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    // The short columns take what they need; the text and the reason share
    // the rest, so the reason is on screen however long the texts are.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::TextColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::ReasonColumn, QHeaderView::Stretch);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);

    m_failuresOnly = new QCheckBox(QStringLiteral("只看失败"), this);
    m_failuresOnly->setObjectName(QStringLiteral("checkBox_failuresOnly"));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("label_summary"));

    auto *refreshButton = new QPushButton(QStringLiteral("刷新"), this);
    refreshButton->setObjectName(QStringLiteral("pushButton_refresh"));
    auto *folderButton = new QPushButton(QStringLiteral("打开文件夹"), this);
    folderButton->setObjectName(QStringLiteral("pushButton_openFolder"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("pushButton_close"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期"), this));
    top->addWidget(m_date);
    top->addSpacing(12);
    top->addWidget(m_failuresOnly);
    top->addStretch();
    top->addWidget(refreshButton);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_summary, 1);
    bottom->addWidget(folderButton);
    bottom->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    connect(m_date, &QDateEdit::dateChanged, this, &HistoryDialog::showDay);
    connect(refreshButton, &QPushButton::clicked, this, &HistoryDialog::refresh);
    connect(m_failuresOnly, &QCheckBox::toggled, this, &HistoryDialog::refresh);
    connect(folderButton, &QPushButton::clicked, this, &HistoryDialog::openFolder);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    showDay(day);
}

QDate HistoryDialog::day() const
{
    return m_date->date();
}

void HistoryDialog::refresh()
{
    showDay(m_date->date());
}

void HistoryDialog::showDay(const QDate &day)
{
    int damaged = 0;
    const QList<PlayRecord> records = PlayHistory::readDay(m_folder, day, &damaged);
    m_records->setRecords(records, m_failuresOnly->isChecked());
    QMap<QString, int> perTab;
    int failed = 0;
    int standIns = 0;
    for (const PlayRecord &r : records) {
        ++perTab[r.tab];
        if (r.result == PlayRecord::Result::Failed)
            ++failed;
        if (r.result == PlayRecord::Result::StandIn)
            ++standIns;
    }

    QStringList parts;
    for (const QString &tab : kTabs)
        parts << QStringLiteral("%1 %2 条").arg(tab).arg(perTab.value(tab));
    QString summary = QStringLiteral("共 %1 条：").arg(records.size()) + parts.join(QStringLiteral("，"));
    summary += QStringLiteral("；失败 %1 条").arg(failed);
    if (standIns > 0)
        summary += QStringLiteral("；本机代播 %1 条").arg(standIns);
    if (damaged > 0)
        summary += QStringLiteral("；%1 行无法读取").arg(damaged);
    m_summary->setText(summary);
}

void HistoryDialog::openFolder()
{
    QDir().mkpath(m_folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}
