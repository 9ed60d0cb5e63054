// `ostrevan --reading`: the reading of a text on the command line, without a display.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestReadingCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void argument();
    void standardInputLineByLine();
    void badUtf8IsReplaced();
    void operatorListIsUsed();
    void withoutDictionaryEspeaksLexiconReads();
    void withoutModelReadsByTheDictionaryAndSaysSoOnce();

private:
    // Runs the program with no display at all; returns its standard output.
    QByteArray run(const QStringList &args, const QByteArray &input = QByteArray(), int *exitCode = nullptr,
                   const QString &dictionary = QString(), const QString &model = QString());

    QString m_program;
    QTemporaryDir m_data;
};

void TestReadingCli::initTestCase()
{
    m_program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrevan");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    QVERIFY(m_data.isValid());
}

QByteArray TestReadingCli::run(const QStringList &args, const QByteArray &input, int *exitCode,
                               const QString &dictionary, const QString &model)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
    if (!dictionary.isEmpty())
        env.insert(QStringLiteral("OSTREVAN_READING_DICT"), dictionary);
    if (!model.isEmpty())
        env.insert(QStringLiteral("OSTREVAN_READING_MODEL"), model);
    p.setProcessEnvironment(env);
    p.start(m_program, args);
    if (!p.waitForStarted())
        return "not started";
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void TestReadingCli::argument()
{
    int code = -1;
    const QByteArray out =
        run({QStringLiteral("--reading"),
             QStringLiteral(
                 "便宜、银行卡、音乐、一斤、不要、13812345678、8:00到22:00、5.50元、50%、2024年12月15日")},
            {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(out, QByteArray("pian2 yi5 yin2 hang2 ka3 yin1 yue4 yi4 jin1 bu2 yao4 "
                             "yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1 "
                             "ba1 dian3 dao4 er4 shi2 er4 dian3 wu3 kuai4 wu3 mao2 bai3 fen1 zhi1 wu3 shi2 "
                             "er4 ling2 er4 si4 nian2 shi2 er4 yue4 shi2 wu3 ri4\n"));
}

void TestReadingCli::standardInputLineByLine()
{
    // One output line per input line, in order; a line with nothing to speak
    // gives an empty line; Windows line ends and a last line without one count.
    int code = -1;
    const QByteArray out =
        run({QStringLiteral("--reading")}, QByteArray("一斤\n\n，。！\r\n不要\r\n8折\n2个"), &code);
    QCOMPARE(code, 0);
    QCOMPARE(out, QByteArray("yi4 jin1\n\n\nbu2 yao4\nba1 zhe2\nliang3 ge4\n"));
}

void TestReadingCli::badUtf8IsReplaced()
{
    int code = -1;
    const QByteArray out =
        run({QStringLiteral("--reading")}, QByteArray("\xff\xfe便宜\xc3\n\xc0\xaf\x80\n\xe4\xbd好\n"), &code);
    QCOMPARE(code, 0);
    QCOMPARE(out, QByteArray("pian2 yi5\n\nhao3\n"));
    const QByteArray arg = run({QStringLiteral("--reading"), QString::fromLatin1("\xe9\xa6")}, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(arg, QByteArray("\n"));
}

void TestReadingCli::operatorListIsUsed()
{
    QVERIFY(QDir(m_data.path()).mkpath(QStringLiteral("Quorvane")));
    QFile list(m_data.filePath(QStringLiteral("Quorvane/pronunciation.xml")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("<pronunciation>\n    <word text=\"银行\" reading=\"yin2 xing2\"/>\n</pronunciation>\n");
    list.close();
    QCOMPARE(run({QStringLiteral("--reading"), QStringLiteral("银行卡")}), QByteArray("yin2 xing2 ka3\n"));
    QVERIFY(list.remove());
}

void TestReadingCli::withoutDictionaryEspeaksLexiconReads()
{
    // Every character still gives its syllable (from eSpeak NG's lexicon), the
    // numbers and the tone sandhi still apply.
    int code = -1;
    const QByteArray out =
        run({QStringLiteral("--reading")}, QByteArray("你好，光临\n一斤2个\n13812345678\n"), &code,
            m_data.filePath(QStringLiteral("no-such-dictionary.bin")));
    QCOMPARE(code, 0);
    QCOMPARE(out, QByteArray("ni2 hao3 guang1 lin2\nyi4 jin1 liang3 ge5\n"
                             "yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1\n"));
}

void TestReadingCli::withoutModelReadsByTheDictionaryAndSaysSoOnce()
{
    // Characters that no dictionary word covers, which the model reads by
    // their sentence (夹 "hold under the arm", 咧 "grin"), and a shop sentence
    // that the context rules settle either way.
    const QByteArray input("列兵把手杖夹在腋下\n嘴咧到耳朵根\n早上八点开门\n");
    const QString missing = m_data.filePath(QStringLiteral("no-such-model.bin"));
    QFile log(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrevan.log"));
    const auto mentions = [&] {
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const int n = int(log.readAll().count(missing.toUtf8()));
        log.close();
        return n;
    };
    const int before = mentions();
    int code = -1;
    const QByteArray without = run({QStringLiteral("--reading")}, input, &code, QString(), missing);
    QCOMPARE(code, 0);
    // Without the model: the dictionary's most common readings (jiá, liē).
    QCOMPARE(without,
             QByteArray("lie4 bing1 ba2 shou3 zhang4 jia2 zai4 ye4 xia4\nzui3 lie1 dao4 er3 duo5 gen1\n"
                        "zao3 shang5 ba1 dian3 kai1 men2\n"));
    QCOMPARE(mentions() - before, 1);
    const QByteArray with = run({QStringLiteral("--reading")}, input, &code);
    QCOMPARE(code, 0);
    QCOMPARE(with, QByteArray("lie4 bing1 ba2 shou3 zhang4 jia1 zai4 ye4 xia4\nzui2 lie3 dao4 er3 duo5 gen1\n"
                              "zao3 shang5 ba1 dian3 kai1 men2\n"));
}

QTEST_GUILESS_MAIN(TestReadingCli)
#include "tst_reading_cli.moc"
