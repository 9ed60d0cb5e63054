// Shows the real main window on the screen it is started on, opens every tab
// and the dialogs of the settings and timer pages the way their buttons do,
// and saves what the screen shows of each window as <dir>/<name>-<tag>.png.
#include "app/Ostrevan.h"
#include "app/SteadyPaletteStyle.h"
#include "app/WindowLayout.h"
#include "common/AppPaths.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <functional>

namespace {

void settle(int ms = 400)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the screen shows inside the window's frame, read back from the screen.
bool shoot(QWidget *window, const QString &path)
{
    QScreen *screen = window->screen();
    const QRect frame = window->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "saved" : "FAILED", qPrintable(path), frame.width(), frame.height());
    return ok;
}

// Runs `open` (a button's click, a menu entry) and saves the modal dialog it
// opens, then closes it.
bool shootDialog(const std::function<void()> &open, const QString &path)
{
    bool ok = false;
    QTimer::singleShot(800, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            std::printf("FAILED %s: no dialog\n", qPrintable(path));
            return;
        }
        ok = shoot(dialog, path);
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
    });
    open();
    settle(200);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ostrevan-screenshots DIR TAG\n");
        return 2;
    }
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrevan);
    SteadyPaletteStyle::installOnApplication();
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(dir);
    // A fresh installation: the stock lists, nothing of the operator's touched.
    QTemporaryDir home;
    AppPaths::setProgramDir(home.filePath(QStringLiteral("bin")));
    AppPaths::setDataDir(home.filePath(QStringLiteral("data")));
    AppPaths::setCacheDir(home.filePath(QStringLiteral("cache")));
    QDir().mkpath(home.filePath(QStringLiteral("bin")));
    // The data files an installation ships beside its program (the public
    // holidays), as the build tree holds them.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
    QDir().mkpath(home.filePath(QStringLiteral("share/ostrevan")));
    for (const QString &name : QDir(shipped + QStringLiteral("/ostrevan")).entryList(QDir::Files))
        QFile::copy(shipped + QStringLiteral("/ostrevan/") + name,
                    home.filePath(QStringLiteral("share/ostrevan/")) + name);

    Ostrevan window;
    const QRect available = window.screen()->availableGeometry();
    window.setGeometry(WindowLayout::placement(QRect(QPoint(0, 0), available.size()), window.width()));
    window.show();
    settle(1000);

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const QStringList tabNames{QStringLiteral("text-tab"), QStringLiteral("price-tab"),
                               QStringLiteral("timer-tab"), QStringLiteral("settings-tab")};
    int failures = 0;
    for (int i = 0; i < tabs->count() && i < tabNames.size(); ++i) {
        tabs->setCurrentIndex(i);
        settle();
        failures += !shoot(&window, dir + "/" + tabNames.at(i) + "-" + tag + ".png");
    }

    // The task editor, from the timetable's context menu.
    tabs->setCurrentIndex(2);
    settle(200);
    QAction *insert = nullptr;
    for (QWidget *w : tabs->widget(2)->findChildren<QWidget *>()) {
        for (QAction *a : w->actions()) {
            if (a->text() == QStringLiteral("插入定时任务"))
                insert = a;
        }
    }
    if (insert)
        failures += !shootDialog([insert] { insert->trigger(); }, dir + "/task-editor-" + tag + ".png");
    else
        ++failures;

    // The dialogs of the settings page, opened by their own buttons.
    const QList<std::pair<int, std::pair<const char *, const char *>>> dialogs{
        {3, {"pushButton_bgMusic", "music-manager"}}, {3, {"pushButton_showPlanManager", "plan-manager"}},
        {3, {"pushButton_calendar", "calendar"}},     {3, {"pushButton_pronunciation", "pronunciation"}},
        {3, {"pushButton_history", "history"}},
    };
    for (const auto &[tab, spec] : dialogs) {
        tabs->setCurrentIndex(tab);
        settle(200);
        auto *button = tabs->widget(tab)->findChild<QPushButton *>(QString::fromLatin1(spec.first));
        if (!button) {
            std::printf("FAILED %s: no button %s\n", spec.second, spec.first);
            ++failures;
            continue;
        }
        failures += !shootDialog([button] { button->click(); }, dir + "/" + spec.second + "-" + tag + ".png");
    }
    return failures == 0 ? 0 : 1;
}
