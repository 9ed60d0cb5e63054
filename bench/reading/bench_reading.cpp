// Figures of the Mandarin reading front end:
// - polyphone accuracy on the CPP data set (dev and test splits, published with
//   g2pM under Apache-2.0), read from shared/g2p/cpp beside the project or from
//   OSTREVAN_CPP_DIR; the scored character is the one between two "▁";
// - the tone sandhi table;
// - speed per 100 characters, dictionary load time and memory;
// - synthesis of a 150-character paragraph against `espeak-ng -w`.
// Usage: bench_reading [--errors N]   (N wrong readings of dev are listed)
#include "speech/engine/EspeakSynth.h"
#include "speech/engine/MspErrors.h"
#include "speech/reading/MandarinReader.h"
#include "speech/reading/Pinyin.h"
#include "speech/reading/ReadingDictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

QString corpusDir()
{
    const QString forced = qEnvironmentVariable("OSTREVAN_CPP_DIR");
    if (!forced.isEmpty())
        return forced;
    QDir dir(QStringLiteral(OSTREVAN_SOURCE_DIR));
    for (int up = 0; up < 4; ++up) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("shared/g2p/cpp/test.sent"))))
            return dir.filePath(QStringLiteral("shared/g2p/cpp"));
        if (!dir.cdUp())
            break;
    }
    return {};
}

QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromUtf8(f.readAll()).split(u'\n');
    while (!out.isEmpty() && out.back().trimmed().isEmpty())
        out.removeLast();
    return out;
}

struct Score
{
    int right = 0;
    // Also right when the gold's citation tone is read as a word's neutral
    // tone (知识 zhi1 shi5 where the set writes shi2).
    int rightOrNeutral = 0;
    int total = 0;
    int chars = 0;
    qint64 nanoseconds = 0;
};

Score polyphones(const MandarinReader &reader, const QString &dir, const QString &split, int showErrors)
{
    Score score;
    const QStringList sentences = lines(dir + u'/' + split + QStringLiteral(".sent"));
    const QStringList gold = lines(dir + u'/' + split + QStringLiteral(".lb"));
    QMap<QString, int> wrongByChar;
    QElapsedTimer timer;
    for (qsizetype i = 0; i < sentences.size() && i < gold.size(); ++i) {
        const QString marked = sentences[i];
        const qsizetype open = marked.indexOf(u'▁');
        QString text = marked;
        text.remove(u'▁');
        score.chars += int(text.size());
        timer.start();
        const ReadingTokens tokens = reader.read(text, false);
        score.nanoseconds += timer.nsecsElapsed();
        QString got;
        QString word;
        int wordId = -1;
        for (const ReadingToken &t : tokens) {
            if (t.from == open) {
                got = t.pinyin;
                wordId = t.word;
            }
        }
        for (const ReadingToken &t : tokens) {
            if (t.word == wordId)
                word += t.text;
        }
        const QString want = Pinyin::normalised(gold[i].trimmed());
        if (qEnvironmentVariableIsSet("OSTREVAN_BENCH_DUMP"))
            printf("item %s %s %s %s %s\n", qPrintable(split), qPrintable(marked.mid(open + 1, 1)),
                   qPrintable(want), qPrintable(got), qPrintable(word));
        ++score.total;
        if (got == want || (got.endsWith(u'5') && got.chopped(1) == want.chopped(1)))
            ++score.rightOrNeutral;
        if (got == want) {
            ++score.right;
        } else {
            ++wrongByChar[marked.mid(open + 1, 1)];
            if (showErrors-- > 0)
                printf("  %s  want %s got %s in %s\n", qPrintable(marked), qPrintable(want), qPrintable(got),
                       qPrintable(word));
        }
    }
    if (showErrors > -1000 && !wrongByChar.isEmpty() && qEnvironmentVariableIsSet("OSTREVAN_BENCH_VERBOSE")) {
        QList<QPair<int, QString>> worst;
        for (auto it = wrongByChar.begin(); it != wrongByChar.end(); ++it)
            worst.append({it.value(), it.key()});
        std::sort(worst.begin(), worst.end(), std::greater<>());
        printf("  most missed:");
        for (qsizetype k = 0; k < std::min<qsizetype>(40, worst.size()); ++k)
            printf(" %s%d", qPrintable(worst[k].second), worst[k].first);
        printf("\n");
    }
    return score;
}

// Text and the line that must come out, with the standard sandhi rules.
const struct
{
    const char *text;
    const char *reading;
} kSandhi[] = {
    {"一斤", "yi4 jin1"},
    {"一袋", "yi2 dai4"},
    {"一样", "yi2 yang4"},
    {"一起", "yi4 qi3"},
    {"一年", "yi4 nian2"},
    {"一个", "yi2 ge4"},
    {"第一", "di4 yi1"},
    {"十一", "shi2 yi1"},
    {"统一", "tong3 yi1"},
    {"一月一日", "yi1 yue4 yi1 ri4"},
    {"看一看", "kan4 yi5 kan4"},
    {"想一想", "xiang3 yi5 xiang3"},
    {"不要", "bu2 yao4"},
    {"不对", "bu2 dui4"},
    {"不好", "bu4 hao3"},
    {"不来", "bu4 lai2"},
    {"不吃", "bu4 chi1"},
    {"是不是", "shi4 bu5 shi4"},
    {"你好", "ni2 hao3"},
    {"水果", "shui2 guo3"},
    {"展览馆", "zhan2 lan2 guan3"},
    {"很好", "hen2 hao3"},
    {"买一送一", "mai3 yi1 song4 yi1"},
    {"一百", "yi4 bai3"},
    {"1斤", "yi4 jin1"},
    {"1个", "yi2 ge4"},
    {"第1", "di4 yi1"},
    {"2011年", "er4 ling2 yi1 yi1 nian2"},
    {"1月", "yi1 yue4"},
    {"一二三", "yi1 er4 san1"},
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int showErrors = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!strcmp(argv[i], "--errors"))
            showErrors = atoi(argv[i + 1]);
    }
    QString dictPath = qEnvironmentVariable("OSTREVAN_READING_DICT");
    if (dictPath.isEmpty())
        dictPath = QStringLiteral(OSTREVAN_BIN_DIR "/reading-dict.bin");

    const long rssBefore = rssKiB();
    QElapsedTimer timer;
    timer.start();
    ReadingDictionary dictionary;
    if (!dictionary.load(dictPath)) {
        printf("reading dictionary %s missing: run make deps and build\n", qPrintable(dictPath));
        return 1;
    }
    const double loadMs = timer.nsecsElapsed() / 1e6;
    MandarinReader reader(dictionary);
    printf("dictionary: %d words, loaded in %.1f ms, %.1f MB held\n", dictionary.size(), loadMs,
           dictionary.memoryBytes() / 1e6);

    const QString dir = corpusDir();
    if (dir.isEmpty()) {
        printf("CPP corpus not found (shared/g2p/cpp, or set OSTREVAN_CPP_DIR)\n");
    } else {
        Score all;
        for (const QString &split : {QStringLiteral("dev"), QStringLiteral("test")}) {
            const Score s = polyphones(reader, dir, split, split == u"dev" ? showErrors : 0);
            printf(
                "polyphones, CPP %s: %d of %d right, %.2f%% (%.2f%% counting a neutral tone for the citation "
                "tone)\n",
                qPrintable(split), s.right, s.total, 100.0 * s.right / std::max(1, s.total),
                100.0 * s.rightOrNeutral / std::max(1, s.total));
            all.chars += s.chars;
            all.nanoseconds += s.nanoseconds;
        }
        printf("speed: %.3f ms per 100 characters (%d characters)\n",
               all.nanoseconds / 1e6 * 100.0 / std::max(1, all.chars), all.chars);
    }
    const long rssAfter = rssKiB();
    printf("extra memory after loading and reading: %.1f MB (resident)\n", (rssAfter - rssBefore) / 1024.0);

    int sandhiRight = 0;
    const int sandhiTotal = int(std::size(kSandhi));
    for (const auto &c : kSandhi) {
        const QString got = reader.pinyinLine(QString::fromUtf8(c.text));
        if (got == QString::fromUtf8(c.reading))
            ++sandhiRight;
        else
            printf("  sandhi %s: want %s got %s\n", c.text, c.reading, qPrintable(got));
    }
    printf("tone sandhi table: %d of %d, %.1f%%\n", sandhiRight, sandhiTotal,
           100.0 * sandhiRight / sandhiTotal);

    // A paragraph of 150 characters, as a shop would announce it.
    const QString paragraph =
        QStringLiteral("尊敬的顾客朋友们，欢迎光临本超市。今天特价：新鲜西瓜每斤1.98元，进口香蕉每斤3."
                       "50元，鸡蛋一盒12.80元。"
                       "会员凭卡购物满100元可享8.5折优惠，银行卡支付再减5元。本店营业时间为8:00到22:00，"
                       "咨询电话13812345678。请您保管好随身物品，看好您的孩子，祝您购物愉快，谢谢光临！");
    printf("paragraph: %lld characters\n", qlonglong(paragraph.size()));
    if (EspeakSynth::initialise() == MSP_SUCCESS) {
        EspeakSynth::Voice voice;
        voice.name = "cmn-latn-pinyin+f2";
        std::vector<int16_t> samples;
        EspeakSynth::synthesise("预热", voice, &samples); // loads the voice
        const int rounds = 5;
        std::vector<double> ours;
        for (int r = 0; r < rounds; ++r) {
            timer.start();
            const QString spoken = reader.speakable(paragraph);
            EspeakSynth::synthesise(spoken.toUtf8(), voice, &samples);
            ours.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::vector<double> raw; // the same eSpeak in process, given the text itself
        for (int r = 0; r < rounds; ++r) {
            timer.start();
            EspeakSynth::synthesise(paragraph.toUtf8(), voice, &samples);
            raw.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::vector<double> plain;
        QTemporaryDir tmp;
        for (int r = 0; r < rounds; ++r) {
            timer.start();
            QProcess::execute(QStringLiteral("espeak-ng"),
                              {QStringLiteral("-v"), QStringLiteral("cmn-latn-pinyin+f2"),
                               QStringLiteral("-w"), tmp.filePath(QStringLiteral("p.wav")), paragraph});
            plain.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(ours.begin(), ours.end());
        std::sort(raw.begin(), raw.end());
        std::sort(plain.begin(), plain.end());
        printf("synthesis of the paragraph (median of %d): front end + eSpeak NG in process %.1f ms, "
               "espeak-ng -w %.1f ms, ratio %.2f\n",
               rounds, ours[rounds / 2], plain[rounds / 2], ours[rounds / 2] / plain[rounds / 2]);
        printf("  (eSpeak NG in process on the text itself, without the front end: %.1f ms; "
               "espeak-ng -w includes starting the program and loading the voice)\n",
               raw[rounds / 2]);
    } else {
        printf("eSpeak NG could not be loaded: no synthesis figure\n");
    }
    return 0;
}
