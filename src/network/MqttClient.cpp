/*
 * Keeps one libmosquitto connection alive on a thread of its own. configure() builds the library
 * handle from the settings, the credentials, TLS and the will, so everything set through the
 * setters must be in place before start(). run() then loops on connect and mosquitto_loop, waiting
 * longer after each failure. The static callbacks run on that thread, turn library events into
 * signals and update the state shared under m_lock. m_changed wakes the waits in publishAndWait(),
 * waitUntilReady() and pause(), and stop() ends the loop by setting m_stopping.
 */
#include "network/MqttClient.h"

#include "log/Log.h"
#include "network/ReconnectDelay.h"

#include <QFile>

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// The keepalive interval, in seconds, that is passed to mosquitto_connect_async.
constexpr int kKeepAliveS = 30;
constexpr const char *kSystemCaDir = "/etc/ssl/certs";
// The number of acknowledged message ids remembered. With 1024 kept, the 1025th acknowledgement
// drops the oldest id.
constexpr size_t kAckMemory = 1024;
// A broker that takes the connection but never answers it is given up after this.
constexpr auto kConnectTimeout = std::chrono::seconds(15);

// call_once makes mosquitto_lib_init run once per process, however many clients are built and from
// whichever thread.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// MOSQ_ERR_ERRNO means the cause is in errno. The caller passes errno as saved right after the
// failing call, because later calls may overwrite it.
QString describe(int rc, int savedErrno)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttClient::MqttClient(const NetworkConfig &config, const QString &clientId, QObject *parent)
    : QObject(parent), m_config(config), m_clientId(clientId.toUtf8()),
      m_firstDelayMs(ReconnectDelay::kFirstMs), m_maxDelayMs(ReconnectDelay::kMaxMs)
{
}

// The loop thread is ended before the handle it drives is destroyed. m_mosq is null when
// configure() never ran.
MqttClient::~MqttClient()
{
    stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

void MqttClient::setWill(const QString &topic, const QByteArray &payload, bool retain)
{
    m_willTopic = topic.toUtf8();
    m_willPayload = payload;
    m_willRetain = retain;
}

void MqttClient::setSubscriptions(const QStringList &filters)
{
    m_filters = filters;
}

void MqttClient::setReconnectDelay(int firstMs, int maxMs)
{
    m_firstDelayMs = firstMs;
    m_maxDelayMs = maxMs;
}

bool MqttClient::configure()
{
    initLibrary();
    // The second argument is the library's clean-session flag, so a persistent session asks the
    // broker to keep state. `this` is the user data that each static callback casts back.
    m_mosq = mosquitto_new(m_clientId.constData(), !m_persistent, this);
    if (!m_mosq) {
        setError(QStringLiteral("the MQTT library cannot make a client"));
        return false;
    }
    // Our own thread drives the connection (mosquitto_loop), and publish() is
    // called from others.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &MqttClient::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);

    int rc = MOSQ_ERR_SUCCESS;
    // Credentials are set only when there is a username. An empty password is passed as null, so
    // only the username is sent.
    if (!m_config.username().isEmpty()) {
        rc = mosquitto_username_pw_set(
            m_mosq, m_config.username().toUtf8().constData(),
            m_config.password().isEmpty() ? nullptr : m_config.password().toUtf8().constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_config.tls()) {
        if (m_config.caFile().isEmpty()) {
            // The system's certificate authorities. Naming their folder is
            // what switches TLS on in the library; the option alone does not.
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_set(m_mosq, nullptr, kSystemCaDir, nullptr, nullptr, nullptr);
        } else {
            // encodeName gives the path in the file system's own encoding.
            const QByteArray ca = QFile::encodeName(m_config.caFile());
            rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        // The broker's certificate and its name are always checked.
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_insecure_set(m_mosq, false);
    }
    if (rc == MOSQ_ERR_SUCCESS && !m_willTopic.isEmpty()) {
        // The will uses QoS 1, like every publish of this class.
        rc = mosquitto_will_set(m_mosq, m_willTopic.constData(), int(m_willPayload.size()),
                                m_willPayload.constData(), 1, m_willRetain);
    }
    // Each option is tried only while the previous ones succeeded, so rc holds the first failure.
    if (rc != MOSQ_ERR_SUCCESS) {
        setError(QStringLiteral("the MQTT client cannot be set up: %1").arg(describe(rc, errno)));
        return false;
    }
    return true;
}

void MqttClient::start()
{
    // A running client is not started twice. Once stopped, a client never starts again, because
    // m_stopping is not reset.
    if (m_thread.joinable() || m_stopping)
        return;
    if (!configure()) {
        WLOG(LogError, "chain link not started: %s", qPrintable(lastError()));
        return;
    }
    WLOG(LogInfo, "connecting to %s as %s", qPrintable(m_config.displayUrl()), m_clientId.constData());
    m_thread = std::jthread(&MqttClient::run, this);
}

void MqttClient::stop(const QString &lastTopic, const QByteArray &lastPayload, bool retain, int waitMs)
{
    // Without a thread, only m_stopping is set, so a later start() does nothing.
    if (!m_thread.joinable()) {
        m_stopping = true;
        return;
    }
    // The last message is sent only while connected, and only on the first stop.
    if (!m_stopping && !lastTopic.isEmpty() && m_connected)
        publishAndWait(lastTopic, lastPayload, retain, waitMs);
    {
        // m_stopping is set under the lock that the waits hold, so a waiter between checking its
        // predicate and sleeping cannot miss the notify.
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    // run() checks m_stopping at least every 100 ms, then disconnects, so the join does not wait
    // out a reconnect delay.
    m_thread.join();
}

QString MqttClient::lastError() const
{
    std::lock_guard lock(m_lock);
    return m_lastError;
}

bool MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    // mosquitto_publish may be called from any thread because the handle is put in threaded mode.
    // The message id is not needed here.
    if (!m_connected || !m_mosq)
        return false;
    const int rc = mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), 1, retain);
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttClient::publishAndWait(const QString &topic, const QByteArray &payload, bool retain, int waitMs)
{
    if (!m_connected || !m_mosq)
        return false;
    // No lock of ours is held while the library works: its callbacks take it.
    int mid = 0;
    const int rc = mosquitto_publish(m_mosq, &mid, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), 1, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    // The lock is taken only after publishing. An acknowledgement that arrives first is already in
    // m_acked, so the predicate still sees it.
    std::unique_lock lock(m_lock);
    const bool acked = m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                          [&] { return m_acked.contains(mid) || m_stopping; });
    // A wait cut short by stop() counts as failure, even if the acknowledgement came.
    return acked && !m_stopping;
}

bool MqttClient::waitUntilReady(int waitMs)
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        // Ready means connected and, when there are filters, the current connection's SUBACK has
        // arrived.
        return m_stopping || (m_connected && (m_filters.isEmpty() || m_subscribed));
    }) && !m_stopping;
}

void MqttClient::setError(const QString &error)
{
    std::lock_guard lock(m_lock);
    m_lastError = error;
}

bool MqttClient::pause(int ms)
{
    std::unique_lock lock(m_lock);
    // Returns true only when the whole wait elapsed without a stop.
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return bool(m_stopping); });
}

void MqttClient::lost(const QString &reason)
{
    m_subscribed = false;
    // exchange lets disconnected() be emitted once per connection, however often this runs.
    if (!m_connected.exchange(false))
        return;
    WLOG(LogWarning, "connection to %s lost: %s", qPrintable(m_config.displayUrl()), qPrintable(reason));
    emit disconnected(reason);
}

void MqttClient::run()
{
    ReconnectDelay delay(m_firstDelayMs, m_maxDelayMs);
    const QByteArray host = m_config.host().toUtf8();
    QString loggedError;
    while (!m_stopping) {
        {
            std::lock_guard lock(m_lock);
            // Errors are kept per attempt, so an old TLS line cannot explain a new failure.
            m_tlsDetail.clear();
            m_attemptError.clear();
        }
        // A snapshot of the count; if onConnect ran during this attempt, the delay is reset below,
        // so a connection that worked and then dropped is retried after the first delay again.
        const int connections = m_connections;
        int rc = mosquitto_connect_async(m_mosq, host.constData(), m_config.port(), kKeepAliveS);
        int savedErrno = errno;
        const auto started = std::chrono::steady_clock::now();
        while (rc == MOSQ_ERR_SUCCESS && !m_stopping) {
            // The 100 ms timeout lets m_stopping be seen about ten times a second.
            rc = mosquitto_loop(m_mosq, 100, 1);
            savedErrno = errno;
            // The connect was sent but no CONNACK came within kConnectTimeout. The attempt is
            // ended as lost, with its own reason, which the fallback below leaves alone.
            if (rc == MOSQ_ERR_SUCCESS && !m_connected &&
                std::chrono::steady_clock::now() - started > kConnectTimeout) {
                rc = MOSQ_ERR_CONN_LOST;
                std::lock_guard lock(m_lock);
                m_attemptError = QStringLiteral("the broker does not answer");
                mosquitto_disconnect(m_mosq);
            }
        }
        if (m_stopping)
            break;
        if (m_connections != connections)
            delay.reset();
        QString reason;
        {
            std::lock_guard lock(m_lock);
            // The first thing that went wrong in this attempt says most.
            if (m_attemptError.isEmpty()) {
                // Falls back to the return code only when no callback or timeout recorded a cause.
                // The library's last error line is added in brackets.
                m_attemptError = describe(rc, savedErrno);
                if (!m_tlsDetail.isEmpty())
                    m_attemptError += QStringLiteral(" (%1)").arg(m_tlsDetail);
            }
            m_lastError = reason = m_attemptError;
        }
        // A connection made during this attempt has now ended, so it is reported through lost()
        // rather than logged as a failure to connect.
        if (m_connected) {
            lost(reason);
        } else if (reason != loggedError) {
            // A broker away for hours is logged once, not at every attempt.
            WLOG(LogWarning, "cannot connect to %s: %s", qPrintable(m_config.displayUrl()),
                 qPrintable(reason));
        }
        loggedError = reason;
        // pause() returns false on stop, which ends the loop without another attempt.
        if (!pause(delay.next()))
            break;
    }
    if (m_connected) {
        // A proper DISCONNECT makes the broker drop the will. Up to 20 loops of 50 ms, about a
        // second, let it go out, and the loop ends early once the library reports an error.
        mosquitto_disconnect(m_mosq);
        for (int i = 0; i < 20 && mosquitto_loop(m_mosq, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
        m_connected = false;
        WLOG(LogInfo, "disconnected from %s", qPrintable(m_config.displayUrl()));
    }
}

void MqttClient::onConnect(mosquitto *mosq, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    // A non-zero rc is the broker's refusal in its CONNACK. It becomes this attempt's error and
    // m_connected stays false.
    if (rc != 0) {
        std::lock_guard lock(client->m_lock);
        client->m_attemptError = QStringLiteral("the broker refuses the connection: %1")
                                     .arg(QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    // Subscriptions are made anew on every connection, since a clean session forgets them. The
    // byte arrays are all built before their pointers are taken, and they live until the call
    // returns.
    if (!client->m_filters.isEmpty()) {
        std::vector<QByteArray> filters;
        std::vector<char *> pointers;
        for (const QString &filter : client->m_filters)
            filters.push_back(filter.toUtf8());
        for (QByteArray &filter : filters)
            pointers.push_back(filter.data());
        // The message id is kept so that onSubscribe can match this SUBACK.
        mosquitto_subscribe_multiple(mosq, &client->m_subscribeMid, int(pointers.size()), pointers.data(), 1,
                                     0, nullptr);
    }
    {
        std::lock_guard lock(client->m_lock);
        // Set under the lock with a notify so waitUntilReady() wakes. lastError() becomes empty
        // while connected.
        client->m_connected = true;
        client->m_lastError.clear();
    }
    client->m_changed.notify_all();
    ++client->m_connections;
    WLOG(LogInfo, "connected to %s", qPrintable(client->m_config.displayUrl()));
    emit client->connected();
}

void MqttClient::onSubscribe(mosquitto *, void *self, int mid, int, const int *)
{
    auto *client = static_cast<MqttClient *>(self);
    // Only the acknowledgement of the current connection's subscription marks the client as
    // subscribed.
    if (mid != client->m_subscribeMid)
        return;
    {
        std::lock_guard lock(client->m_lock);
        client->m_subscribed = true;
    }
    client->m_changed.notify_all();
    emit client->subscribed();
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    // The payload is copied, so the signal's data outlives the library's message.
    emit client->messageReceived(QString::fromUtf8(message->topic),
                                 QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                                 message->retain);
}

void MqttClient::onPublish(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    {
        // The recent acknowledgements, for publishAndWait; message ids come
        // round again only after 65535 more messages.
        std::lock_guard lock(client->m_lock);
        // For QoS 1 this runs on the broker's PUBACK. publishAndWait() looks the id up in m_acked.
        client->m_acked.insert(mid);
        client->m_ackOrder.push_back(mid);
        if (client->m_ackOrder.size() > kAckMemory) {
            client->m_acked.remove(client->m_ackOrder.front());
            client->m_ackOrder.pop_front();
        }
    }
    client->m_changed.notify_all();
}

void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    // The library's own error lines name what failed in a TLS handshake.
    if (level != MOSQ_LOG_ERR || !text)
        return;
    auto *client = static_cast<MqttClient *>(self);
    std::lock_guard lock(client->m_lock);
    // Only the last error line of the attempt is kept. run() uses it only when nothing earlier
    // explained the failure.
    client->m_tlsDetail = QString::fromUtf8(text);
}
