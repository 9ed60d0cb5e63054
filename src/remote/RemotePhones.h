#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// The paired phones. A phone holds a random session token in a cookie; only
// the token's SHA-256 is kept here and in the file, so the file alone lets
// no one in. The list survives a restart of the program.
class RemotePhones : public QObject
{
    Q_OBJECT

public:
    struct Phone
    {
        QString id;   // public, names the phone in the list and the API
        QString name; // what the phone called itself, for the operator and the history
        QByteArray tokenHash;
        QByteArray csrf; // sent back with every change the phone asks for
        QDateTime paired;
        QDateTime lastSeen;
    };

    static constexpr int kMaxNameLength = 20;
    static constexpr int kMaxPhones = 50;

    // `path` empty: kept in memory only.
    explicit RemotePhones(const QString &path, QObject *parent = nullptr);

    static QString defaultPath();

    // Adds a phone and returns its session token (base64url, 43 characters).
    // The oldest phone makes room when the list is full.
    QByteArray add(const QString &name, Phone *added = nullptr);
    // The phone holding `token`; nullptr when none (also after revocation).
    const Phone *find(const QByteArray &token) const;
    bool revoke(const QString &id);
    void touch(const QString &id);
    QList<Phone> phones() const { return m_phones; }

    // A phone's name as shown: printable, trimmed, at most kMaxNameLength characters.
    static QString cleanName(const QString &name);

signals:
    void phonesChanged();
    // The phone `id` is no longer paired: its open pages go back to pairing.
    void revoked(const QString &id);

private:
    void load();
    void save() const;
    static QByteArray hashOf(const QByteArray &token);

    QString m_path;
    QList<Phone> m_phones;
};
