// The settings tab inside the real main window: what "保存设置" changes for the
// next announcement, backup and restore across a restart, and plans applied
// from the plan manager. The speech worker is the real one; its waits run on
// a fake clock, so no test sits through an announcement.
#include "AppDriver.h"

#include "../speech/SoundCheck.h"

#include "app/Ostrevan.h"
#include "core/AppSettings.h"
#include "modes/price/PriceMode.h"
#include "modes/text/SimplePlay.h"
#include "modes/timer/TimerMode.h"
#include "settings/PlanMng.h"
#include "settings/Settings.h"
#include "speech/SpeechCache.h"
#include "station/Station.h"
#include "support/FakeClock.h"
#include "support/ModalAnswerer.h"
#include "support/TestLocations.h"
#include "support/ViewCells.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace AppDriver;

class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(ostrevan); }
    void init() { AppSettings::instance().resetToDefaults(); }
    void cleanup() { takeNotices(); }

    void savedSettingsReachTheNextAnnouncement();
    void restoreBringsTheBackupBackAfterTheRestart();
    void savesWhileTheRestoreNoticeIsOpenLeaveTheRestoredFiles();
    void planAppliedFromTheSettingsPageReloadsThePriceTab();
    void unknownVoiceIsSpokenWithTheDefaultAndShown();
};

void AppSettingsTest::savedSettingsReachTheNextAnnouncement()
{
    TestLocations where;
    FakeClock clock;
    ModalAnswerer answerer;
    Ostrevan w;
    Settings *page = settingsTab(w);
    auto *voice = page->findChild<QComboBox *>("comboBox_yusheng");
    auto *speed = page->findChild<QSlider *>("horizontalSlider_spd");
    auto *volume = page->findChild<QSlider *>("horizontalSlider_vol");

    const QString text = QStringLiteral("欢迎光临本店，今天全场商品八折优惠");
    const QString cached = SpeechCache::filePath(text + ", .");
    QVERIFY(speak(w, text));
    const qint64 atSpeed6 = QFileInfo(cached).size();
    const QByteArray femaleVoice = readFile(cached);
    QVERIFY2(atSpeed6 > 32000, qPrintable(QString::number(atSpeed6)));

    // Slower speech: the cache goes, and the same text comes back longer.
    speed->setValue(1);
    answerer.answer("确定");
    click(page, "pushButton_save");
    QCOMPARE(answerer.texts, QStringList({"配置保存成功！"}));
    QVERIFY(!QFile::exists(cached));
    QByteArray xml = readFile(where.programDir() + "/settings.xml");
    QVERIFY2(xml.startsWith("<settings yusheng=\"xf_xiaoyan\" speed=\"1\" volume=\"10\">\n"),
             xml.constData());
    QVERIFY(speak(w, text));
    const qint64 atSpeed1 = QFileInfo(cached).size();
    qInfo("cache file at speed 6: %lld bytes, at speed 1: %lld bytes", atSpeed6, atSpeed1);
    QVERIFY2(atSpeed1 > atSpeed6 * 13 / 10,
             qPrintable(QStringLiteral("%1 -> %2").arg(atSpeed6).arg(atSpeed1)));

    // A quieter voice keeps the cache; a new text is synthesised quieter.
    const QDateTime synthesised = QFileInfo(cached).lastModified();
    const double loud = measureWav(cached).rms;
    volume->setValue(2);
    answerer.answer("确定");
    click(page, "pushButton_save");
    QVERIFY(QFile::exists(cached));
    QCOMPARE(QFileInfo(cached).lastModified(), synthesised);
    const QString quietText = text + QStringLiteral("！");
    QVERIFY(speak(w, quietText));
    const double quiet = measureWav(SpeechCache::filePath(quietText + ", .")).rms;
    qInfo("RMS at volume 10: %.4f, at volume 2: %.4f", loud, quiet);
    QVERIFY2(loud > 0.02 && quiet < loud * 0.6, qPrintable(QStringLiteral("%1 -> %2").arg(loud).arg(quiet)));

    // The male voice at the first speed again: a new recording of the first text.
    voice->setCurrentIndex(1);
    speed->setValue(6);
    answerer.answer("确定");
    click(page, "pushButton_save");
    xml = readFile(where.programDir() + "/settings.xml");
    QVERIFY2(xml.startsWith("<settings yusheng=\"xf_xiaoyu\" speed=\"6\" volume=\"2\">\n"), xml.constData());
    QVERIFY(!QFile::exists(cached));
    QVERIFY(speak(w, text));
    QVERIFY(QFile::exists(cached));
    QVERIFY(readFile(cached) != femaleVoice);
    QCOMPARE(answerer.pending(), 0);
}

void AppSettingsTest::restoreBringsTheBackupBackAfterTheRestart()
{
    TestLocations where;
    FakeClock clock;
    ModalAnswerer answerer;
    const QStringList modeFiles = {"SimpleMode.xml", "price.xml", "timer.xml"};
    QList<QByteArray> backedUp;
    QStringList textBefore, priceBefore;
    {
        Ostrevan w;
        textBefore = textRows(w);
        priceBefore = priceNames(w);
        // Ctrl+S on every tab, so each mode has its file.
        for (QObject *tab : {static_cast<QObject *>(textTab(w)), static_cast<QObject *>(priceTab(w)),
                             static_cast<QObject *>(timerTab(w))})
            QVERIFY(QMetaObject::invokeMethod(tab, "SaveFile"));
        for (const QString &name : modeFiles)
            backedUp << readFile(where.dataDir() + '/' + name);

        answerer.answer("确定");
        click(settingsTab(w), "pushButton_backup");
        QCOMPARE(answerer.texts.last(), QStringLiteral(" 数据备份成功!"));
        for (const QString &name : modeFiles)
            QVERIFY(QFile::exists(where.dataDir() + '/' + name + ".bak"));

        // Edits in all three tabs, saved.
        answerer.answer("是");
        textTab(w)->DelAll();
        priceTab(w)->AddPriceRow(QStringLiteral("苹果"), QStringLiteral("3.50"), QStringLiteral("一斤"));
        answerer.answer("是");
        timerTab(w)->DelAll();
        for (QObject *tab : {static_cast<QObject *>(textTab(w)), static_cast<QObject *>(priceTab(w)),
                             static_cast<QObject *>(timerTab(w))})
            QVERIFY(QMetaObject::invokeMethod(tab, "SaveFile"));
        QVERIFY(readFile(where.dataDir() + "/price.xml").contains("苹果"));

        int restarts = 0;
        settingsTab(w)->setRestarter([&restarts] { return ++restarts == 1; });
        answerer.answer("是");
        answerer.answer("确定");
        click(settingsTab(w), "pushButton_restore");
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.texts.last(), QStringLiteral("数据还原成功，软件将自动重启！"));
        QCOMPARE(restarts, 1);
        QVERIFY(w.station()->saveGate().held());
        // The tabs save past the station: they look at its gate too.
        QVERIFY(textTab(w)->saveGate().held() && priceTab(w)->saveGate().held() &&
                timerTab(w)->saveGate().held());
        for (int i = 0; i < modeFiles.size(); ++i)
            QCOMPARE(readFile(where.dataDir() + '/' + modeFiles[i]), backedUp[i]);

        // The closing window still holds the edited tables, with a save pending.
        speak(w, QStringLiteral("最后一句"));
        priceTab(w)->AddTextRow(QStringLiteral("关门前的一句"));
    }
    for (int i = 0; i < modeFiles.size(); ++i)
        QCOMPARE(readFile(where.dataDir() + '/' + modeFiles[i]), backedUp[i]);

    // The restarted program (a new process: its station's gate is open).
    Ostrevan again;
    QCOMPARE(textRows(again), textBefore);
    QCOMPARE(priceNames(again), priceBefore);
    auto *timerTable = timerTab(again)->findChild<QTableView *>("tableWidget");
    QCOMPARE(ViewCells::rows(timerTable), 3);
}

// The success notice of a restore waits for the operator; meanwhile the
// price list goes on being read and every tab's pending save comes due. None
// of them may write the old tables back over the restored files.
void AppSettingsTest::savesWhileTheRestoreNoticeIsOpenLeaveTheRestoredFiles()
{
    TestLocations where;
    FakeClock clock;
    ModalAnswerer answerer;
    const QStringList modeFiles = {"SimpleMode.xml", "price.xml", "timer.xml"};
    Ostrevan w;
    QList<QObject *> tabs = {textTab(w), priceTab(w), timerTab(w)};
    for (QObject *tab : tabs)
        QVERIFY(QMetaObject::invokeMethod(tab, "SaveFile"));
    answerer.answer("确定");
    click(settingsTab(w), "pushButton_backup");
    QList<QByteArray> backedUp;
    for (const QString &name : modeFiles)
        backedUp << readFile(where.dataDir() + '/' + name + ".bak");

    // Edits in every tab, saved, and the price list read in a loop.
    textTab(w)->AddRecord(QStringLiteral("还原前的新文字"));
    priceTab(w)->AddTextRow(QStringLiteral("还原前的新报价"));
    answerer.answer("是");
    timerTab(w)->DelAll();
    for (QObject *tab : tabs)
        QVERIFY(QMetaObject::invokeMethod(tab, "SaveFile"));
    QSignalSpy read(priceTab(w), &PriceMode::OutAudio);
    QVERIFY(priceTab(w)->Play());

    settingsTab(w)->setRestarter([] { return true; });
    QList<QByteArray> duringNotice;
    answerer.answer("是");
    answerer.handle([&](QWidget *box) {
        // The reading goes on behind the box, and the tabs' saves come due.
        const qsizetype before = read.count();
        QVERIFY(waitFor([&] { return read.count() > before + 2; }));
        textTab(w)->AddRecord(QStringLiteral("提示框打开时的新文字"));
        for (QObject *tab : tabs)
            QMetaObject::invokeMethod(tab, "SaveFile");
        for (const QString &name : modeFiles)
            duringNotice << readFile(where.dataDir() + '/' + name);
        box->findChild<QPushButton *>()->click();
    });
    click(settingsTab(w), "pushButton_restore");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.texts.last(), QStringLiteral("数据还原成功，软件将自动重启！"));
    QCOMPARE(duringNotice, backedUp);
    for (int i = 0; i < modeFiles.size(); ++i)
        QCOMPARE(readFile(where.dataDir() + '/' + modeFiles[i]), backedUp[i]);
}

void AppSettingsTest::planAppliedFromTheSettingsPageReloadsThePriceTab()
{
    TestLocations where;
    ModalAnswerer dialogs; // the plan manager
    ModalAnswerer boxes;   // the boxes it opens while it is open
    Ostrevan w;
    PriceMode *price = priceTab(w);
    QVERIFY(QMetaObject::invokeMethod(price, "SaveFile"));
    const QStringList weekday = priceNames(w);
    const QString priceFile = where.dataDir() + "/price.xml";

    bool ran = false;
    dialogs.handle([&](QWidget *widget) {
        auto *plans = qobject_cast<PlanMng *>(widget);
        QVERIFY(plans);
        auto *name = plans->findChild<QLineEdit *>("lineEdit_price");
        name->setText(QStringLiteral("weekday"));
        boxes.answer("确定");
        click(plans, "pushButton_savePrice");

        price->AddPriceRow(QStringLiteral("苹果"), QStringLiteral("3.50"), QStringLiteral("一斤"));
        QVERIFY(QMetaObject::invokeMethod(price, "SaveFile"));
        name->setText(QStringLiteral("holiday"));
        boxes.answer("确定");
        click(plans, "pushButton_savePrice");
        QVERIFY(readFile(priceFile).contains("苹果"));

        auto *table = plans->findChild<QTableView *>("tableWidget");
        QCOMPARE(ViewCells::rows(table), 2);
        QCOMPARE(ViewCells::text(table, 0, 0), QStringLiteral("weekday"));
        boxes.answer("是");
        boxes.answer("确定");
        qobject_cast<QPushButton *>(ViewCells::editor(table, 0, 2))->click();
        ran = true;
        plans->reject();
    });
    click(settingsTab(w), "pushButton_showPlanManager");
    QVERIFY(ran);
    QCOMPARE(boxes.pending(), 0);
    QCOMPARE(boxes.texts, QStringList({"保存预案成功！", "保存预案成功！",
                                       "确定使用预案‘weekday’覆盖当前的报价模式吗？", "应用预案成功！"}));

    QCOMPARE(priceNames(w), weekday);
    const QByteArray applied = readFile(priceFile);
    QVERIFY(!applied.contains("苹果"));
    QCOMPARE(applied, readFile(where.dataDir() + "/Plan/weekday.xml"));
    QVERIFY(readFile(where.dataDir() + "/Plan/holiday.xml").contains("苹果"));
    const QByteArray list = readFile(where.dataDir() + "/Plan.xml");
    QVERIFY2(list.contains("weekday") && list.contains("holiday"), list.constData());
}

void AppSettingsTest::unknownVoiceIsSpokenWithTheDefaultAndShown()
{
    TestLocations where;
    FakeClock clock;
    ModalAnswerer answerer;
    writeFile(where.programDir() + "/settings.xml",
              "<settings yusheng=\"xf_nobody\" speed=\"6\" volume=\"10\"/>\n");
    Ostrevan w;
    auto *notice = w.findChild<QLabel *>("label_speechNotice");
    QVERIFY(notice);
    QVERIFY(!notice->isVisibleTo(&w));

    const QString text = QStringLiteral("欢迎光临");
    QVERIFY(speak(w, text));
    // Heard all the same, in the default voice.
    QVERIFY(QFileInfo(SpeechCache::filePath(text + ", .")).size() > 32000);
    // The operator sees why in the window, and nothing stops the day.
    QVERIFY(waitFor([&] { return notice->isVisibleTo(&w); }));
    QVERIFY2(notice->text().contains(QStringLiteral("“xf_nobody”")), qPrintable(notice->text()));
    QCOMPARE(takeNotices(), QStringList());
    QCOMPARE(answerer.titles, QStringList());
    QCOMPARE(readFile(where.logFile()).count("unknown voice \"xf_nobody\""), 1);

    // Saved from the settings page (which offers the default voice), the notice goes.
    answerer.answer("确定");
    click(settingsTab(w), "pushButton_save");
    QVERIFY(speak(w, QStringLiteral("谢谢惠顾")));
    QVERIFY(waitFor([&] { return !notice->isVisibleTo(&w); }));
}

QTEST_MAIN(AppSettingsTest)
#include "tst_app_settings.moc"
