/*
 * Keeps the paired phones in pairing order and mirrors them to a JSON file. add and revoke change
 * the list and rewrite the whole file through save, while touch changes only memory. A session
 * token leaves add once; afterwards only its SHA-256 hex is kept, and find hashes the presented
 * token to compare. Every removal, including eviction of the oldest phone when the list is full,
 * emits revoked.
 */
#include "remote/RemotePhones.h"

#include "common/AppPaths.h"
#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "log/Log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

// Fills whole 32-bit words, so count should be a multiple of 4; the callers here pass 32, 8 and
// 16.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

QByteArray base64url(const QByteArray &bytes)
{
    // URL-safe alphabet without padding: 32 bytes encode to 43 characters, 16 bytes to 22.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

RemotePhones::RemotePhones(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    load();
}

QString RemotePhones::defaultPath()
{
    return AppPaths::configDir() + QStringLiteral("/remote-phones.json");
}

QByteArray RemotePhones::hashOf(const QByteArray &token)
{
    // Hex of a SHA-256 digest is always 64 characters, the length load requires.
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

QString RemotePhones::cleanName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        // Drops non-printable characters such as control codes before simplified collapses
        // whitespace runs and trims the ends.
        if (c.isPrint())
            out += c;
    }
    // Cut after simplifying, so runs of spaces don't use up the 20 characters. A name of only
    // spaces or control characters ends empty and gets the default.
    out = out.simplified().left(kMaxNameLength);
    return out.isEmpty() ? QStringLiteral("手机") : out;
}

QByteArray RemotePhones::add(const QString &name, Phone *added)
{
    const QByteArray token = base64url(randomBytes(32));
    Phone phone;
    // 8 random bytes in hex give a 16-character id.
    phone.id = QString::fromLatin1(randomBytes(8).toHex());
    phone.name = cleanName(name);
    phone.tokenHash = hashOf(token);
    phone.csrf = base64url(randomBytes(16));
    phone.paired = Clock::localNow();
    phone.lastSeen = phone.paired;
    // Evicts from the front, the earliest added or loaded phone, one at a time until there is
    // room. Each one is announced as revoked before the new phone is added.
    while (m_phones.size() >= kMaxPhones) {
        const Phone oldest = m_phones.takeFirst();
        emit revoked(oldest.id);
    }
    m_phones << phone;
    // A failed save is only logged, so the phone stays paired for this run.
    save();
    if (added)
        *added = phone;
    emit phonesChanged();
    return token;
}

const RemotePhones::Phone *RemotePhones::find(const QByteArray &token) const
{
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = hashOf(token);
    for (const Phone &phone : m_phones) {
        // The pointer points into m_phones; a later add or revoke may invalidate it.
        if (phone.tokenHash == hash)
            return &phone;
    }
    return nullptr;
}

bool RemotePhones::revoke(const QString &id)
{
    for (qsizetype i = 0; i < m_phones.size(); ++i) {
        if (m_phones.at(i).id == id) {
            WLOG(LogInfo, "phone %s unpaired", qPrintable(id));
            m_phones.removeAt(i);
            save();
            emit revoked(id);
            emit phonesChanged();
            return true;
        }
    }
    return false;
}

// Memory only: lastSeen is not written to the file, and load sets it to the pairing time.
void RemotePhones::touch(const QString &id)
{
    for (Phone &phone : m_phones) {
        if (phone.id == id)
            phone.lastSeen = Clock::localNow();
    }
}

void RemotePhones::load()
{
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        WLOG(LogError, "cannot read %s: %s", qPrintable(m_path), qPrintable(file.errorString()));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse failure or a top level that is not an array leaves the list empty. The file stays as
    // it is until the next add or revoke rewrites it.
    if (!doc.isArray()) {
        WLOG(LogError, "%s is damaged, no phone stays paired: %s", qPrintable(m_path),
             qPrintable(error.errorString()));
        return;
    }
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject o = value.toObject();
        Phone phone;
        phone.id = o.value(QStringLiteral("id")).toString();
        phone.name = cleanName(o.value(QStringLiteral("name")).toString());
        phone.tokenHash = o.value(QStringLiteral("tokenSha256")).toString().toLatin1();
        phone.csrf = o.value(QStringLiteral("csrf")).toString().toLatin1();
        // An unreadable date gives an invalid QDateTime, which is kept.
        phone.paired = QDateTime::fromString(o.value(QStringLiteral("paired")).toString(), Qt::ISODate);
        phone.lastSeen = phone.paired;
        // Entries without an id, with a hash that is not 64 characters, or without a csrf value
        // are skipped without a log line.
        if (phone.id.isEmpty() || phone.tokenHash.size() != 64 || phone.csrf.isEmpty())
            continue;
        m_phones << phone;
    }
}

void RemotePhones::save() const
{
    if (m_path.isEmpty())
        return;
    QJsonArray array;
    for (const Phone &phone : m_phones) {
        array.append(QJsonObject{
            {QStringLiteral("id"), phone.id},
            {QStringLiteral("name"), phone.name},
            {QStringLiteral("tokenSha256"), QString::fromLatin1(phone.tokenHash)},
            {QStringLiteral("csrf"), QString::fromLatin1(phone.csrf)},
            {QStringLiteral("paired"), phone.paired.toString(Qt::ISODate)},
        });
    }
    QString error;
    if (!AtomicFile::write(m_path, QJsonDocument(array).toJson(), &error)) {
        WLOG(LogError, "cannot write %s: %s", qPrintable(m_path), qPrintable(error));
        return;
    }
    // Only hashes, but nobody else on the computer needs to read them.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}
