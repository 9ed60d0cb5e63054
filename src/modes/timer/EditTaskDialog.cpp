#include "modes/timer/EditTaskDialog.h"

#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskPresets.h"

#include "ui_EditTaskDialog.h"

#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

EditTaskDialog::EditTaskDialog(QWidget *parent) : QDialog(parent), ui(new Ui::EditTaskDialog)
{
    ui->setupUi(this);
    setFixedSize(400, 372);
    setWindowModality(Qt::ApplicationModal);

    for (int i = 0; i < TaskPresets::kCount; ++i)
        ui->comboBox_title->addItem(TaskPresets::title(i));
    ui->comboBox_title->setCurrentIndex(0);
    ui->textEdit->setPlainText(TaskPresets::text(0));

    connect(ui->radioButton_startTime, &QRadioButton::toggled, this, &EditTaskDialog::StartConditionChanged);
    connect(ui->radioButton_afterLastTask, &QRadioButton::toggled, this,
            &EditTaskDialog::StartConditionChanged);
    connect(ui->radioButton_endTime, &QRadioButton::toggled, this, &EditTaskDialog::EndConditionChanged);
    connect(ui->radioButton_lastTaskExecTimes, &QRadioButton::toggled, this,
            &EditTaskDialog::EndConditionChanged);
    connect(ui->timeEdit_startTime, &QTimeEdit::timeChanged, this, &EditTaskDialog::ProcessStartTimeChanged);
    connect(ui->timeEdit_endTime, &QTimeEdit::timeChanged, this, &EditTaskDialog::ProcessEndTimeChanged);
    connect(ui->comboBox_title, &QComboBox::currentIndexChanged, this, &EditTaskDialog::ShowPlayText);
    connect(ui->pushButton_yes, &QPushButton::clicked, this, &EditTaskDialog::SaveTask);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &EditTaskDialog::CancelTask);

    StartConditionChanged(true);
    EndConditionChanged(true);
}

EditTaskDialog::~EditTaskDialog()
{
    delete ui;
}

void EditTaskDialog::showEvent(QShowEvent *event)
{
    placeInGap(ui->radioButton_afterLastTask, ui->lineEdit_timeAfterLastTask,
               QStringLiteral("上个任务完成后"), QStringLiteral("       "));
    placeInGap(ui->radioButton_lastTaskExecTimes, ui->lineEdit_lastTaskExecTimes,
               QStringLiteral("当前任务执行"), QStringLiteral("        "));
    QDialog::showEvent(event);
}

void EditTaskDialog::placeInGap(QRadioButton *radio, QLineEdit *edit, const QString &before,
                                const QString &gap)
{
    // The field sits in the blanks of the label, whose width depends on the
    // font the system gives us.
    QStyleOptionButton option;
    option.initFrom(radio);
    const int indicator = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                          radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
    const QFontMetrics metrics(radio->font());
    const int x = radio->x() + indicator + metrics.horizontalAdvance(before);
    const int width = std::max(metrics.horizontalAdvance(gap), 28);
    edit->setGeometry(x, radio->y(), width, radio->height());
    edit->raise();
}

bool EditTaskDialog::GetStartCondition(QTime &time, int &seconds) const
{
    if (ui->radioButton_startTime->isChecked()) {
        time = ui->timeEdit_startTime->time();
        return true;
    }
    bool ok = false;
    const int n = ui->lineEdit_timeAfterLastTask->text().toInt(&ok, 10);
    seconds = ok ? n : 0;
    return false;
}

bool EditTaskDialog::GetEndCondition(QTime &time, int &times) const
{
    if (ui->radioButton_endTime->isChecked()) {
        time = ui->timeEdit_endTime->time();
        return true;
    }
    bool ok = false;
    const int n = ui->lineEdit_lastTaskExecTimes->text().toInt(&ok, 10);
    times = ok ? n : 0;
    return false;
}

bool EditTaskDialog::GetTitle(QString &title) const
{
    if (ui->radioButton_playText->isChecked()) {
        title = ui->comboBox_title->currentText();
        return true;
    }
    title = TaskCells::priceReportMarker();
    return false;
}

QString EditTaskDialog::GetText() const
{
    return ui->textEdit->toPlainText();
}

void EditTaskDialog::SetStartTime(QTime time)
{
    ui->radioButton_startTime->setChecked(true);
    ui->timeEdit_startTime->setTime(time);
}

void EditTaskDialog::SetTimeAfterLastTask(int seconds)
{
    ui->radioButton_afterLastTask->setChecked(true);
    ui->lineEdit_timeAfterLastTask->setText(QString::number(seconds));
}

void EditTaskDialog::SetEndTime(QTime time)
{
    ui->radioButton_endTime->setChecked(true);
    ui->timeEdit_endTime->setTime(time);
}

void EditTaskDialog::SetExecTimes(int times)
{
    ui->radioButton_lastTaskExecTimes->setChecked(true);
    ui->lineEdit_lastTaskExecTimes->setText(QString::number(times));
}

void EditTaskDialog::SetPlayPrice(bool playPrice)
{
    if (playPrice)
        ui->radioButton_playPrice->setChecked(true);
    else
        ui->radioButton_playText->setChecked(true);
}

void EditTaskDialog::SetTitle(const QString &title)
{
    ui->comboBox_title->setEditText(title);
}

void EditTaskDialog::SetText(const QString &text)
{
    ui->textEdit->setPlainText(text);
}

void EditTaskDialog::DisableAfterLastTask()
{
    ui->radioButton_afterLastTask->setEnabled(false);
}

void EditTaskDialog::StartConditionChanged(bool)
{
    const bool clock = ui->radioButton_startTime->isChecked();
    ui->timeEdit_startTime->setEnabled(clock);
    ui->lineEdit_timeAfterLastTask->setEnabled(!clock);
}

void EditTaskDialog::EndConditionChanged(bool)
{
    const bool clock = ui->radioButton_endTime->isChecked();
    ui->timeEdit_endTime->setEnabled(clock);
    ui->lineEdit_lastTaskExecTimes->setEnabled(!clock);
}

void EditTaskDialog::ProcessStartTimeChanged(QTime time)
{
    if (ui->timeEdit_endTime->time() < time)
        ui->timeEdit_endTime->setTime(time);
}

void EditTaskDialog::ProcessEndTimeChanged(QTime time)
{
    if (time < ui->timeEdit_startTime->time())
        ui->timeEdit_startTime->setTime(time);
}

void EditTaskDialog::ShowPlayText(int index)
{
    if (index >= 0 && index < TaskPresets::kCount)
        ui->textEdit->setPlainText(TaskPresets::text(index));
}

void EditTaskDialog::SaveTask()
{
    QString message;
    if (ui->radioButton_playText->isChecked() &&
        (ui->comboBox_title->currentText().isEmpty() || ui->textEdit->toPlainText().isEmpty())) {
        message = QStringLiteral("请输入标题和播放内容！");
    } else if (ui->radioButton_startTime->isChecked() && ui->radioButton_endTime->isChecked() &&
               ui->timeEdit_startTime->time() > ui->timeEdit_endTime->time()) {
        message = QStringLiteral("结束时间必须晚于开始时间！");
    } else if (ui->radioButton_playPrice->isChecked() && !ui->radioButton_endTime->isChecked()) {
        message = QStringLiteral("播报价格时必须设置结束时间！");
    }
    if (!message.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), message, QMessageBox::Ok);
        return;
    }
    accept();
}

void EditTaskDialog::CancelTask()
{
    reject();
}
