#include "settings/PronunciationDialog.h"

#include "settings/PronunciationModel.h"
#include "settings/PronunciationStore.h"
#include "speech/ReadingPreview.h"
#include "widgets/MessageBoxes.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

PronunciationDialog::PronunciationDialog(QWidget *parent)
    : QDialog(parent), m_table(new QTableView(this)), m_rows(new PronunciationModel(this)),
      m_preview(new ReadingPreview(this))
{
    setWindowTitle(QStringLiteral("读音表"));
    resize(460, 420);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("本机语音按此表读出词语，优先于其他规则。读音写拼音加声调数字，"
                                           "音节之间用空格隔开，例如：乐购 le4 gou4，轻声写 5，ü 写 v。"),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setModel(m_rows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);

    auto *rowButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("pushButton_add"));
    auto *del = new QPushButton(QStringLiteral("删除"), this);
    del->setObjectName(QStringLiteral("pushButton_del"));
    auto *listen = new QPushButton(QStringLiteral("试听"), this);
    listen->setObjectName(QStringLiteral("pushButton_listen"));
    rowButtons->addWidget(add);
    rowButtons->addWidget(del);
    rowButtons->addStretch();
    rowButtons->addWidget(listen);
    layout->addLayout(rowButtons);

    auto *buttons = new QDialogButtonBox(this);
    auto *save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("pushButton_save"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &PronunciationDialog::AddRow);
    connect(del, &QPushButton::clicked, this, &PronunciationDialog::DelRow);
    connect(listen, &QPushButton::clicked, this, &PronunciationDialog::Listen);
    connect(buttons, &QDialogButtonBox::accepted, this, &PronunciationDialog::SaveList);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_rows->setEntries(PronunciationStore::load().entries());
}

void PronunciationDialog::AddRow()
{
    const QModelIndex word = m_rows->index(m_rows->appendRow(), PronunciationModel::WordColumn);
    m_table->setCurrentIndex(word);
    m_table->edit(word);
}

void PronunciationDialog::DelRow()
{
    m_rows->removeEntry(m_table->currentIndex().row());
}

QString PronunciationDialog::rowProblem(int row) const
{
    const QString problem = PronunciationList::problem(m_rows->word(row), m_rows->reading(row));
    if (problem.isEmpty())
        return {};
    return QStringLiteral("第%1行：%2。读音请写拼音加声调数字，音节数与字数相同，例如 le4 gou4。")
        .arg(row + 1)
        .arg(problem);
}

void PronunciationDialog::SaveList()
{
    QList<PronunciationList::Entry> entries;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const QString word = m_rows->word(row);
        const QString reading = m_rows->reading(row);
        if (word.isEmpty() && reading.isEmpty())
            continue; // an empty row is no entry
        const QString problem = rowProblem(row);
        if (!problem.isEmpty()) {
            m_table->setCurrentIndex(m_rows->index(row, word.isEmpty() ? PronunciationModel::WordColumn
                                                                       : PronunciationModel::ReadingColumn));
            MessageBoxes::warning(QStringLiteral("警告"), problem);
            return;
        }
        entries.append({word, reading});
    }
    PronunciationList list;
    list.setEntries(entries);
    QString error;
    if (!PronunciationStore::save(list, &error)) {
        MessageBoxes::critical(QStringLiteral("错误"), QStringLiteral("读音表保存失败：") + error);
        return;
    }
    accept();
}

void PronunciationDialog::Listen()
{
    const int row = m_table->currentIndex().row();
    if (row < 0) {
        MessageBoxes::warning(QStringLiteral("警告"), QStringLiteral("请先选中要试听的一行。"));
        return;
    }
    const QString problem = rowProblem(row);
    if (!problem.isEmpty()) {
        MessageBoxes::warning(QStringLiteral("警告"), problem);
        return;
    }
    if (!m_preview->speak(PronunciationList::syllables(m_rows->reading(row))))
        MessageBoxes::warning(QStringLiteral("警告"),
                              QStringLiteral("本机语音无法合成这一行的读音，详见日志。"));
}
