#include "widgets/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
void notice(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool choice(QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButton yes, QMessageBox::StandardButton no)
{
    QMessageBox box(icon, title, text, yes | no);
    box.button(yes)->setText(QStringLiteral("是"));
    box.button(no)->setText(QStringLiteral("否"));
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    return box.exec() == yes;
}
} // namespace

namespace MessageBoxes {

void information(const QString &title, const QString &text)
{
    notice(QMessageBox::Information, title, text);
}

void critical(const QString &title, const QString &text)
{
    notice(QMessageBox::Critical, title, text);
}

void warning(const QString &title, const QString &text)
{
    notice(QMessageBox::Warning, title, text);
}

bool confirm(const QString &title, const QString &text)
{
    return choice(QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Cancel);
}

bool ask(const QString &title, const QString &text)
{
    return choice(QMessageBox::Question, title, text, QMessageBox::Yes, QMessageBox::No);
}

} // namespace MessageBoxes
