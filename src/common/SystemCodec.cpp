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

} // namespace SystemCodec
