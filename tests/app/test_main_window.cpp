#include "app/MyMessageBox.h"
#include "app/Ostrevan.h"
#include "support/TestLocations.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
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
        QTRY_VERIFY(a.isNull());  // freed when closed
        QVERIFY(b->isVisible());
        b->findChild<QPushButton *>("pushButton")->click();
        QTRY_VERIFY(b.isNull());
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
        QCOMPARE(tabs->styleSheet(), QStringLiteral("QTabBar::tab{width:%1}").arg(tabs->width() / n));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
