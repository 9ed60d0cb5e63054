#include "modes/ModePage.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "log/Log.h"

#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {
constexpr int kSavedSignMs = 2000;
}

ModePage::ModePage(Mode mode, QWidget *parent, Qt::WindowFlags flags, SaveGate *saves)
    : QWidget(parent, flags), m_saveFailure(Modes::fileName(mode)), m_mode(mode),
      m_ownSaves(saves ? nullptr : std::make_unique<SaveGate>()), m_saves(saves ? saves : m_ownSaves.get())
{
}

QString ModePage::filePath() const
{
    return AppPaths::dataFile(Modes::fileName(m_mode));
}

void ModePage::setButtonLit(QPushButton *button, bool lit)
{
    button->setStyleSheet(QStringLiteral("background-color:#") +
                          (lit ? QStringLiteral("00FF00") : QStringLiteral("DFF7F3")));
}

bool ModePage::confirmDeleteAll()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"),
                    QStringLiteral("请确认是否要删除所有记录？"), QMessageBox::Ok | QMessageBox::Cancel,
                    this);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("是"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("否"));
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void ModePage::installListKeys(const std::function<void()> &deleteRows,
                               const std::function<void()> &undoDelete)
{
    // A window shortcut of a hidden page does not fire, so each key reaches
    // exactly the page of the current tab, wherever the focus is.
    auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, &ModePage::saveOnRequest);
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    del->setContext(Qt::WindowShortcut);
    connect(del, &QShortcut::activated, this, deleteRows);
    auto *undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), this);
    undo->setContext(Qt::WindowShortcut);
    connect(undo, &QShortcut::activated, this, undoDelete);
}

void ModePage::saveOnRequest()
{
    SaveFile();
    // A failed save has its own notice; the sign only confirms a save.
    if (m_saveFailure.failing())
        return;
    if (!m_savedSign) {
        m_savedSign = new QLabel(QStringLiteral("已保存"), this);
        m_savedSign->setObjectName(QStringLiteral("savedSign"));
        m_savedSign->setAlignment(Qt::AlignCenter);
        m_savedSign->setStyleSheet(
            QStringLiteral("background-color:#DFF7F3; color:#006B3C; border:1px solid #7FC8B8;"
                           "border-radius:4px; padding:4px 12px;"));
        m_savedSignTimer = new QTimer(this);
        m_savedSignTimer->setObjectName(QStringLiteral("savedSignTimer"));
        m_savedSignTimer->setSingleShot(true);
        connect(m_savedSignTimer, &QTimer::timeout, m_savedSign, &QWidget::hide);
    }
    m_savedSign->adjustSize();
    // Top right, over the list, where the operator's eyes are after a key.
    m_savedSign->move(width() - m_savedSign->width() - 12, 8);
    m_savedSign->raise();
    m_savedSign->show();
    m_savedSignTimer->start(kSavedSignMs);
}

void ModePage::keepDamagedFile(const QString &path)
{
    const QString copy = XmlFile::preserveDamaged(path);
    if (!copy.isEmpty())
        WLOG(LogWarning, "kept the unreadable file as %s", SystemCodec::toSystem(copy).constData());
}
