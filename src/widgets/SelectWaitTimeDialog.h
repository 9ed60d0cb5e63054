#pragma once

#include <QDialog>

namespace Ui {
class SelectWaitTimeDialog;
}

// Chooses the length of a pause row: 0..1000 seconds or minutes.
class SelectWaitTimeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelectWaitTimeDialog(QWidget *parent = nullptr);
    ~SelectWaitTimeDialog() override;

    // The typed number; 0 when empty or not a number.
    int GetWaitTime() const;
    // "秒" or "分".
    QString GetUnit() const;

public slots:
    void SelectOK();
    void SelectCancel();

private:
    Ui::SelectWaitTimeDialog *ui;
};
