#include "modes/ModePage.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "log/Log.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

ModePage::ModePage(Mode mode, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_saveFailure(Modes::fileName(mode)), m_mode(mode)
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

void ModePage::installListKeys(const std::function<void()> &deleteRows)
{
    // A window shortcut of a hidden page does not fire, so each key reaches
    // exactly the page of the current tab, wherever the focus is.
    auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, &ModePage::SaveFile);
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    del->setContext(Qt::WindowShortcut);
    connect(del, &QShortcut::activated, this, deleteRows);
}

void ModePage::keepDamagedFile(const QString &path)
{
    const QString copy = XmlFile::preserveDamaged(path);
    if (!copy.isEmpty())
        WLOG(LogWarning, "kept the unreadable file as %s", SystemCodec::toSystem(copy).constData());
}
