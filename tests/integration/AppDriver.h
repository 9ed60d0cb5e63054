#pragma once

#include <QList>
#include <QString>

#include <functional>

class Ostrevan;
class PriceMode;
class QWidget;
class Settings;
class SimplePlay;
class TimerMode;

// Drives the real main window the way an operator would: through its tabs'
// widgets, looked up by their object names.
namespace AppDriver {

SimplePlay *textTab(Ostrevan &w);
PriceMode *priceTab(Ostrevan &w);
TimerMode *timerTab(Ostrevan &w);
Settings *settingsTab(Ostrevan &w);

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
bool waitFor(const std::function<bool()> &done, int ms = 20000);

// Types `text` into the text tab's entry line and presses Enter, then waits
// until the tab has its finish report back.
bool speak(Ostrevan &w, const QString &text);

// The texts of the price table's name column, top down.
QStringList priceNames(Ostrevan &w);
// The texts of the text tab's list, top down.
QStringList textRows(Ostrevan &w);

// Presses the button of `parent` whose object name is `name`.
void click(QWidget *parent, const char *name);

// Writes `bytes` to `path`, replacing it.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The notice windows (MyMessageBox) open right now as "title|text", closed as
// they are read.
QStringList takeNotices();

} // namespace AppDriver
