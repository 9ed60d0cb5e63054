#include "remote/RemoteQr.h"

#include <qrencode.h>

QList<QList<bool>> RemoteQr::encode(const QString &text)
{
    QList<QList<bool>> rows;
    const QByteArray bytes = text.toUtf8();
    // Medium error correction: a phone still reads it off a glossy screen.
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return rows;
    for (int y = 0; y < code->width; ++y) {
        QList<bool> row;
        row.reserve(code->width);
        for (int x = 0; x < code->width; ++x)
            row << bool(code->data[y * code->width + x] & 1);
        rows << row;
    }
    QRcode_free(code);
    return rows;
}
