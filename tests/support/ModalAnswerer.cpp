#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer->start(10);
}

void ModalAnswerer::answer(const QString &buttonText)
{
    handle([buttonText](QWidget *w) {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            QString t = b->text();
            t.remove('&');
            QString wanted = buttonText;
            wanted.remove('&');
            if (t == wanted) {
                b->click();
                return;
            }
        }
        qWarning("ModalAnswerer: no button '%s', closing the box", qPrintable(buttonText));
        w->close();
    });
}

void ModalAnswerer::handle(std::function<void(QWidget *)> action)
{
    m_queue.append(std::move(action));
}

void ModalAnswerer::poll()
{
    if (m_queue.isEmpty())
        return;
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w == m_lastHandled.data())
        return;
    m_lastHandled = w;
    titles << w->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(w))
        texts << box->text();
    else if (auto *label = w->findChild<QLabel *>())
        texts << label->text();
    else
        texts << QString();
    auto action = m_queue.takeFirst();
    action(w);
}
