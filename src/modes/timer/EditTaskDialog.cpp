#include "modes/timer/EditTaskDialog.h"

#include "core/AnnouncementLength.h"

#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskEditRules.h"
#include "modes/timer/TaskPresets.h"

#include "ui_EditTaskDialog.h"

#include <QFontInfo>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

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
    connect(ui->radioButton_playPrice, &QRadioButton::toggled, this, &EditTaskDialog::ContentChanged);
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
    // The field sits in the blanks of the label. The label was laid out for
    // fonts whose blanks are half as wide as a Chinese character; in most
    // Latin fonts they are much narrower and a four-digit number would not
    // fit, so label and field then take such a font where one is installed.
    constexpr int kRoom = 2;
    const auto fieldWidth = [edit](const QFont &font) {
        QStyleOptionFrame frame;
        frame.initFrom(edit);
        const int frameWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
        const QMargins margins = edit->textMargins();
        // 2 px of the line edit's own inner margin on each side, and 1 for the cursor.
        return QFontMetrics(font).horizontalAdvance(QStringLiteral("0000")) + 2 * frameWidth +
               margins.left() + margins.right() + 2 * 2 + 1;
    };
    const auto gapWidth = [&gap](const QFont &font) { return QFontMetrics(font).horizontalAdvance(gap); };

    if (gapWidth(radio->font()) < fieldWidth(edit->font()) + 2 * kRoom) {
        const QString halfWidthFamily = QStringLiteral("Noto Sans Mono CJK SC");
        QFont label = radio->font();
        label.setFamilies({halfWidthFamily});
        if (QFontInfo(label).family() == halfWidthFamily && gapWidth(label) > gapWidth(radio->font())) {
            radio->setFont(label);
            QFont field = edit->font();
            field.setFamilies({halfWidthFamily});
            edit->setFont(field);
            // The unit after the blanks must stay inside the button.
            const int room = radio->parentWidget()->width() - radio->x();
            if (radio->sizeHint().width() > radio->width())
                radio->resize(std::min(radio->sizeHint().width(), room), radio->height());
        }
    }

    QStyleOptionButton option;
    option.initFrom(radio);
    const int indicator = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                          radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
    const QFontMetrics metrics(radio->font());
    const int gapStart = radio->x() + indicator + metrics.horizontalAdvance(before);
    const int blanks = gapWidth(radio->font());
    const int width = std::max(std::min(fieldWidth(edit->font()), blanks - 2 * kRoom), 28);
    edit->setGeometry(gapStart + (blanks - width) / 2, radio->y(), width, radio->height());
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

void EditTaskDialog::ContentChanged(bool)
{
    const bool price = ui->radioButton_playPrice->isChecked();
    if (price && ui->radioButton_lastTaskExecTimes->isChecked())
        ui->radioButton_endTime->setChecked(true);
    ui->radioButton_lastTaskExecTimes->setVisible(!price);
    ui->lineEdit_lastTaskExecTimes->setVisible(!price);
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
    TimerTask task;
    task.isStartTime = GetStartCondition(task.startTime, task.timeAfterLastTask);
    task.isEndTime = GetEndCondition(task.endTime, task.execTimes);
    task.isPriceReport = !GetTitle(task.title);
    task.content = GetText();
    QString message = TaskEditRules::message(TaskEditRules::check(task));
    if (message.isEmpty() && !task.isPriceReport && !AnnouncementLength::fits(task.content))
        message = AnnouncementLength::tooLongNotice(task.content.size());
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
