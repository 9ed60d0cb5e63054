#include "speech/reading/PolyphoneModel.h"

#include "log/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr char kMagic[] = "OSTRG2PM";
constexpr uint32_t kVersion = 2;
// In a character's count of readings: the network was trained on it.
constexpr uint32_t kTrained = 0x80000000u;
constexpr qint64 kHeaderBytes = 48;
// Indexes of the vocabulary's markers.
constexpr uint32_t kUnknown = 1;
constexpr uint32_t kBegin = 2;
constexpr uint32_t kEnd = 3;

QMutex g_sharedLock;
std::unique_ptr<PolyphoneModel> g_shared;
qint64 g_loadMs = -1;

// e^x for the gates, in plain arithmetic that the compiler turns into vector
// code (the library's expf is a call per value): 2^n times a polynomial for
// the remainder, relative error below 2e-7 over the range used.
inline float expApprox(float x)
{
    x = std::clamp(x, -87.0f, 88.0f);
    // Rounds to the nearest integer: adding 1.5 * 2^23 leaves no fraction bits.
    const float n = (x * 1.44269504f + 12582912.0f) - 12582912.0f;
    const float r = x - n * 0.693145752f - n * 1.42860677e-6f;
    float p = 1.0f / 720;
    p = p * r + 1.0f / 120;
    p = p * r + 1.0f / 24;
    p = p * r + 1.0f / 6;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const int32_t bits = (int32_t(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return p * scale;
}

// Sigmoid over a block of values, in place.
inline void sigmoidAll(float *v, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        v[k] = 1.0f / (1.0f + expApprox(-v[k]));
}

// Where a sentence ends, for the model: it reads one sentence at a time.
bool endsSentence(char16_t c)
{
    return QStringView(u"。！？!?；;\n…").contains(QChar(c));
}

} // namespace

PolyphoneModel::PolyphoneModel() = default;
PolyphoneModel::~PolyphoneModel() = default;

void PolyphoneModel::clear()
{
    m_vocab = m_embed = m_hidden = m_fc = m_classes = m_chars = 0;
    m_embedding = m_fc1Bias = m_fc2 = m_fc2Bias = nullptr;
    m_weightIh[0] = m_weightIh[1] = m_bias[0] = m_bias[1] = nullptr;
    m_entries = nullptr;
    m_candidates = nullptr;
    m_weightHhT[0].clear();
    m_weightHhT[1].clear();
    m_fc1T.clear();
    m_names.clear();
    m_projections.reset();
    m_projectionStore.clear();
    if (m_file.isOpen())
        m_file.close(); // unmaps
}

bool PolyphoneModel::load(const QString &path)
{
    clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = m_file.size();
    const uchar *base = size >= kHeaderBytes ? m_file.map(0, size) : nullptr;
    if (!base || std::memcmp(base, kMagic, 8) != 0) {
        clear();
        return false;
    }
    uint32_t h[8];
    std::memcpy(h, base + 8, sizeof h);
    const auto [version, vocab, embed, hidden, fc, classes, chars, candidateIds] = h;
    // Sizes far past the network's keep the arithmetic below from overflowing.
    if (version != kVersion || vocab < 4 || vocab > 1'000'000 || embed == 0 || embed > 4096 || hidden == 0 ||
        hidden > 4096 || fc == 0 || fc > 4096 || classes == 0 || classes > 65535 || chars > 1'000'000 ||
        candidateIds > 10'000'000) {
        clear();
        return false;
    }
    const qint64 gates = 4 * qint64(hidden);
    const qint64 floats = qint64(vocab) * embed + 2 * (gates * embed + gates * hidden + gates) +
                          qint64(fc) * 2 * hidden + fc + qint64(classes) * fc + classes;
    const qint64 entriesAt = kHeaderBytes + floats * 4;
    const qint64 candidatesAt = entriesAt + qint64(chars) * 16;
    const qint64 namesAt = candidatesAt + (qint64(candidateIds) * 2 + 3) / 4 * 4;
    if (namesAt > size) {
        clear();
        return false;
    }
    const auto *f = reinterpret_cast<const float *>(base + kHeaderBytes);
    m_embedding = f;
    f += qint64(vocab) * embed;
    const float *weightHh[2];
    for (int d = 0; d < 2; ++d) {
        m_weightIh[d] = f;
        f += gates * embed;
        weightHh[d] = f;
        f += gates * hidden;
        m_bias[d] = f;
        f += gates;
    }
    const float *fc1 = f;
    f += qint64(fc) * 2 * hidden;
    m_fc1Bias = f;
    f += fc;
    m_fc2 = f;
    f += qint64(classes) * fc;
    m_fc2Bias = f;
    const auto *entries = reinterpret_cast<const CharEntry *>(base + entriesAt);
    const auto *candidates = reinterpret_cast<const uint16_t *>(base + candidatesAt);
    // A damaged file must not send a lookup out of the mapping.
    for (uint32_t i = 0; i < chars; ++i) {
        const CharEntry &e = entries[i];
        if (e.vocab >= vocab || qint64(e.candidates) + (e.count & ~kTrained) > candidateIds ||
            (i > 0 && entries[i - 1].codepoint >= e.codepoint)) {
            clear();
            return false;
        }
    }
    for (uint32_t i = 0; i < candidateIds; ++i) {
        if (candidates[i] >= classes) {
            clear();
            return false;
        }
    }
    std::vector<QString> names;
    names.reserve(classes);
    qint64 pos = namesAt;
    for (uint32_t i = 0; i < classes; ++i) {
        const uint8_t length = pos < size ? base[pos] : 0;
        if (length == 0 || pos + 1 + length > size) {
            clear();
            return false;
        }
        names.push_back(QString::fromLatin1(reinterpret_cast<const char *>(base + pos + 1), length));
        pos += 1 + length;
    }

    m_vocab = vocab;
    m_embed = embed;
    m_hidden = hidden;
    m_fc = fc;
    m_classes = classes;
    m_chars = chars;
    m_entries = entries;
    m_candidates = candidates;
    m_names = std::move(names);
    for (int d = 0; d < 2; ++d) {
        m_weightHhT[d].resize(size_t(gates) * hidden);
        for (qint64 g = 0; g < gates; ++g) {
            for (uint32_t k = 0; k < hidden; ++k)
                m_weightHhT[d][size_t(k * gates + g)] =
                    weightHh[d][g * hidden + k] * (g / hidden == 2 ? 2.0f : 1.0f);
        }
    }
    m_fc1T.resize(size_t(2 * hidden) * fc);
    for (uint32_t j = 0; j < fc; ++j) {
        for (uint32_t k = 0; k < 2 * hidden; ++k)
            m_fc1T[size_t(k) * fc + j] = fc1[size_t(j) * 2 * hidden + k];
    }
    m_projections.reset(new std::atomic<float *>[vocab]);
    for (uint32_t i = 0; i < vocab; ++i)
        m_projections[i].store(nullptr, std::memory_order_relaxed);
    return true;
}

qint64 PolyphoneModel::memoryBytes() const
{
    qint64 bytes = m_file.isOpen() ? m_file.size() : 0;
    bytes += qint64(m_weightHhT[0].size() + m_weightHhT[1].size() + m_fc1T.size()) * 4;
    bytes += qint64(m_vocab) * qint64(sizeof(void *));
    for (const QString &s : m_names)
        bytes += 32 + s.size() * 2;
    QMutexLocker lock(&m_cacheLock);
    bytes += qint64(m_projectionStore.size()) * 8 * m_hidden * 4;
    return bytes;
}

const PolyphoneModel::CharEntry *PolyphoneModel::entryOf(char32_t c) const
{
    const CharEntry *end = m_entries + m_chars;
    const CharEntry *it =
        std::lower_bound(m_entries, end, c, [](const CharEntry &e, char32_t k) { return e.codepoint < k; });
    return it != end && it->codepoint == c ? it : nullptr;
}

bool PolyphoneModel::isPolyphone(char32_t c) const
{
    const CharEntry *e = entryOf(c);
    return e && (e->count & kTrained) && (e->count & ~kTrained) >= 2;
}

QStringList PolyphoneModel::readingsOf(char32_t c) const
{
    QStringList out;
    if (const CharEntry *e = entryOf(c)) {
        for (uint32_t k = 0; k < (e->count & ~kTrained); ++k)
            out.append(m_names[m_candidates[e->candidates + k]]);
    }
    return out;
}

QString PolyphoneModel::readingName(int reading) const
{
    return reading >= 0 && size_t(reading) < m_names.size() ? m_names[size_t(reading)] : QString();
}

const float *PolyphoneModel::projection(uint32_t vocab) const
{
    if (const float *p = m_projections[vocab].load(std::memory_order_acquire))
        return p;
    QMutexLocker lock(&m_cacheLock);
    if (const float *p = m_projections[vocab].load(std::memory_order_acquire))
        return p;
    const uint32_t gates = 4 * m_hidden;
    std::unique_ptr<float[]> p(new float[2 * gates]);
    const float *x = m_embedding + size_t(vocab) * m_embed;
    for (int d = 0; d < 2; ++d) {
        float *out = p.get() + d * gates;
        const float *w = m_weightIh[d];
        for (uint32_t g = 0; g < gates; ++g) {
            float sum = m_bias[d][g];
            const float *row = w + size_t(g) * m_embed;
            for (uint32_t k = 0; k < m_embed; ++k)
                sum += row[k] * x[k];
            out[g] = g / m_hidden == 2 ? 2.0f * sum : sum;
        }
    }
    float *raw = p.get();
    m_projectionStore.push_back(std::move(p));
    m_projections[vocab].store(raw, std::memory_order_release);
    return raw;
}

std::vector<PolyphoneModel::Guess> PolyphoneModel::guess(QStringView text) const
{
    std::vector<Guess> out;
    if (isEmpty())
        return out;
    std::vector<uint32_t> ids;
    std::vector<qsizetype> positions;
    std::vector<const CharEntry *> targets; // per id; null where nothing is decided
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        ids.assign(1, kBegin);
        positions.assign(1, -1);
        targets.assign(1, nullptr);
        bool any = false;
        while (i < n) {
            char32_t c = text[i].unicode();
            const qsizetype at = i;
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            ++i;
            const CharEntry *e = entryOf(c);
            ids.push_back(e ? e->vocab : kUnknown);
            positions.push_back(at);
            const bool decided = e && (e->count & kTrained) && (e->count & ~kTrained) >= 2;
            targets.push_back(decided ? e : nullptr);
            any = any || decided;
            if (c < 0x10000 && endsSentence(char16_t(c)))
                break;
        }
        if (!any)
            continue;
        ids.push_back(kEnd);
        positions.push_back(-1);
        targets.push_back(nullptr);
        guessSentence(ids, positions, targets, false, &out);
    }
    return out;
}

PolyphoneModel::Guess PolyphoneModel::guessAt(QStringView sentence, qsizetype at, bool allReadings) const
{
    std::vector<Guess> out;
    if (isEmpty())
        return {};
    std::vector<uint32_t> ids{kBegin};
    std::vector<qsizetype> positions{-1};
    std::vector<const CharEntry *> targets{nullptr};
    static const CharEntry unknown{0, kUnknown, 0, 0};
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        char32_t c = sentence[i].unicode();
        const qsizetype from = i;
        if (QChar::isHighSurrogate(c) && i + 1 < sentence.size() && sentence[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(sentence[i], sentence[i + 1]);
            ++i;
        }
        const CharEntry *e = entryOf(c);
        ids.push_back(e ? e->vocab : kUnknown);
        positions.push_back(from);
        targets.push_back(from == at ? (e ? e : &unknown) : nullptr);
    }
    ids.push_back(kEnd);
    positions.push_back(-1);
    targets.push_back(nullptr);
    guessSentence(ids, positions, targets, allReadings, &out);
    return out.empty() ? Guess{} : out.front();
}

void PolyphoneModel::guessSentence(const std::vector<uint32_t> &ids, const std::vector<qsizetype> &positions,
                                   const std::vector<const CharEntry *> &targets, bool allReadings,
                                   std::vector<Guess> *out) const
{
    const size_t n = ids.size();
    const uint32_t H = m_hidden;
    const uint32_t G = 4 * H;
    size_t first = n, last = 0;
    for (size_t t = 0; t < n; ++t) {
        if (targets[t]) {
            first = std::min(first, t);
            last = t;
        }
    }
    // Hidden states of both directions at every position the model decides.
    std::vector<float> states(n * 2 * H, 0.0f);
    std::vector<float> gates(G);
    std::vector<float> h(H), c(H), tc(H);
    for (int d = 0; d < 2; ++d) {
        std::fill(h.begin(), h.end(), 0.0f);
        std::fill(c.begin(), c.end(), 0.0f);
        const float *whh = m_weightHhT[d].data();
        // Forward runs from the start to the last decided position, backward
        // from the end to the first: states past those are never read.
        const size_t steps = d == 0 ? last + 1 : n - first;
        for (size_t s = 0; s < steps; ++s) {
            const size_t t = d == 0 ? s : n - 1 - s;
            const float *x = projection(ids[t]) + d * G;
            float *gt = gates.data();
            std::copy(x, x + G, gt);
            for (uint32_t k = 0; k < H; ++k) {
                const float hk = h[k];
                const float *row = whh + size_t(k) * G;
                for (uint32_t g = 0; g < G; ++g)
                    gt[g] += row[g] * hk;
            }
            // The cell gate's rows were doubled at loading: tanh(x) = 2 sigmoid(2x) - 1.
            sigmoidAll(gt, G);
            for (uint32_t j = 0; j < H; ++j) {
                c[j] = gt[H + j] * c[j] + gt[j] * (2.0f * gt[2 * H + j] - 1.0f);
                tc[j] = 2.0f * c[j];
            }
            sigmoidAll(tc.data(), H);
            for (uint32_t j = 0; j < H; ++j)
                h[j] = gt[3 * H + j] * (2.0f * tc[j] - 1.0f);
            if (targets[t])
                std::copy(h.begin(), h.end(), states.begin() + ptrdiff_t(t * 2 * H + d * H));
        }
    }
    std::vector<float> hidden(m_fc);
    for (size_t t = first; t <= last && t < n; ++t) {
        const CharEntry *e = targets[t];
        if (!e)
            continue;
        const float *joined = states.data() + t * 2 * H;
        std::copy(m_fc1Bias, m_fc1Bias + m_fc, hidden.begin());
        for (uint32_t k = 0; k < 2 * H; ++k) {
            const float v = joined[k];
            const float *row = m_fc1T.data() + size_t(k) * m_fc;
            for (uint32_t j = 0; j < m_fc; ++j)
                hidden[j] += row[j] * v;
        }
        for (float &v : hidden)
            v = std::max(v, 0.0f);
        Guess guess;
        guess.at = positions[t];
        guess.character = e->codepoint;
        float top = -INFINITY;
        const uint32_t count = allReadings ? m_classes : e->count & ~kTrained;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t cls = allReadings ? k : m_candidates[e->candidates + k];
            const float *row = m_fc2 + size_t(cls) * m_fc;
            float score = m_fc2Bias[cls];
            for (uint32_t j = 0; j < m_fc; ++j)
                score += row[j] * hidden[j];
            guess.choices.append({int(cls), score});
            top = std::max(top, score);
        }
        float sum = 0;
        for (Choice &ch : guess.choices) {
            ch.probability = std::exp(ch.probability - top);
            sum += ch.probability;
        }
        for (Choice &ch : guess.choices)
            ch.probability /= sum;
        std::stable_sort(guess.choices.begin(), guess.choices.end(),
                         [](const Choice &a, const Choice &b) { return a.probability > b.probability; });
        out->push_back(std::move(guess));
    }
}

QString PolyphoneModel::Guess::best(const PolyphoneModel &model) const
{
    return choices.isEmpty() ? QString() : model.readingName(choices.front().reading);
}

float PolyphoneModel::Guess::probabilityOf(const PolyphoneModel &model, QStringView reading) const
{
    for (const Choice &c : choices) {
        if (model.readingName(c.reading) == reading)
            return c.probability;
    }
    return 0;
}

float PolyphoneModel::Guess::margin() const
{
    if (choices.isEmpty())
        return 0;
    return choices.front().probability - (choices.size() > 1 ? choices[1].probability : 0.0f);
}

QString PolyphoneModel::defaultPath()
{
    const QString forced = qEnvironmentVariable("OSTREVAN_READING_MODEL");
    if (!forced.isEmpty())
        return forced;
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString beside = dir + QStringLiteral("/reading-model.bin");
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = dir + QStringLiteral("/../share/ostrevan/reading-model.bin");
    if (QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
    return beside;
}

const PolyphoneModel &PolyphoneModel::shared()
{
    QMutexLocker lock(&g_sharedLock);
    if (!g_shared) {
        QElapsedTimer timer;
        timer.start();
        g_shared = std::make_unique<PolyphoneModel>();
        const QString path = defaultPath();
        const bool loaded = g_shared->load(path);
        g_loadMs = timer.elapsed();
        if (loaded)
            WLOG(LogInfo, "polyphone model %s loaded in %lld ms", qPrintable(path), g_loadMs);
        else
            WLOG(LogWarning, "polyphone model %s missing or damaged; polyphones read by the dictionary alone",
                 qPrintable(path));
    }
    return *g_shared;
}

qint64 PolyphoneModel::sharedLoadMilliseconds()
{
    QMutexLocker lock(&g_sharedLock);
    return g_loadMs;
}
