#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Answers modal boxes that code under test opens with exec(): a test queues the
// button text to press (e.g. "是", "否", "确定") before triggering the action;
// each queued answer waits for the next modal widget, records its window title
// and text, and presses the button.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswerer(QObject *parent = nullptr);

    // Presses the button whose text is `buttonText` on the next modal widget.
    void answer(const QString &buttonText);
    // Runs `action` on the next modal widget instead (fill fields, then accept).
    void handle(std::function<void(QWidget *)> action);

    int pending() const { return m_queue.size(); }
    // Titles and texts of the boxes answered so far, in order.
    QStringList titles;
    QStringList texts;

private:
    void poll();
    QList<std::function<void(QWidget *)>> m_queue;
    QPointer<QWidget> m_lastHandled;
};
