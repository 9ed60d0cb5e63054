#include "SoundCheck.h"

#include "common/WavHeader.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

SoundLevel measureWav(const QString &path)
{
    SoundLevel level;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return level;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return level;
    int channels = 0;
    int bits = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        if (id == "fmt " && pos + 24 <= bytes.size()) {
            channels = qFromLittleEndian<quint16>(bytes.constData() + pos + 10);
            bits = qFromLittleEndian<quint16>(bytes.constData() + pos + 22);
        } else if (id == "data") {
            if (bits != 16 || channels < 1)
                return level;
            // A recorder stopped by a signal may leave the size unpatched: take what is there.
            const qsizetype end = (size == 0 || size == 0xFFFFFFFFu)
                                      ? bytes.size()
                                      : std::min<qsizetype>(bytes.size(), pos + 8 + qsizetype(size));
            double sum = 0;
            qint64 count = 0;
            for (qsizetype p = pos + 8; p + 2 <= end; p += 2, ++count) {
                const double s = qFromLittleEndian<qint16>(bytes.constData() + p) / 32768.0;
                level.peak = std::max(level.peak, std::fabs(s));
                sum += s * s;
            }
            level.valid = true;
            level.frames = count / channels;
            level.rms = count ? std::sqrt(sum / double(count)) : 0.0;
            return level;
        }
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return level;
}

QString checkCacheLayout(const QByteArray &file)
{
    if (file.size() < 44 + 8000)
        return QStringLiteral("only %1 bytes").arg(file.size());
    if (file.left(44) != WavHeader::make(quint32(file.size() - 44)))
        return QStringLiteral("the header does not match a 16 kHz file of this size");
    if (file.right(8000) != QByteArray(8000, '\0'))
        return QStringLiteral("no 250 ms of silence at the end");
    if (file.mid(44, file.size() - 44 - 8000).count('\0') == file.size() - 44 - 8000)
        return QStringLiteral("no audio before the silence");
    return QString();
}
