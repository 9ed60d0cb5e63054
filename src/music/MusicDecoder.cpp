#include "music/MusicDecoder.h"

#include "common/SystemCodec.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <algorithm>
#include <cmath>

MusicDecoder::~MusicDecoder()
{
    close();
}

bool MusicDecoder::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
    // libsndfile would block for ever on a FIFO without a writer and cannot read
    // a folder; only a regular file can be music.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        m_error = QStringLiteral("file not found: %1").arg(path);
        return false;
    }
    if (!info.isFile()) {
        m_error = QStringLiteral("not a regular file: %1").arg(path);
        return false;
    }
    if (!info.isReadable()) {
        m_error = QStringLiteral("no permission to read %1").arg(path);
        return false;
    }

    SF_INFO sfInfo{};
#ifdef _WIN32
    // The ANSI code page cannot name every file; libsndfile takes wide names there.
    SNDFILE *file = sf_wchar_open(reinterpret_cast<const wchar_t *>(path.utf16()), SFM_READ, &sfInfo);
#else
    SNDFILE *file = sf_open(SystemCodec::toSystem(path).constData(), SFM_READ, &sfInfo);
#endif
    if (!file) {
        // libsndfile's own message is often about the last decoder it tried
        // ("possibly a pipe?"), which misleads more than it helps.
        m_error = QStringLiteral("cannot open %1: not an audio format that can be played").arg(path);
        return false;
    }
    if (sfInfo.channels < 1 || sfInfo.samplerate < 1) {
        sf_close(file);
        m_error = QStringLiteral("cannot open %1: no audio stream").arg(path);
        return false;
    }
    m_file = file;
    m_sampleRate = sfInfo.samplerate;
    m_channels = sfInfo.channels;
    m_frames = sfInfo.frames >= 0 && sfInfo.frames < SF_COUNT_MAX ? sfInfo.frames : -1;
    return true;
}

void MusicDecoder::close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_sampleRate = 0;
    m_channels = 0;
    m_frames = -1;
}

qint64 MusicDecoder::lengthMs() const
{
    if (m_frames < 0 || m_sampleRate <= 0)
        return -1;
    return m_frames * 1000 / m_sampleRate;
}

qint64 MusicDecoder::readFrames(qint64 maxFrames)
{
    if (!m_file || maxFrames <= 0)
        return m_file ? 0 : -1;
    const size_t needed = static_cast<size_t>(maxFrames) * static_cast<size_t>(m_channels);
    if (m_scratch.size() < needed)
        m_scratch.resize(needed);
    // Read as float, which libsndfile normalises to -1..1 for every format:
    // read as short, floating-point files (WAV, and what the MP3, Vorbis and
    // Opus decoders produce) come out unscaled, i.e. near zero.
    const sf_count_t got = sf_readf_float(m_file, m_scratch.data(), maxFrames);
    if (got < 0 || (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)) {
        m_error =
            QStringLiteral("cannot read %1: %2").arg(m_path, QString::fromLocal8Bit(sf_strerror(m_file)));
        return -1;
    }
    return got;
}

qint64 MusicDecoder::readStereo(qint16 *out, qint64 maxFrames, int leftVolume, int rightVolume)
{
    const qint64 got = readFrames(maxFrames);
    if (got <= 0)
        return got;
    const float left = 32768.0f * static_cast<float>(std::clamp(leftVolume, 0, 100)) / 100.0f;
    const float right = 32768.0f * static_cast<float>(std::clamp(rightVolume, 0, 100)) / 100.0f;
    const auto toSample = [](float value) {
        // Beyond full scale clips rather than wrapping into loud clicks.
        return static_cast<qint16>(std::clamp(std::lrint(value), -32768L, 32767L));
    };
    const float *in = m_scratch.data();
    const int rightSource = m_channels > 1 ? 1 : 0;
    for (qint64 i = 0; i < got; ++i) {
        out[2 * i] = toSample(in[0] * left);
        out[2 * i + 1] = toSample(in[rightSource] * right);
        in += m_channels;
    }
    return got;
}

qint64 MusicDecoder::readStereo(float *out, qint64 maxFrames)
{
    const qint64 got = readFrames(maxFrames);
    if (got <= 0)
        return got;
    const float *in = m_scratch.data();
    const int rightSource = m_channels > 1 ? 1 : 0;
    for (qint64 i = 0; i < got; ++i) {
        out[2 * i] = in[0];
        out[2 * i + 1] = in[rightSource];
        in += m_channels;
    }
    return got;
}

bool MusicDecoder::rewind()
{
    if (!m_file)
        return false;
    return sf_seek(m_file, 0, SEEK_SET) == 0;
}
