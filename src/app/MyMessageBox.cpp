/*
 * A fixed-size, application-modal window with a text and one button that closes it; it deletes
 * itself on close, so it must be created with new and never on the stack.
 */
#include "app/MyMessageBox.h"

#include "ui_MyMessageBox.h"

MyMessageBox::MyMessageBox(const QString &title, const QString &text)
    : QWidget(nullptr), ui(new Ui::MyMessageBoxClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(title);
    setFixedSize(360, 250);
    ui->label->setText(text);
    connect(ui->pushButton, &QPushButton::clicked, this, &MyMessageBox::Done);
}

MyMessageBox::~MyMessageBox()
{
    delete ui;
}

void MyMessageBox::Done()
{
    close();
}
