#include "widgets/SelectWaitTimeDialog.h"

#include "ui_SelectWaitTimeDialog.h"

#include <QIntValidator>

namespace {
// QIntValidator lets "1001" through as unfinished input when the range's top
// has as many digits; a pause longer than 1000 units must not be typed at all.
class WaitTimeValidator : public QIntValidator
{
public:
    WaitTimeValidator(int bottom, int top, QObject *parent) : QIntValidator(bottom, top, parent) {}

    State validate(QString &input, int &pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        if (state != Intermediate || input.trimmed().isEmpty())
            return state;
        bool ok = false;
        const qlonglong n = input.toLongLong(&ok);
        return ok && (n > top() || n < bottom()) ? Invalid : state;
    }
};
} // namespace

SelectWaitTimeDialog::SelectWaitTimeDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::SelectWaitTimeDialog)
{
    ui->setupUi(this);
    ui->lineEdit->setValidator(new WaitTimeValidator(0, 1000, ui->lineEdit));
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
