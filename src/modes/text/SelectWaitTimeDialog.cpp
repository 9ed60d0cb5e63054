#include "modes/text/SelectWaitTimeDialog.h"

#include "ui_SelectWaitTimeDialog.h"

#include <QIntValidator>

SelectWaitTimeDialog::SelectWaitTimeDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::SelectWaitTimeDialog)
{
    ui->setupUi(this);
    ui->lineEdit->setValidator(new QIntValidator(0, 1000, ui->lineEdit));
    ui->comboBox->setCurrentIndex(0);
    connect(ui->okButton, &QPushButton::clicked, this, &SelectWaitTimeDialog::SelectOK);
    connect(ui->cancelButton, &QPushButton::clicked, this, &SelectWaitTimeDialog::SelectCancel);
}

SelectWaitTimeDialog::~SelectWaitTimeDialog()
{
    delete ui;
}

int SelectWaitTimeDialog::GetWaitTime() const
{
    bool ok = false;
    const int n = ui->lineEdit->text().toInt(&ok, 10);
    return ok ? n : 0;
}

QString SelectWaitTimeDialog::GetUnit() const
{
    return ui->comboBox->currentText();
}

void SelectWaitTimeDialog::SelectOK()
{
    accept();
}

void SelectWaitTimeDialog::SelectCancel()
{
    reject();
}
