// Widget-free pieces of the text list: pause rows, silence files, row ids and
// the list file.
#include "common/WavHeader.h"
#include "core/IndexCounter.h"
#include "core/Mode.h"
#include "core/ParseWaitTime.h"
#include "modes/text/TextListFile.h"
#include "modes/text/WriteSleepWav.h"
#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <limits>
#include <memory>

class TextCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_loc = std::make_unique<TestLocations>(); }
    void cleanup() { m_loc.reset(); }

    void parseWaitTime_data();
    void parseWaitTime();

    void writeSleepWav_data();
    void writeSleepWav();
    void writeSleepWavRefusesWhatCannotBeWritten_data();
    void writeSleepWavRefusesWhatCannotBeWritten();
    void writeSleepWavStopsWhenCancelled();

    void idsWrapInsideTheModesRange_data();
    void idsWrapInsideTheModesRange();
    void idsSkipLiveRowsAfterWrapping();

    void listFileRoundTrip();
    void listFilePrintedForm();
    void listFileRead_data();
    void listFileRead();

private:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_loc->dataDir() + '/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }
    QByteArray logText() const
    {
        QFile f(m_loc->logFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<TestLocations> m_loc;
};

void TextCoreTest::parseWaitTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<int>("ms");
    QTest::newRow("seconds") << "延时5秒" << true << 5000;
    QTest::newRow("minutes") << "延时2分" << true << 120000;
    QTest::newRow("no number") << "延时秒" << true << 0;
    QTest::newRow("blanks around the number") << "延时 10 秒" << true << 10000;
    QTest::newRow("not a number") << "延时abc秒" << true << 0;
    QTest::newRow("negative, only by hand") << "延时-5秒" << true << -5000;
    QTest::newRow("largest of the dialog") << "延时1000分" << true << 60000000;
    QTest::newRow("too large clamps") << "延时99999999分" << true << std::numeric_limits<int>::max();
    QTest::newRow("hours are text") << "延时5小时" << false << 0;
    QTest::newRow("other prefix") << "延迟5秒" << false << 0;
    QTest::newRow("no prefix") << "5秒" << false << 0;
    QTest::newRow("prefix not at the start") << "请延时5秒" << false << 0;
    QTest::newRow("unit not last") << "延时5秒 " << false << 0;
    QTest::newRow("plain text") << "欢迎光临" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TextCoreTest::parseWaitTime()
{
    QFETCH(QString, text);
    QFETCH(bool, pause);
    QFETCH(int, ms);
    int got = -12345;
    QCOMPARE(ParseWaitTime(text, &got), pause);
    QCOMPARE(got, ms);
    QCOMPARE(ParseWaitTime(text, nullptr), pause);
}

void TextCoreTest::writeSleepWav_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<qint64>("dataSize");
    QTest::newRow("one second") << 1000 << qint64(32000);
    QTest::newRow("nothing") << 0 << qint64(0);
    QTest::newRow("two minutes") << 120000 << qint64(3840000);
    QTest::newRow("odd length") << 3 << qint64(96);
}

void TextCoreTest::writeSleepWav()
{
    QFETCH(int, ms);
    QFETCH(qint64, dataSize);
    const QString path = m_loc->cacheDir() + QStringLiteral("静音 file.wav");
    // An older, longer file at the same path must be replaced, not patched.
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000000, 'x'));
    }
    QVERIFY(WriteSleepWav(path, ms));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), dataSize + 44);
    const QByteArray header = f.read(44);
    QCOMPARE(header, WavHeader::make(uint32_t(dataSize)));
    WavHeader::Info info;
    QVERIFY(WavHeader::parse(header, &info));
    QCOMPARE(qint64(info.dataSize), dataSize);
    QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 4), quint32(dataSize + 36));
    qint64 nonZero = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        nonZero += chunk.size() - chunk.count('\0');
    }
    QCOMPARE(nonZero, qint64(0));
}

void TextCoreTest::writeSleepWavRefusesWhatCannotBeWritten_data()
{
    QTest::addColumn<QString>("where"); // "cache" or a missing folder
    QTest::addColumn<int>("ms");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("negative") << "cache" << -1 << QByteArray("negative silence length -1 ms");
    // 134217727 ms would need 4294967264 data bytes; the RIFF field tops out
    // at 4294967295 - 36.
    QTest::newRow("beyond the size fields") << "cache" << 134217727 << QByteArray("does not fit a WAV file");
    QTest::newRow("largest int") << "cache" << std::numeric_limits<int>::max()
                                 << QByteArray("does not fit a WAV file");
    QTest::newRow("folder missing") << "missing" << 1000 << QByteArray("for write failed");
}

void TextCoreTest::writeSleepWavRefusesWhatCannotBeWritten()
{
    QFETCH(QString, where);
    QFETCH(int, ms);
    QFETCH(QByteArray, logged);
    const QString dir = where == "cache" ? m_loc->cacheDir() : m_loc->cacheDir() + "no/such/";
    const QString path = dir + "sleep.wav";
    QVERIFY(!WriteSleepWav(path, ms));
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(m_loc->cacheDir()).entryList(QDir::Files).isEmpty());
    QByteArray line;
    for (const QByteArray &l : logText().split('\n')) {
        if (l.contains(logged))
            line = l;
    }
    QVERIFY2(line.contains("[error   ] - [WriteSleepWav.cpp("), logText().constData());
}

void TextCoreTest::writeSleepWavStopsWhenCancelled()
{
    const QString path = m_loc->cacheDir() + "sleep.wav";
    writeFile(path, "an earlier file");
    const std::atomic<bool> cancelled{true};
    QVERIFY(!WriteSleepWav(path, 3600000, &cancelled));
    QCOMPARE(readFile(path), QByteArray("an earlier file"));
    QCOMPARE(QDir(m_loc->cacheDir()).entryList(QDir::Files), QStringList{"sleep.wav"});
    QVERIFY(logText().contains("writing file(" + path.toUtf8() + ") cancelled"));
}

void TextCoreTest::idsWrapInsideTheModesRange_data()
{
    QTest::addColumn<int>("base");
    QTest::newRow("text") << 0;
    QTest::newRow("price") << 0x01000000;
    QTest::newRow("timer") << 0x02000000;
}

void TextCoreTest::idsWrapInsideTheModesRange()
{
    QFETCH(int, base);
    IndexCounter ids(base, Modes::kIndexRange);
    QCOMPARE(ids.take(), base);
    QCOMPARE(ids.take(), base + 1);
    for (int i = 2; i < 0x00FFFFFF; ++i)
        ids.take();
    QCOMPARE(ids.take(), base + 0x00FFFFFF);
    // The next id would be the next mode's base; it starts over instead.
    QCOMPARE(ids.take(), base);
    QCOMPARE(ids.take(), base + 1);
}

void TextCoreTest::idsSkipLiveRowsAfterWrapping()
{
    IndexCounter ids(0, Modes::kIndexRange);
    const QSet<int> live = {0, 1, 3};
    auto inUse = [&live](int id) { return live.contains(id); };
    // Before the first wrap every id is fresh; the predicate is not needed.
    QCOMPARE(ids.take(inUse), 0);
    for (int i = 1; i < 0x01000000; ++i)
        ids.take();
    QCOMPARE(ids.take(inUse), 2);
    QCOMPARE(ids.take(inUse), 4);
}

void TextCoreTest::listFileRoundTrip()
{
    const QStringList rows = {
        QStringLiteral("今天全场打8折，100%正品"),
        QStringLiteral("A&B 超市"),
        QStringLiteral("a<b> \"c\" 'd'"),
        QString(),
        QStringLiteral("延时10秒"),
        QStringLiteral("第一行\n第二行"),
    };
    for (bool recycle : {true, false}) {
        const QString path = write("list.xml", TextListFile::print(recycle, rows));
        const TextListFile::Content back = TextListFile::read(path);
        QCOMPARE(back.status, TextListFile::Status::Ok);
        QCOMPARE(back.recycle, recycle);
        QCOMPARE(back.rows, rows);
    }
}

void TextCoreTest::listFilePrintedForm()
{
    QCOMPARE(TextListFile::print(false, {QStringLiteral("甲"), QStringLiteral("x&y")}),
             QByteArray("<records recycle=\"false\">\n"
                        "    <record>\xe7\x94\xb2</record>\n"
                        "    <record>x&amp;y</record>\n"
                        "</records>\n"));
    QCOMPARE(TextListFile::print(true, {}), QByteArray("<records recycle=\"true\"/>\n"));
}

void TextCoreTest::listFileRead_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "<missing>" for no file
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("recycle");
    QTest::addColumn<QStringList>("rows");
    using S = TextListFile::Status;
    QTest::newRow("missing") << QByteArray("<missing>") << int(S::OpenFailed) << false << QStringList();
    QTest::newRow("malformed") << QByteArray("<records><record>a</records>") << int(S::ParseFailed) << false
                               << QStringList();
    QTest::newRow("empty file") << QByteArray("") << int(S::NoRoot) << false << QStringList();
    QTest::newRow("comment only") << QByteArray("<!-- nothing -->") << int(S::NoRoot) << false
                                  << QStringList();
    QTest::newRow("TRUE ticks") << QByteArray("<records recycle=\"TRUE\"><record>a</record></records>")
                                << int(S::Ok) << true << QStringList{"a"};
    QTest::newRow("other value") << QByteArray("<records recycle=\"yes\"/>") << int(S::Ok) << false
                                 << QStringList();
    QTest::newRow("no attribute") << QByteArray("<records/>") << int(S::Ok) << false << QStringList();
    QTest::newRow("any names, empty element")
        << QByteArray("<?xml version=\"1.0\"?><list recycle=\"true\"><x>a</x><y/><z>b</z></list>")
        << int(S::Ok) << true << QStringList{"a", "", "b"};
}

void TextCoreTest::listFileRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(bool, recycle);
    QFETCH(QStringList, rows);
    const QString path = bytes == "<missing>" ? m_loc->dataDir() + "/none.xml" : write("in.xml", bytes);
    const TextListFile::Content content = TextListFile::read(path);
    QCOMPARE(int(content.status), status);
    QCOMPARE(content.recycle, recycle);
    QCOMPARE(content.rows, rows);
}

QTEST_GUILESS_MAIN(TextCoreTest)
#include "tst_text_core.moc"
