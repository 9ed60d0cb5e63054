// Figures of the Mandarin reading front end:
// - polyphone accuracy on the CPP data set (dev and test splits, published with
//   g2pM under Apache-2.0), read from shared/g2p/cpp beside the project or from
//   OSTREVAN_CPP_DIR; the scored character is the one between two "▁". Each
//   split is read by the dictionary alone, the polyphone model alone and the
//   two weighed together (the program's way); the network is also run as
//   published (choosing among all its readings) to check the inference;
// - accuracy of the 30 polyphones most used in ordinary text;
// - the tone sandhi table;
// - speed per 100 characters, dictionary and model load time and memory;
// - synthesis of a 150-character paragraph against `espeak-ng -w`.
// Usage: bench_reading [--errors N] [--dump]
//   --errors N  N wrong readings of the blend on dev are listed
//   --dump      one line per dev item, for weighing the two sources
#include "speech/engine/EspeakSynth.h"
#include "speech/engine/MspErrors.h"
#include "speech/reading/MandarinReader.h"
#include "speech/reading/Pinyin.h"
#include "speech/reading/PolyphoneModel.h"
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
#include <array>
#include <cstdio>
#include <ctime>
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

qint64 threadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Tally
{
    int right = 0;
    int total = 0;
    void add(bool ok)
    {
        ++total;
        right += ok ? 1 : 0;
    }
    double percent() const { return 100.0 * right / std::max(1, total); }
};

enum Source { Dictionary, Model, Blend, Published, Sources };
const char *const kSourceNames[Sources] = {"dictionary alone", "model alone", "blend",
                                           "network as published"};

struct Score
{
    Tally tally[Sources];
    // The blend, also right when the gold's citation tone is read as a word's
    // neutral tone (知识 zhi1 shi5 where the set writes shi2).
    Tally blendOrNeutral;
    QMap<QString, std::array<Tally, Sources>> byChar;
    int chars = 0;
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
};

// The reading the reader gives the character at `at`, and its word.
QString readingAt(const ReadingTokens &tokens, qsizetype at, QString *word = nullptr)
{
    for (const ReadingToken &t : tokens) {
        if (t.from == at) {
            if (word) {
                for (const ReadingToken &o : tokens) {
                    if (o.word == t.word)
                        *word += o.text;
                }
            }
            return t.pinyin;
        }
    }
    return {};
}

Score polyphones(const ReadingDictionary &dictionary, const PolyphoneModel &model, const QString &dir,
                 const QString &split, int showErrors, bool dump)
{
    Score score;
    const QStringList sentences = lines(dir + u'/' + split + QStringLiteral(".sent"));
    const QStringList gold = lines(dir + u'/' + split + QStringLiteral(".lb"));
    MandarinReader readers[3] = {MandarinReader(dictionary, &model), MandarinReader(dictionary, &model),
                                 MandarinReader(dictionary, &model)};
    readers[Dictionary].setPolyphones(MandarinReader::Polyphones::Dictionary);
    readers[Model].setPolyphones(MandarinReader::Polyphones::Model);
    readers[Blend].setPolyphones(MandarinReader::Polyphones::Blend);
    QElapsedTimer timer;
    for (qsizetype i = 0; i < sentences.size() && i < gold.size(); ++i) {
        const QString marked = sentences[i];
        const qsizetype open = marked.indexOf(u'▁');
        if (open < 0)
            continue;
        QString text = marked;
        text.remove(u'▁');
        const QString character = text.mid(open, 1);
        const QString want = Pinyin::normalised(gold[i].trimmed());
        score.chars += int(text.size());
        QString got[Sources];
        QString word;
        for (int s = Dictionary; s <= Blend; ++s) {
            const qint64 cpu = threadCpuNanoseconds();
            timer.start();
            const ReadingTokens tokens = readers[s].read(text, false);
            if (s == Blend) {
                score.wallNs += timer.nsecsElapsed();
                score.cpuNs += threadCpuNanoseconds() - cpu;
            }
            got[s] = readingAt(tokens, open, s == Dictionary ? &word : nullptr);
        }
        const PolyphoneModel::Guess all = model.guessAt(text, open, true);
        got[Published] = all.best(model);
        auto &perChar = score.byChar[character];
        for (int s = 0; s < Sources; ++s) {
            score.tally[s].add(got[s] == want);
            perChar[s].add(got[s] == want);
        }
        score.blendOrNeutral.add(got[Blend] == want ||
                                 (got[Blend].endsWith(u'5') && got[Blend].chopped(1) == want.chopped(1)));
        if (dump) {
            // item split char gold dictionary model blend wordLength p(model's best) p(dictionary's)
            // word cost-of-word sentence
            const PolyphoneModel::Guess g = model.guessAt(text, open, false);
            const int entry = dictionary.find(word);
            printf("item %s %s %s %s %s %s %d %.6f %.6f %s %.2f %s\n", qPrintable(split),
                   qPrintable(character), qPrintable(want), qPrintable(got[Dictionary]),
                   qPrintable(got[Model]), qPrintable(got[Blend]), int(word.toUcs4().size()),
                   g.choices.isEmpty() ? 0.0 : double(g.choices.front().probability),
                   double(g.probabilityOf(model, got[Dictionary])), qPrintable(word.isEmpty() ? "-" : word),
                   entry >= 0 ? double(dictionary.cost(entry)) : 99.0, qPrintable(marked));
        }
        if (got[Blend] != want && showErrors-- > 0)
            printf("  %s  want %s got %s (dictionary %s, model %s)\n", qPrintable(marked), qPrintable(want),
                   qPrintable(got[Blend]), qPrintable(got[Dictionary]), qPrintable(got[Model]));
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
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--dump"))
            dump = true;
    }
    QString dictPath = qEnvironmentVariable("OSTREVAN_READING_DICT");
    if (dictPath.isEmpty())
        dictPath = QStringLiteral(OSTREVAN_BIN_DIR "/reading-dict.bin");
    QString modelPath = qEnvironmentVariable("OSTREVAN_READING_MODEL");
    if (modelPath.isEmpty())
        modelPath = QStringLiteral(OSTREVAN_BIN_DIR "/reading-model.bin");

    const long rssBefore = rssKiB();
    QElapsedTimer timer;
    timer.start();
    ReadingDictionary dictionary;
    if (!dictionary.load(dictPath)) {
        printf("reading dictionary %s missing: run make deps and build\n", qPrintable(dictPath));
        return 1;
    }
    const double loadMs = timer.nsecsElapsed() / 1e6;
    printf("dictionary: %d words, loaded in %.1f ms, %.1f MB held\n", dictionary.size(), loadMs,
           dictionary.memoryBytes() / 1e6);
    timer.start();
    PolyphoneModel model;
    if (!model.load(modelPath)) {
        printf("polyphone model %s missing: run make deps and build\n", qPrintable(modelPath));
        return 1;
    }
    printf("polyphone model: %d readings, loaded in %.1f ms\n", model.readingCount(),
           timer.nsecsElapsed() / 1e6);
    MandarinReader reader(dictionary, &model);

    const QString dir = corpusDir();
    if (dir.isEmpty()) {
        printf("CPP corpus not found (shared/g2p/cpp, or set OSTREVAN_CPP_DIR)\n");
    } else {
        Score all;
        Score test;
        for (const QString &split : {QStringLiteral("dev"), QStringLiteral("test")}) {
            const Score s = polyphones(dictionary, model, dir, split, split == u"dev" ? showErrors : 0,
                                       dump && split == u"dev");
            printf("polyphones, CPP %s (%d items):", qPrintable(split), s.tally[Blend].total);
            for (int k = 0; k < Sources; ++k)
                printf(" %s %.2f%%%s", kSourceNames[k], s.tally[k].percent(), k + 1 < Sources ? "," : "");
            printf("\n  blend counting a neutral tone for the citation tone: %.2f%%\n",
                   s.blendOrNeutral.percent());
            all.chars += s.chars;
            all.wallNs += s.wallNs;
            all.cpuNs += s.cpuNs;
            if (split == u"test")
                test = s;
        }
        // The polyphones most used in ordinary text: the cheapest single
        // characters of the phrase dictionary among those the set scores.
        QList<QPair<float, QString>> common;
        for (auto it = test.byChar.begin(); it != test.byChar.end(); ++it) {
            const int entry = dictionary.find(it.key());
            if (entry >= 0 && model.isPolyphone(it.key().toUcs4().value(0)))
                common.append({dictionary.cost(entry), it.key()});
        }
        std::sort(common.begin(), common.end());
        printf("the 30 most used polyphones, CPP test (dictionary / model / blend, items):\n ");
        std::array<Tally, Sources> sum;
        for (qsizetype k = 0; k < std::min<qsizetype>(30, common.size()); ++k) {
            const auto &t = test.byChar[common[k].second];
            printf(" %s %.0f/%.0f/%.0f (%d)%s", qPrintable(common[k].second), t[Dictionary].percent(),
                   t[Model].percent(), t[Blend].percent(), t[Blend].total, k % 6 == 5 ? "\n " : "");
            for (int s = 0; s < Sources; ++s) {
                sum[s].right += t[s].right;
                sum[s].total += t[s].total;
            }
        }
        printf("\n  together: dictionary %.2f%%, model %.2f%%, blend %.2f%% of %d items\n",
               sum[Dictionary].percent(), sum[Model].percent(), sum[Blend].percent(), sum[Blend].total);
        printf("speed of the front end (blend): %.3f ms per 100 characters of processor time, %.3f ms wall "
               "(%d characters)\n",
               all.cpuNs / 1e6 * 100.0 / std::max(1, all.chars),
               all.wallNs / 1e6 * 100.0 / std::max(1, all.chars), all.chars);
    }
    const long rssAfter = rssKiB();
    printf(
        "extra memory after loading and reading: %.1f MB (resident); held by the dictionary %.1f MB, by the "
        "model %.1f MB\n",
        (rssAfter - rssBefore) / 1024.0, dictionary.memoryBytes() / 1e6, model.memoryBytes() / 1e6);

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
