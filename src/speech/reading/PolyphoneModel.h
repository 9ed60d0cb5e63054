#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The learned polyphone reader: a one-layer bidirectional LSTM over a
// sentence's characters that scores, at each polyphonic character, the
// character's own readings (the g2pM network, in the compact file the build
// makes from data/g2pm). The file is mapped and its weights used in place.
class PolyphoneModel
{
public:
    struct Choice
    {
        int reading = -1; // index into the model's readings
        float probability = 0;
    };
    // The model's view of one polyphonic character of a text.
    struct Guess
    {
        qsizetype at = -1; // UTF-16 position in the text
        char32_t character = 0;
        // The character's own readings, most probable first, probabilities
        // summing to 1 over them.
        QVarLengthArray<Choice, 6> choices;

        QString best(const PolyphoneModel &model) const;
        // The probability the model gives `reading` ("xing2"); 0 when it is
        // not one of the character's readings.
        float probabilityOf(const PolyphoneModel &model, QStringView reading) const;
        // How far the best reading is ahead of the next one.
        float margin() const;
    };

    PolyphoneModel();
    ~PolyphoneModel();
    PolyphoneModel(const PolyphoneModel &) = delete;
    PolyphoneModel &operator=(const PolyphoneModel &) = delete;

    // Replaces the content with the file's; false (and empty) when the file is
    // missing or not a model file.
    bool load(const QString &path);
    bool isEmpty() const { return m_chars == 0; }
    // Bytes held in memory: the mapped file and what reading has cached.
    qint64 memoryBytes() const;

    // Whether the model decides between readings of this character: it has
    // two or more, and the network was trained to tell them apart.
    bool isPolyphone(char32_t c) const;
    // The character's own readings ("xing2", "hang2"...); empty when unknown.
    QStringList readingsOf(char32_t c) const;
    QString readingName(int reading) const;
    int readingCount() const { return int(m_names.size()); }

    // Every polyphonic character of `text`, in order. The text is read a
    // sentence at a time; a sentence without polyphones costs nothing.
    std::vector<Guess> guess(QStringView text) const;
    // The model's view of the character at `at` of a sentence; with
    // `allReadings` it chooses among all the readings it knows, as the
    // published network does (for measuring).
    Guess guessAt(QStringView sentence, qsizetype at, bool allReadings) const;

    // The model the program uses, loaded at the first call from defaultPath().
    // When the file is missing it stays empty and one warning is logged.
    static const PolyphoneModel &shared();
    // The file named by OSTREVAN_READING_MODEL when set (tests, tools), else
    // "reading-model.bin" next to the program, or in ../share/ostrevan from it.
    static QString defaultPath();
    // Milliseconds the shared model took to load; -1 before it did.
    static qint64 sharedLoadMilliseconds();

private:
    struct CharEntry
    {
        uint32_t codepoint;
        uint32_t vocab;
        uint32_t candidates;
        uint32_t count;
    };
    static_assert(sizeof(CharEntry) == 16);

    void clear();
    const CharEntry *entryOf(char32_t c) const;
    // The input weights times the character's embedding, both directions
    // (8 * hidden values), worked out at the first use of each character.
    const float *projection(uint32_t vocab) const;
    void guessSentence(const std::vector<uint32_t> &ids, const std::vector<qsizetype> &positions,
                       const std::vector<const CharEntry *> &targets, bool allReadings,
                       std::vector<Guess> *out) const;

    QFile m_file;
    uint32_t m_vocab = 0, m_embed = 0, m_hidden = 0, m_fc = 0, m_classes = 0, m_chars = 0;
    const float *m_embedding = nullptr;
    const float *m_weightIh[2] = {nullptr, nullptr};
    const float *m_bias[2] = {nullptr, nullptr};
    const float *m_fc1Bias = nullptr;
    const float *m_fc2 = nullptr;
    const float *m_fc2Bias = nullptr;
    const CharEntry *m_entries = nullptr;
    const uint16_t *m_candidates = nullptr;
    // Transposed copies, so that the inner loops run over contiguous gates.
    std::vector<float> m_weightHhT[2]; // [hidden][4 * hidden]
    std::vector<float> m_fc1T;         // [2 * hidden][fc]
    std::vector<QString> m_names;

    mutable QMutex m_cacheLock;
    mutable std::unique_ptr<std::atomic<float *>[]> m_projections;
    mutable std::vector<std::unique_ptr<float[]>> m_projectionStore;
};
