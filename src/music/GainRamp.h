#pragma once

#include <QtGlobal>

// The gain of each channel of a stream, changed as a fade rather than a jump:
// a new target is reached over kFadeMs along a raised cosine (smooth at both
// ends, so no click). Time is counted in the frames that pass through
// apply(), i.e. in the audio itself, so a fade sounds the same however the
// output is fed and tests run it without a clock.
class GainRamp
{
public:
    static constexpr int kFadeMs = 150;

    explicit GainRamp(int sampleRate = 44100, int fadeMs = kFadeMs);

    // A new rate (a new track) keeps the gains.
    void setSampleRate(int sampleRate);
    // Fades from where the gains are now to these linear gains.
    void setTarget(float left, float right);
    // Sets the gains at once (a track that starts).
    void jumpTo(float left, float right);

    // Scales `frames` interleaved stereo frames, advancing any fade.
    void apply(float *interleaved, qint64 frames);

    float left() const;
    float right() const;
    bool fading() const { return m_position < m_length; }
    qint64 fadeFrames() const { return m_length; }

private:
    float at(float from, float to) const;

    int m_sampleRate;
    int m_fadeMs;
    float m_fromLeft = 1.0f, m_fromRight = 1.0f;
    float m_toLeft = 1.0f, m_toRight = 1.0f;
    qint64 m_position = 0;
    qint64 m_length = 0;
};
