#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// A plain HTTP/1.1 client for the console's tests: the request goes out with
// exactly the headers given (no cookie jar, no Origin added behind the test's
// back), and the event loop runs while waiting, so a server in the same
// process answers.
namespace TestHttp {

struct Response
{
    int status = 0;                              // 0: no answer
    QMap<QByteArray, QList<QByteArray>> headers; // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name).value(0); }
};

Response send(int port, const QByteArray &method, const QByteArray &path,
              const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});

} // namespace TestHttp
