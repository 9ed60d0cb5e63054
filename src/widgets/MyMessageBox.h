#pragma once

#include <QWidget>

namespace Ui {
class MyMessageBoxClass;
}

// A small notice window: shown without waiting, application-modal, freed when
// closed. Callers create it with new, show it and return at once.
class MyMessageBox : public QWidget
{
    Q_OBJECT

public:
    MyMessageBox(const QString &title, const QString &text);
    ~MyMessageBox() override;

public slots:
    void Done();

private:
    Ui::MyMessageBoxClass *ui;
};
