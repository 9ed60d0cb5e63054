// Every data file on a full disk: the data folder and the program folder are
// small tmpfs mounts filled to the last page (or with less room left than the
// new content needs). Each write must fail as a whole: the old file stays
// byte for byte, nothing else appears beside it, the failure is logged with
// its reason and the operator is shown what happened.
#include "app/Ostrevan.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "settings/PlanMng.h"
#include "settings/PlanStore.h"
#include "settings/Settings.h"
#include "support/ModalAnswerer.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "widgets/AlarmLine.h"
#include "widgets/MyMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString kPrice = QStringLiteral("报价模式");

template <class T> T *tab(Ostrevan &w, int index)
{
    return qobject_cast<T *>(w.findChild<QTabWidget *>("tabWidget")->widget(index));
}

void click(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QAbstractButton *>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    button->click();
}

// Every file under the folders, by path, with its bytes.
QMap<QString, QByteArray> snapshot(const QStringList &dirs)
{
    QMap<QString, QByteArray> files;
    for (const QString &dir : dirs) {
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QStringLiteral("/filler.bin")))
                files.insert(path, readFile(path));
        }
    }
    return files;
}

// The notices (MyMessageBox) open now, as "title|text"; closed as they are read.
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

QByteArray timerFileWith(int tasks)
{
    QByteArray xml = "<TimerRecords>\n";
    for (int i = 0; i < tasks; ++i)
        xml += QStringLiteral(
                   "    <record title=\"任务%1\" start=\"%2:%3\" end=\"1s\">第%1条定时广播的内容</record>\n")
                   .arg(i)
                   .arg(8 + i / 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    return xml + "</TimerRecords>\n";
}
} // namespace

class FullDiskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup() { takeNotices(); }

    void everyDataFileKeepsItsOldContent_data();
    void everyDataFileKeepsItsOldContent();
};

void FullDiskTest::everyDataFileKeepsItsOldContent_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("leave");     // bytes left free on both disks
    QTest::addColumn<QString>("file");  // named in the log line
    QTest::addColumn<QString>("shown"); // start of the text the operator sees

    const QString tabSave = QStringLiteral("保存%1失败，可能是磁盘空间已满或没有文件操作权限！");
    const QList<std::tuple<const char *, const char *, QString>> rows = {
        {"text tab", "SimpleMode.xml", tabSave.arg("SimpleMode.xml")},
        {"price tab", "price.xml", tabSave.arg("price.xml")},
        {"timer tab", "timer.xml", tabSave.arg("timer.xml")},
        {"settings", "settings.xml", QStringLiteral("设置失败，可能是没有文件操作权限！")},
        {"plan", "Plan/平日.xml", QStringLiteral("保存预案失败，可能是权限不足")},
        {"plan list", "Plan.xml", QStringLiteral("保存预案列表失败，可能是磁盘空间已满或没有文件操作权限！")},
        {"backup", "price.xml", QStringLiteral("备份失败，可能是没有文件操作权限！")},
        {"restore", "price.xml", QStringLiteral("数据还原失败，可能是没有文件操作权限！")},
    };
    for (const auto &[action, file, shown] : rows) {
        QTest::addRow("%s, disk full", action) << action << 0 << file << shown;
        QTest::addRow("%s, one page left", action) << action << 4096 << file << shown;
    }
}

void FullDiskTest::everyDataFileKeepsItsOldContent()
{
    QFETCH(QString, action);
    QFETCH(int, leave);
    QFETCH(QString, file);
    QFETCH(QString, shown);

    TestLocations where;
    // The log stays on a disk with room, so what is logged can be read.
    const QString log = where.workDir() + "/ostrevan.log";
    SetLogFilePath(log);
    SmallDisk dataDisk(where.dataDir());
    SmallDisk programDisk(where.programDir());
    if (!dataDisk.mounted())
        QSKIP(qPrintable(dataDisk.whyNot()));
    QVERIFY(programDisk.mounted());

    ModalAnswerer answerer;
    std::unique_ptr<Ostrevan> w = std::make_unique<Ostrevan>();
    auto *text = tab<SimplePlay>(*w, 0);
    auto *price = tab<PriceMode>(*w, 1);
    auto *timer = tab<TimerMode>(*w, 2);
    auto *settings = tab<Settings>(*w, 3);

    // Every file gets a first version, each larger than a page, so that
    // neither the new content nor a copy fits in the room left.
    for (int i = 0; i < 300; ++i) {
        text->AddRecord(QStringLiteral("欢迎光临本店，今天全场商品八折优惠，第%1条").arg(i));
        price->AddTextRow(QStringLiteral("新鲜水果到货，欢迎选购，第%1条").arg(i));
    }
    writeFile(where.workDir() + "/timetable.xml", timerFileWith(200));
    timer->LoadFile(where.workDir() + "/timetable.xml");
    for (QObject *page :
         {static_cast<QObject *>(text), static_cast<QObject *>(price), static_cast<QObject *>(timer)})
        QVERIFY(QMetaObject::invokeMethod(page, "SaveFile"));
    for (int i = 0; i < 200; ++i)
        AppSettings::instance().musicList << QStringLiteral("/home/shop/音乐/背景音乐第%1首.mp3").arg(i);
    answerer.answer("确定");
    click(settings, "pushButton_save");
    QList<PlanStore::Entry> plans;
    for (int i = 0; i < 200; ++i)
        plans.append({QStringLiteral("预案%1").arg(i), kPrice});
    plans.prepend({QStringLiteral("平日"), kPrice});
    QVERIFY(QDir().mkpath(PlanStore::planDir()));
    QVERIFY(PlanStore::saveModeAs(kPrice, QStringLiteral("平日")));
    QVERIFY(PlanStore::save(plans));
    answerer.answer("确定");
    click(settings, "pushButton_backup");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.texts, QStringList({"配置保存成功！", " 数据备份成功!"}));
    answerer.texts.clear();
    for (const QString &name : {"SimpleMode.xml", "price.xml", "timer.xml", "Plan.xml", "Plan/平日.xml",
                                "price.xml.bak", "SimpleMode.xml.bak", "timer.xml.bak"})
        QVERIFY2(readFile(where.dataDir() + '/' + name).size() > 8192, qPrintable(name));
    QVERIFY(readFile(where.programDir() + "/settings.xml").size() > 8192);

    const QMap<QString, QByteArray> before = snapshot({where.dataDir(), where.programDir()});
    QFile::remove(log);
    QVERIFY(dataDisk.fill(leave));
    QVERIFY(programDisk.fill(leave));

    if (action == "text tab") {
        text->AddRecord(QStringLiteral("再加一条"));
        text->SaveFile();
    } else if (action == "price tab") {
        price->AddTextRow(QStringLiteral("再加一条"));
        price->SaveFile();
    } else if (action == "timer tab") {
        ViewCells::setCurrent(timer->findChild<QTableView *>("tableWidget"), 0, 1);
        timer->DelItem();
        timer->SaveFile();
    } else if (action == "settings") {
        settings->findChild<QSlider *>("horizontalSlider_vol")->setValue(3);
        answerer.answer("确定");
        click(settings, "pushButton_save");
    } else if (action == "plan" || action == "plan list") {
        {
            PlanMng dialog(nullptr);
            if (action == "plan") {
                dialog.findChild<QLineEdit *>("lineEdit_price")->setText(QStringLiteral("平日"));
                answerer.answer("是"); // replace the plan of that name
                answerer.answer("确定");
                click(&dialog, "pushButton_savePrice");
                // The list did not change: closing writes nothing.
            } else {
                // A plan without a file of its own: only the list changes.
                answerer.answer("是");
                answerer.answer("确定");
                qobject_cast<QPushButton *>(
                    ViewCells::editor(dialog.findChild<QTableView *>("tableWidget"), 1, 3))
                    ->click();
                answerer.answer("确定"); // the list is tried again as the dialog closes
            }
        }
    } else if (action == "backup") {
        answerer.answer("是"); // replace the backups
        answerer.answer("确定");
        click(settings, "pushButton_backup");
    } else if (action == "restore") {
        settings->setRestarter([] { return true; });
        answerer.answer("是");
        answerer.answer("确定");
        click(settings, "pushButton_restore");
        QVERIFY(!settings->saveGate().held());
    }
    QCOMPARE(answerer.pending(), 0);

    QCOMPARE(snapshot({where.dataDir(), where.programDir()}), before);
    const QByteArray logged = readFile(log);
    QVERIFY2(logged.contains(QFile::encodeName(file)) && logged.contains("No space left on device"),
             logged.constData());

    const QStringList notices = takeNotices();
    QStringList all = answerer.texts;
    for (const QString &notice : notices)
        all << notice.section('|', 1);
    QVERIFY2(std::any_of(all.cbegin(), all.cend(), [&](const QString &t) { return t.startsWith(shown); }),
             qPrintable(all.join('\n')));
    if (action.endsWith("tab")) {
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().section('|', 0, 0), QStringLiteral("错误提示"));
        // Further failing saves of the same list add no notice.
        QVERIFY(QMetaObject::invokeMethod(action == "text tab"    ? static_cast<QObject *>(text)
                                          : action == "price tab" ? static_cast<QObject *>(price)
                                                                  : static_cast<QObject *>(timer),
                                          "SaveFile"));
        QCOMPARE(takeNotices().size(), 0);
    }
    // The alarm line keeps saying so after the notice is closed.
    auto *alarm = w->findChild<AlarmLine *>("label_alarm");
    QVERIFY(alarm);
    const QString failedSave = QStringLiteral("保存%1失败（磁盘已满或没有权限）（自 ").arg(file);
    const auto alarmSays = [&](const QString &start) {
        return std::any_of(alarm->lines().cbegin(), alarm->lines().cend(),
                           [&](const QString &line) { return line.startsWith(start); });
    };
    if (action.endsWith("tab"))
        QVERIFY2(alarmSays(failedSave) && !alarm->isHidden(), qPrintable(alarm->lines().join('\n')));

    // With room again the same save goes through.
    dataDisk.release();
    programDisk.release();
    if (action.endsWith("tab")) {
        QVERIFY(QMetaObject::invokeMethod(action == "text tab"    ? static_cast<QObject *>(text)
                                          : action == "price tab" ? static_cast<QObject *>(price)
                                                                  : static_cast<QObject *>(timer),
                                          "SaveFile"));
        QVERIFY2(!alarmSays(failedSave), qPrintable(alarm->lines().join('\n')));
    }
    w.reset();
    QCOMPARE(takeNotices().size(), 0);
    SetLogFilePath(where.logFile());
}

QTEST_MAIN(FullDiskTest)
#include "test_full_disk.moc"
