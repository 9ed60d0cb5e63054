#include "common/SystemCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace SystemCodec {

QByteArray toSystem(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

QString fromSystem(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QString fromSystem(const char *bytes)
{
    return fromSystem(QByteArray(bytes ? bytes : ""));
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(decoder.decode(bytes));
    return !decoder.hasError();
}

QString fromGb18030(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        *ok = false;
        return QString();
    }
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

QByteArray asUtf8(const QByteArray &bytes, bool *fromWindows)
{
    if (fromWindows)
        *fromWindows = false;
    if (isUtf8(bytes))
        return bytes;
    bool ok = false;
    const QString text = fromGb18030(bytes, &ok);
    if (!ok)
        return bytes;
    if (fromWindows)
        *fromWindows = true;
    return text.toUtf8();
}

} // namespace SystemCodec
