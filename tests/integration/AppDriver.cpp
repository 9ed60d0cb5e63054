#include "AppDriver.h"

#include "app/Ostrevan.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "settings/Settings.h"
#include "support/ViewCells.h"
#include "widgets/MyMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace AppDriver {

namespace {
template <class T> T *tabPage(Ostrevan &w, int index)
{
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    return tabs ? qobject_cast<T *>(tabs->widget(index)) : nullptr;
}
} // namespace

SimplePlay *textTab(Ostrevan &w)
{
    return tabPage<SimplePlay>(w, 0);
}
PriceMode *priceTab(Ostrevan &w)
{
    return tabPage<PriceMode>(w, 1);
}
TimerMode *timerTab(Ostrevan &w)
{
    return tabPage<TimerMode>(w, 2);
}
Settings *settingsTab(Ostrevan &w)
{
    return tabPage<Settings>(w, 3);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

bool speak(Ostrevan &w, const QString &text)
{
    SimplePlay *tab = textTab(w);
    auto *edit = tab->findChild<QLineEdit *>(QStringLiteral("lineEdit_PlayContent"));
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    return waitFor([tab] { return tab->isReady() && tab->playState() == PlayState::Stopped; });
}

QStringList priceNames(Ostrevan &w)
{
    auto *table = priceTab(w)->findChild<QTableView *>(QStringLiteral("tableWidget"));
    QStringList names;
    for (int row = 0; row < ViewCells::rows(table); ++row)
        names << ViewCells::text(table, row, 1);
    return names;
}

QStringList textRows(Ostrevan &w)
{
    auto *list = textTab(w)->findChild<QListView *>(QStringLiteral("listWidget_Record"));
    QStringList rows;
    for (int row = 0; row < ViewCells::rows(list); ++row)
        rows << ViewCells::text(list, row);
    return rows;
}

void click(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QAbstractButton *>(QString::fromLatin1(name));
    if (!button)
        qFatal("no button %s", name);
    button->click();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList takeNotices()
{
    QStringList notices;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<MyMessageBox *>(w); box && box->isVisible()) {
            notices << box->windowTitle() + '|' + box->findChild<QLabel *>("label")->text();
            box->close();
        }
    }
    return notices;
}

} // namespace AppDriver
