// When a lost sound output is tried again and what is logged, on tick counts
// alone: a working output is tried at once, an outage is logged once, attempts
// inside it back off up to a ceiling, and the tick counter's wrap changes nothing.
#include "audio/OutputRetry.h"

#include <QTest>

#include <vector>

class OutputRetryTest : public QObject
{
    Q_OBJECT

private slots:
    void anOutageIsReportedOnceAtEachEnd();
    void attemptsBackOffUpToTheCeiling_data();
    void attemptsBackOffUpToTheCeiling();
    void aNewOutageStartsWithTheShortDelay();
};

void OutputRetryTest::anOutageIsReportedOnceAtEachEnd()
{
    OutputRetry retry;
    QVERIFY(retry.mayTry(0));
    QVERIFY(!retry.succeeded(10)); // working all along: nothing to report
    QVERIFY(!retry.inOutage());

    QVERIFY(retry.failed(1000));
    for (uint32_t t = 1250; t < 31000; t += 1000)
        QVERIFY(!retry.failed(t));
    QVERIFY(retry.inOutage());
    QCOMPARE(retry.outageMs(21000), 20000u);

    QVERIFY(retry.succeeded(31000));
    QVERIFY(!retry.inOutage());
    QCOMPARE(retry.outageMs(40000), 30000u); // the outage that just ended
    QVERIFY(!retry.succeeded(31500));
    QVERIFY(retry.mayTry(31500));
}

void OutputRetryTest::attemptsBackOffUpToTheCeiling_data()
{
    QTest::addColumn<uint32_t>("start");
    QTest::newRow("early in the day") << 5000u;
    QTest::newRow("across the tick counter's wrap") << 0xFFFFF000u;
}

void OutputRetryTest::attemptsBackOffUpToTheCeiling()
{
    QFETCH(uint32_t, start);
    const std::vector<uint32_t> delays = {250, 500, 1000, 1000, 1000, 1000};
    QCOMPARE(OutputRetry::kFirstDelayMs, delays.front());
    QCOMPARE(OutputRetry::kMaxDelayMs, delays.back());

    OutputRetry retry;
    uint32_t now = start;
    retry.failed(now);
    for (uint32_t delay : delays) {
        QVERIFY2(!retry.mayTry(now + delay - 1), qPrintable(QString::number(delay)));
        QVERIFY2(retry.mayTry(now + delay), qPrintable(QString::number(delay)));
        now += delay; // the attempt as soon as it is due, and it fails again
        retry.failed(now);
    }
    // A late attempt does not shorten the next wait.
    now += 5000;
    QVERIFY(retry.mayTry(now));
    retry.failed(now);
    QVERIFY(!retry.mayTry(now + OutputRetry::kMaxDelayMs - 1));
}

void OutputRetryTest::aNewOutageStartsWithTheShortDelay()
{
    OutputRetry retry;
    uint32_t now = 0;
    for (int i = 0; i < 6; ++i, now += 1000)
        retry.failed(now);
    retry.succeeded(now);
    now += 60000;
    QVERIFY(retry.failed(now)); // a new outage: logged again
    QVERIFY(!retry.mayTry(now + OutputRetry::kFirstDelayMs - 1));
    QVERIFY(retry.mayTry(now + OutputRetry::kFirstDelayMs));
    QCOMPARE(retry.outageMs(now + 100), 100u);
}

QTEST_GUILESS_MAIN(OutputRetryTest)
#include "tst_OutputRetry.moc"
