#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

struct sf_private_tag;

// Reads one music file through libsndfile, which recognises the format from
// the file's contents (MP3, WAV, FLAC, Ogg Vorbis, Opus, ...), and hands out
// interleaved 16-bit stereo frames with a volume per channel applied. Mono
// files play on both channels; of files with more channels the first two play.
// Not thread-safe: one thread uses one decoder.
class MusicDecoder
{
public:
    MusicDecoder() = default;
    ~MusicDecoder();
    MusicDecoder(const MusicDecoder &) = delete;
    MusicDecoder &operator=(const MusicDecoder &) = delete;

    // Opens `path`, closing any file opened before. On failure returns false
    // and errorText() says why.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    QString errorText() const { return m_error; }
    QString path() const { return m_path; }
    int sampleRate() const { return m_sampleRate; }
    int fileChannels() const { return m_channels; }
    // Length in frames as the file header says; -1 when unknown.
    qint64 frames() const { return m_frames; }
    qint64 lengthMs() const;

    // Decodes up to `maxFrames` frames into `out` (2 * maxFrames samples),
    // each channel scaled by its volume (0..100). Returns the frames written,
    // 0 at the end of the stream, -1 on a read error (see errorText()).
    qint64 readStereo(qint16 *out, qint64 maxFrames, int leftVolume, int rightVolume);

    // The same without any volume: full scale is 1.0.
    qint64 readStereo(float *out, qint64 maxFrames);

    // Back to the first frame.
    bool rewind();

private:
    // Reads up to `maxFrames` frames into m_scratch: the count, or -1 (m_error set).
    qint64 readFrames(qint64 maxFrames);
    sf_private_tag *m_file = nullptr;
    QString m_path;
    QString m_error;
    int m_sampleRate = 0;
    int m_channels = 0;
    qint64 m_frames = -1;
    std::vector<float> m_scratch;
};
