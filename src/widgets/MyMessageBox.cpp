#include "widgets/MyMessageBox.h"

#include "ui_MyMessageBox.h"

#include <QShortcut>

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
    // A plain widget has no default button: Enter and Escape close the notice
    // as they would a standard message box.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &MyMessageBox::Done);
    }
}

MyMessageBox::~MyMessageBox()
{
    delete ui;
}

void MyMessageBox::Done()
{
    close();
}
