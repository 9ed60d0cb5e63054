#pragma once

#include "remote/RemoteBackend.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class RemotePairing;
class RemotePhones;

// One HTTP request as the server received it. Header names are lower case.
struct RemoteRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool https = false;

    QByteArray header(const QByteArray &name) const;
};

struct RemoteReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Type and Content-Length

    QByteArray header(const QByteArray &name) const;
};

// The phone page's server side, without the sockets: the page's files, the
// pairing, and the API, each request checked as strictly as the program's
// own editors check what they take. Every request must name this computer by
// address in Host (a web site re-pointed at the shop's address gets nothing);
// each change needs the session cookie, the session's CSRF token in
// X-CSRF-Token, a JSON body and an Origin of this very page.
class RemoteApi
{
public:
    static constexpr int kMaxText = 500;
    static constexpr int kMaxRepeat = 10;
    static constexpr int kMaxBody = 16 * 1024;
    static constexpr const char *kCookie = "ostrevan_session";

    // None is owned; all outlive this object.
    RemoteApi(RemoteBackend *backend, RemotePhones *phones, RemotePairing *pairing);

    RemoteReply handle(const RemoteRequest &request);

    // The phone holding the session of `request` (its cookie); empty when none.
    QString phoneOf(const RemoteRequest &request) const;
    // Whether a request naming `host` in Host and `origin` in Origin comes
    // from this page (also the check of a live-update connection).
    static bool sameOrigin(const QByteArray &host, const QByteArray &origin, bool https);
    static bool acceptedHost(const QByteArray &host);

    // What the live updates and GET /api/state send.
    static QJsonObject stateJson(const RemoteStatus &status);

private:
    RemoteReply page(const QString &path) const;
    RemoteReply pair(const RemoteRequest &request, const QJsonObject &body);
    RemoteReply announce(const QJsonObject &body, const QString &phoneName);
    RemoteReply control(const QJsonObject &body);
    RemoteReply plan(const QJsonObject &body);
    RemoteReply music(const QJsonObject &body);

    RemoteBackend *m_backend;
    RemotePhones *m_phones;
    RemotePairing *m_pairing;
};
