#pragma once

#include <QString>

// The broker connection of a shop or of the head office, from the [mqtt]
// group of an ini file (network.ini in the settings folder for a shop):
// Url, Username, Password, CaFile, Chain, Store.
//
// Certificates are always verified: mqtts:// is required, plain mqtt:// is
// accepted only towards the loopback addresses (a broker on the same PC).
// The password stays in this object; nothing prints it.
class NetworkConfig
{
public:
    enum class State {
        Off,     // no file, or no Url in it: the program runs without the broker
        Invalid, // a Url is given but the settings cannot be used (see error())
        Ready,
    };

    // Reads `path`. `needStore`: a shop needs its Store name, the head office not.
    static NetworkConfig read(const QString &path, bool needStore);
    // The shop's file: network.ini beside settings.xml.
    static QString shopFilePath();

    State state() const { return m_state; }
    // Why the settings cannot be used (English, for the log); empty when usable.
    QString error() const { return m_error; }

    QString host() const { return m_host; }
    int port() const { return m_port; }
    bool tls() const { return m_tls; }
    QString username() const { return m_username; }
    QString password() const { return m_password; }
    // Empty: the system's certificate authorities.
    QString caFile() const { return m_caFile; }
    QString chain() const { return m_chain; }
    QString store() const { return m_store; }

    // The address without the user and password, for the log.
    QString displayUrl() const;

    // A chain or store name is one topic level: not empty, no "/", "+" or "#".
    static bool isValidName(const QString &name);
    // "localhost", 127.0.0.0/8 and ::1.
    static bool isLoopback(const QString &host);

    // For tests and the benchmark: a configuration made in code, checked like a file.
    static NetworkConfig make(const QString &url, const QString &username, const QString &password,
                              const QString &caFile, const QString &chain, const QString &store,
                              bool needStore = true);

private:
    void fail(const QString &error);

    State m_state = State::Off;
    QString m_error;
    QString m_host;
    int m_port = 0;
    bool m_tls = true;
    QString m_username;
    QString m_password;
    QString m_caFile;
    QString m_chain;
    QString m_store;
};
