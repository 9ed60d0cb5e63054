#include "app/Ostrevan.h"
#include "app/WindowLayout.h"
#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "modes/text/TextListModel.h"
#include "speech/CloudTool.h"
#include "speech/CloudToolRegistry.h"
#include "support/ModalAnswerer.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"
#include "widgets/MyMessageBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }

    void twoMessageBoxesAtOnce()
    {
        QPointer<MyMessageBox> a = new MyMessageBox(QStringLiteral("温馨提示"), QStringLiteral("第一条"));
        QPointer<MyMessageBox> b = new MyMessageBox(QStringLiteral("错误提示"), QStringLiteral("第二条"));
        a->show();
        b->show();
        QVERIFY(a->isVisible() && b->isVisible());
        QCOMPARE(a->size(), QSize(360, 250));
        QCOMPARE(a->windowModality(), Qt::ApplicationModal);
        QCOMPARE(b->windowTitle(), QStringLiteral("错误提示"));

        a->findChild<QPushButton *>("pushButton")->click();
        QTRY_VERIFY(a.isNull()); // freed when closed
        QVERIFY(b->isVisible());
        b->findChild<QPushButton *>("pushButton")->click();
        QTRY_VERIFY(b.isNull());
    }

    void messageBoxClosesFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void messageBoxClosesFromTheKeyboard()
    {
        QFETCH(int, key);
        QPointer<MyMessageBox> box = new MyMessageBox(QStringLiteral("提示"), QStringLiteral("文本"));
        box->show();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keyClick(box, Qt::Key(key));
        QTRY_VERIFY(box.isNull());
    }

    void routesFinishReportsByIndexRange()
    {
        TestLocations where;
        Ostrevan w;
        QSignalSpy text(&w, &Ostrevan::SimplePlayActionFinished);
        QSignalSpy price(&w, &Ostrevan::PriceModeActionFinished);
        QSignalSpy timer(&w, &Ostrevan::TimerModeActionFinished);
        for (int index : {-1, 0x00FFFFFF, 0x01000000, 0x02FFFFFF, 0x03000000})
            w.ActionFinished(index);
        QCOMPARE(text.size(), 2);
        QCOMPARE(text.at(0).at(0).toInt(), -1);
        QCOMPARE(price.size(), 1);
        QCOMPARE(price.at(0).at(0).toInt(), 0x01000000);
        QCOMPARE(timer.size(), 1);
        QCOMPARE(timer.at(0).at(0).toInt(), 0x02FFFFFF);
    }

    void tabsInOrderWithPriceSelected()
    {
        TestLocations where;
        Ostrevan w;
        auto *tabs = w.findChild<QTabWidget *>("tabWidget");
        QCOMPARE(tabs->count(), 4);
        const QStringList labels = {"文字", "报价", "定时", "设置"};
        const QStringList classes = {"SimplePlay", "PriceMode", "TimerMode", "Settings"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), labels[i]);
            QCOMPARE(QString::fromLatin1(tabs->widget(i)->metaObject()->className()), classes[i]);
            QVERIFY(!tabs->tabIcon(i).isNull());
        }
        QCOMPARE(tabs->currentIndex(), 1);
    }

    void readingPreviewOfARow()
    {
        // 查看读音 on the text list and the price list shows the row as the
        // local voices read it, in pinyin with tone marks.
        TestLocations where;
        Ostrevan w;
        auto *tabs = w.findChild<QTabWidget *>("tabWidget");
        const auto trigger = [](QWidget *list) {
            for (QAction *action : list->actions()) {
                if (action->text() == QStringLiteral("查看读音")) {
                    action->trigger();
                    return true;
                }
            }
            return false;
        };
        const auto shown = [&w]() -> QMessageBox * {
            QMessageBox *box = w.findChild<QMessageBox *>("readingPreview");
            return box && box->isVisible() ? box : nullptr;
        };

        auto *list = tabs->widget(0)->findChild<QListView *>("listWidget_Record");
        QVERIFY(list);
        auto *texts = qobject_cast<TextListModel *>(list->model());
        texts->insertText(texts->size(), QStringLiteral("延时5秒"));
        ViewCells::setCurrent(list, ViewCells::rows(list) - 1);
        QVERIFY(trigger(list));
        QVERIFY(!shown()); // a pause is not spoken
        texts->insertText(texts->size(), QStringLiteral("银行卡支付更便宜"));
        ViewCells::setCurrent(list, ViewCells::rows(list) - 1);
        QVERIFY(trigger(list));
        QMessageBox *box = shown();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("银行卡支付更便宜"));
        QCOMPARE(box->informativeText(), QStringLiteral("yín háng kǎ zhī fù gèng pián yi"));
        box->close();
        QTRY_VERIFY(!w.findChild<QMessageBox *>("readingPreview"));

        auto *table = tabs->widget(1)->findChild<QTableView *>("tableWidget");
        QVERIFY(table);
        int goods = -1; // a row with a price, not a text row
        for (int row = 0; row < ViewCells::rows(table) && goods < 0; ++row) {
            if (table->columnSpan(row, 1) == 1 && !ViewCells::text(table, row, 2).isEmpty())
                goods = row;
        }
        QVERIFY(goods >= 0);
        ViewCells::setCurrent(table, goods, 1);
        QVERIFY(trigger(table));
        box = shown();
        QVERIFY(box);
        const QString name = ViewCells::text(table, goods, 1);
        QVERIFY2(box->text().startsWith(name) && box->text().contains(u'块'), qPrintable(box->text()));
        QVERIFY2(!box->informativeText().isEmpty() && box->informativeText().at(0).isLower(),
                 qPrintable(box->informativeText()));
        box->close();
    }

    void reloadTakesThePlanFileAndSavesItAsTheModeFile()
    {
        TestLocations where;
        Ostrevan w;
        const QString price = where.dataDir() + "/price.xml";
        const QString timer = where.dataDir() + "/timer.xml";
        QTRY_VERIFY(QFile::exists(price)); // the defaults are written a second after start
        const QByteArray before = readFile(price);

        // Types outside 0..2 do nothing.
        w.SomeTabNeedReload(3, price);
        w.SomeTabNeedReload(7, price);
        QCOMPARE(readFile(price), before);
        QVERIFY(!QFile::exists(timer));

        const QString plan = where.dataDir() + "/plan-price.xml";
        QFile f(plan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<anything recycle=\"true\">\n"
                "    <row name=\"苹果\" price=\"3.50\" unit=\"一斤\"/>\n"
                "</anything>\n");
        f.close();
        w.SomeTabNeedReload(1, plan);
        const QByteArray after = readFile(price);
        QVERIFY2(after.contains(QStringLiteral("苹果").toUtf8()), after.constData());
        QVERIFY(!after.contains(QStringLiteral("西瓜").toUtf8()));

        // A missing or unreadable plan file leaves the list and its file alone.
        const QString broken = where.dataDir() + "/plan-broken.xml";
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("<anything><row name=\"梨");
        b.close();
        for (const QString &file : {broken, where.dataDir() + "/no-such-plan.xml"}) {
            w.SomeTabNeedReload(1, file);
            QCOMPARE(readFile(price), after);
        }
        auto *table = w.findChild<QTabWidget *>("tabWidget")->widget(1)->findChild<QTableView *>();
        QVERIFY(table);
        QCOMPARE(ViewCells::rows(table), 1);
    }

    void exitEndsTheBusyWorkerFirst()
    {
        TestLocations where;
        AppSettings::instance().resetToDefaults();
        writeFile(where.programDir() + "/settings.xml",
                  "<settings yusheng=\"tx_101000\" speed=\"6\" volume=\"10\"/>\n");
        // A cloud tool on a network that does not answer.
        const QString pidFile = where.workDir() + "/tool.pid";
        const QString tool = CloudTool::programPath();
        writeFile(tool, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);

        auto *w = new Ostrevan;
        auto *entry = w->findChild<QLineEdit *>("lineEdit_PlayContent");
        QVERIFY(entry);
        entry->setText(QStringLiteral("欢迎光临"));
        QTest::keyClick(entry, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!readFile(pidFile).trimmed().isEmpty(), 10000);
        const QByteArray pid = readFile(pidFile).trimmed();
        QVERIFY(QFile::exists("/proc/" + pid));

        delete w;
        // The window is gone only after the worker: its tool was ended (and
        // reaped), nothing of it runs on.
        QVERIFY2(!QFile::exists("/proc/" + pid), "the cloud tool outlived the window");
        QVERIFY(CloudToolRegistry::instance().running().isEmpty());
        AppSettings::instance().resetToDefaults();
    }

    // Ctrl+S and Delete belong to the tab on screen, wherever the keyboard
    // focus is on it (here the tab bar, as after a click on the tab).
    void tabShortcutsActOnTheCurrentTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("view");
        QTest::newRow("text") << 0 << "SimpleMode.xml"
                              << "listWidget_Record";
        QTest::newRow("price") << 1 << "price.xml"
                               << "tableWidget";
        QTest::newRow("timer") << 2 << "timer.xml"
                               << "tableWidget";
    }
    void tabShortcutsActOnTheCurrentTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, file);
        QFETCH(QString, view);
        TestLocations where;
        Ostrevan w;
        auto *tabs = w.findChild<QTabWidget *>("tabWidget");
        QList<QAbstractItemView *> views;
        for (int i = 0; i < 3; ++i) {
            const QString name = i == 0 ? QStringLiteral("listWidget_Record") : QStringLiteral("tableWidget");
            views << tabs->widget(i)->findChild<QAbstractItemView *>(name);
            QVERIFY(views.last());
            // Only the shortcut may write a file in this test.
            for (QTimer *timer : views.last()->model()->findChildren<QTimer *>())
                if (timer->objectName().contains("save", Qt::CaseInsensitive))
                    timer->stop();
        }
        const QStringList files = {"SimpleMode.xml", "price.xml", "timer.xml"};
        for (const QString &name : files)
            QFile::remove(where.dataDir() + '/' + name);

        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        tabs->setCurrentIndex(tab);
        QAbstractItemView *own = tabs->widget(tab)->findChild<QAbstractItemView *>(view);
        QCOMPARE(own, views[tab]);
        own->selectionModel()->setCurrentIndex(
            own->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        auto *bar = tabs->findChild<QTabBar *>();
        bar->setFocus();
        QTRY_VERIFY(bar->hasFocus());

        QTest::keyClick(bar, Qt::Key_S, Qt::ControlModifier);
        for (const QString &name : files)
            QCOMPARE(QFile::exists(where.dataDir() + '/' + name), name == file);

        QList<int> rows;
        for (QAbstractItemView *v : views)
            rows << v->model()->rowCount();
        QVERIFY(rows[tab] > 1);
        QTest::keyClick(bar, Qt::Key_Delete);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(views[i]->model()->rowCount(), rows[i] - (i == tab ? 1 : 0));
    }

    void startUpClearsWhatAKilledSaveLeft()
    {
        TestLocations where;
        const QString list = where.dataDir() + "/SimpleMode.xml";
        const QByteArray rows = "<records recycle=\"false\">\n    <record>一号</record>\n</records>\n";
        writeFile(list, rows);
        const QString leftover = list + ".cdQWJb";
        writeFile(leftover, QByteArray(356 * 1024, 'x'));
        Ostrevan w;
        QVERIFY(!QFile::exists(leftover));
        QCOMPARE(readFile(list), rows);
    }

    void aboutBoxGivesItsDateInChinese()
    {
        TestLocations where;
        Ostrevan w;
        ModalAnswerer answerer;
        answerer.handle([](QWidget *box) { box->close(); });
        w.ShowAbout();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("关于Quorvane")});
        QVERIFY2(answerer.texts.value(0).contains(QStringLiteral("当前版本1.7，发布于 2022年1月1日。")),
                 qPrintable(answerer.texts.value(0)));
    }

    void titleAndTabWidths()
    {
        TestLocations where;
        Ostrevan w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Quorvane(加强版)V1.7 {2022-01-01}"));
        auto *tabs = w.findChild<QTabWidget *>("tabWidget");
        QVERIFY(tabs);
        QCOMPARE(w.centralWidget(), tabs);
        w.resize(400, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int n = tabs->count();
        QVERIFY(n > 0);
        QCOMPARE(tabs->tabBar()->styleSheet(),
                 QStringLiteral("QTabBar::tab{width:%1}").arg(tabs->width() / n));
    }

    // The window is placed for the form's width; the long names of the cloud
    // voices must not widen it once shown, or it sits off the centre.
    void keepsTheFormsWidthCentred()
    {
        TestLocations where;
        Ostrevan w;
        const int formWidth = w.width();
        QCOMPARE(formWidth, 384);
        const QRect available(0, 0, 1366, 728);
        const QRect placed = WindowLayout::placement(available, formWidth);
        w.setGeometry(placed);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Every page laid out, the settings page with its voice box included.
        auto *tabs = w.findChild<QTabWidget *>("tabWidget");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        QVERIFY2(w.minimumSizeHint().width() <= formWidth,
                 qPrintable(QString::number(w.minimumSizeHint().width())));
        QCOMPARE(w.width(), formWidth);
        QCOMPARE(w.geometry().center().x(), placed.center().x());
        QCOMPARE(available.center().x() - w.geometry().center().x(), 0);

        // Its list still shows every name whole.
        auto *voices = w.findChild<QComboBox *>("comboBox_yusheng");
        QVERIFY(voices);
        int widest = 0;
        for (int i = 0; i < voices->count(); ++i)
            widest = std::max(widest, voices->view()->fontMetrics().horizontalAdvance(voices->itemText(i)));
        QVERIFY2(voices->view()->minimumWidth() > widest,
                 qPrintable(QStringLiteral("%1 <= %2").arg(voices->view()->minimumWidth()).arg(widest)));
    }

    // Every resize gives the tabs a new width through a style sheet; the
    // pages under them must keep the window's font, not fall back to the
    // application's smaller one.
    void pagesKeepTheirFontsAfterResizing()
    {
        TestLocations where;
        Ostrevan w;
        auto *tabs = w.findChild<QTabWidget *>("tabWidget");
        QVERIFY(tabs);
        w.resize(1366, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();

        const QStringList probes{"pushButton_save", "label_yusheng", "pushButton_play", "pushButton_DoPlay"};
        QHash<QString, int> before;
        for (const QString &name : probes) {
            auto *widget = w.findChild<QWidget *>(name);
            QVERIFY2(widget, qPrintable(name));
            before[name] = QFontInfo(widget->font()).pixelSize();
        }
        const int tabFont = QFontInfo(tabs->tabBar()->font()).pixelSize();
        QVERIFY(before["pushButton_save"] > QFontInfo(QApplication::font()).pixelSize());

        for (const QSize size : {QSize(1920, 1000), QSize(900, 600), QSize(1366, 700)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
            }
            for (const QString &name : probes) {
                auto *widget = w.findChild<QWidget *>(name);
                QCOMPARE(QFontInfo(widget->font()).pixelSize(), before[name]);
            }
            QCOMPARE(QFontInfo(tabs->tabBar()->font()).pixelSize(), tabFont);
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
