#include "widgets/GetEditString.h"

#include "ui_GetEditString.h"

GetEditString::GetEditString(const QString &text, QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogGetEditString)
{
    ui->setupUi(this);
    ui->textEdit->setPlainText(text);
}

GetEditString::~GetEditString()
{
    delete ui;
}

QString GetEditString::GetText() const
{
    return ui->textEdit->toPlainText().trimmed();
}
