#include "TestHttp.h"

#include <QTcpSocket>
#include <QTest>

namespace TestHttp {

Response send(int port, const QByteArray &method, const QByteArray &path,
              const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    Response r;
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return r;
    QByteArray request =
        method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    // A POST always carries Content-Length, even with an empty body.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n" + body;
    socket.write(request);
    QByteArray in;
    qsizetype headerEnd = -1;
    qint64 length = -1;
    const bool done = QTest::qWaitFor(
        [&] {
            in += socket.readAll();
            if (headerEnd < 0) {
                headerEnd = in.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return false;
                const QList<QByteArray> lines = in.left(headerEnd).split('\n');
                // The status is the second space-separated word of the first line, so "HTTP/1.1
                // 403 Forbidden" gives 403; a missing word gives 0.
                r.status = lines.value(0).split(' ').value(1).toInt();
                for (const QByteArray &line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        r.headers[line.left(colon).trimmed().toLower()].append(line.mid(colon + 1).trimmed());
                }
                length = r.header("content-length").isEmpty() ? -1 : r.header("content-length").toLongLong();
            }
            if (length >= 0)
                return in.size() - headerEnd - 4 >= length;
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        60000);
    // On timeout the status is forced to 0 even if the headers were parsed, so callers see no
    // answer.
    if (!done) {
        r.status = 0;
        return r;
    }
    r.body = in.mid(headerEnd + 4, length >= 0 ? length : -1);
    return r;
}

} // namespace TestHttp
