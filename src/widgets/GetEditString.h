#pragma once

#include <QDialog>

namespace Ui {
class DialogGetEditString;
}

// Edits the text of one row (text mode and price mode).
class GetEditString : public QDialog
{
    Q_OBJECT

public:
    explicit GetEditString(const QString &text, QWidget *parent = nullptr);
    ~GetEditString() override;

    // The editor's plain text, trimmed.
    QString GetText() const;

private:
    Ui::DialogGetEditString *ui;
};
