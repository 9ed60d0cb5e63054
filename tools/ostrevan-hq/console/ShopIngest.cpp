#include "ShopIngest.h"

#include "ConsoleStore.h"

#include "log/Log.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

bool isModeName(const QString &name)
{
    return ChainTopics::modeFromName(name).has_value();
}

bool isDigest(const QString &hex)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(hex).hasMatch();
}

bool isItemId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9:-]{1,80}$"));
    return re.match(id).hasMatch();
}

bool hasNul(const QString &text)
{
    return text.contains(QChar(0));
}

bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t')
            return true;
    return false;
}

} // namespace

ShopIngest::ShopIngest(const NetworkConfig &config, ConsoleStore *store, QObject *parent)
    : QObject(parent), m_config(config), m_store(store),
      m_client(new MqttClient(config, QStringLiteral("ostrevan-hq-console-%1").arg(config.chain()), this)),
      m_timer(new QTimer(this))
{
    m_client->setPersistentSession(true);
    m_client->setSubscriptions(
        {ChainTopics::allStatuses(config.chain()), ChainTopics::allHistories(config.chain())});
    connect(m_client, &MqttClient::messageReceived, this, &ShopIngest::onMessage, Qt::QueuedConnection);
    connect(m_client, &MqttClient::connected, this, &ShopIngest::brokerChanged, Qt::QueuedConnection);
    connect(m_client, &MqttClient::disconnected, this, &ShopIngest::brokerChanged, Qt::QueuedConnection);
    connect(m_timer, &QTimer::timeout, this, &ShopIngest::flush);
    m_timer->start(kFlushMs);
}

ShopIngest::~ShopIngest()
{
    stop();
}

void ShopIngest::start()
{
    m_client->start();
}

void ShopIngest::stop()
{
    m_client->stop();
    flush();
}

bool ShopIngest::brokerConnected() const
{
    return m_client->isConnected();
}

QString ShopIngest::brokerError() const
{
    return m_client->lastError();
}

std::optional<ShopMessage> ShopIngest::read(const QString &chain, const QString &topic,
                                            const QByteArray &payload, qint64 receivedMs, QString *why)
{
    const ChainTopics::Topic t = ChainTopics::parse(chain, topic);
    if (t.kind != ChainTopics::Topic::Kind::Status && t.kind != ChainTopics::Topic::Kind::History) {
        *why = QStringLiteral("not a shop's status or history topic");
        return std::nullopt;
    }
    if (!NetworkConfig::isValidName(t.store) || t.store.size() > 64 || hasControl(t.store)) {
        *why = QStringLiteral("the shop's name is not usable");
        return std::nullopt;
    }
    if (payload.size() > kMaxPayload) {
        *why = QStringLiteral("longer than %1 bytes").arg(kMaxPayload);
        return std::nullopt;
    }
    ShopMessage m;
    m.shop = t.store;
    m.receivedMs = receivedMs;
    if (t.kind == ChainTopics::Topic::Kind::Status) {
        if (payload.isEmpty()) {
            *why = QStringLiteral("an emptied status");
            return std::nullopt;
        }
        const std::optional<ChainMessages::Status> s = ChainMessages::readStatus(payload);
        if (!s) {
            *why = QStringLiteral("not a status");
            return std::nullopt;
        }
        if (s->version.size() > 64 || s->lastItem.size() > kMaxText || s->lastError.size() > kMaxText ||
            s->playing.size() > 3 || hasNul(s->version + s->lastItem + s->lastError)) {
            *why = QStringLiteral("a status field is too long");
            return std::nullopt;
        }
        for (const QString &mode : s->playing) {
            if (!isModeName(mode)) {
                *why = QStringLiteral("an unknown mode is playing");
                return std::nullopt;
            }
        }
        for (const auto *map : {&s->applied, &s->refused}) {
            for (auto it = map->begin(); it != map->end(); ++it) {
                if (!isModeName(it.key()) || !isDigest(it.value())) {
                    *why = QStringLiteral("an applied or refused list is not named right");
                    return std::nullopt;
                }
            }
        }
        m.kind = ShopMessage::Kind::Status;
        m.status = *s;
        return m;
    }
    QString id;
    const std::optional<PlayRecord> r = ChainMessages::readHistory(payload, &id);
    if (!r) {
        *why = QStringLiteral("not a spoken item");
        return std::nullopt;
    }
    static const QStringList tabs = {QStringLiteral("文字"), QStringLiteral("报价"), QStringLiteral("定时"),
                                     QStringLiteral("插播")};
    if (!tabs.contains(r->tab)) {
        *why = QStringLiteral("an unknown tab");
        return std::nullopt;
    }
    if (r->text.size() > kMaxText || r->reason.size() > kMaxText || r->voice.size() > 200 ||
        hasNul(r->text + r->reason + r->voice)) {
        *why = QStringLiteral("a field is too long");
        return std::nullopt;
    }
    if (r->durationMs < 0 || r->durationMs > 24LL * 3600 * 1000 || r->start.date().year() < 2000 ||
        r->start.date().year() > 2200) {
        *why = QStringLiteral("the time or duration is out of range");
        return std::nullopt;
    }
    if (id.isEmpty()) {
        // An older shop: the message itself names the item, and a message
        // handed over again is the same bytes.
        id = QStringLiteral("sha256:") +
             QString::fromLatin1(
                 QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().left(64));
    } else if (!isItemId(id)) {
        *why = QStringLiteral("the item's id is not usable");
        return std::nullopt;
    }
    m.kind = ShopMessage::Kind::History;
    m.record = *r;
    m.id = id;
    return m;
}

void ShopIngest::onMessage(const QString &topic, const QByteArray &payload, bool)
{
    ++m_received;
    QString why;
    const std::optional<ShopMessage> m =
        read(m_config.chain(), topic, payload, QDateTime::currentMSecsSinceEpoch(), &why);
    if (!m) {
        // An emptied retained status is the office clearing a shop away.
        if (payload.isEmpty() &&
            ChainTopics::parse(m_config.chain(), topic).kind == ChainTopics::Topic::Kind::Status)
            return;
        ++m_malformed;
        m_lastMalformed = why;
        WLOG(LogWarning, "a shop message on %s is not used: %s", qPrintable(topic.left(200)),
             qPrintable(why));
        return;
    }
    m_pending.append(*m);
    if (m_pending.size() > kMaxPending) {
        m_pending.removeFirst();
        ++m_dropped;
    }
    if (m_pending.size() >= 5000)
        flush();
}

bool ShopIngest::flush()
{
    if (m_pending.isEmpty())
        return true;
    int added = 0;
    if (m_store->ingest(m_pending, &added)) {
        m_databaseError.clear();
        m_stored += added;
        m_pending.clear();
        emit changed();
        return true;
    }
    m_databaseError = m_store->lastError();
    // A database that refuses everything (locked, full, gone) keeps the batch
    // waiting. When it takes some of the first messages one by one, those it
    // refuses would block every later batch: they are counted and let go.
    const qsizetype probe = std::min<qsizetype>(m_pending.size(), 100);
    QList<ShopMessage> refused;
    bool someTaken = false;
    for (qsizetype i = 0; i < probe; ++i) {
        if (m_store->ingest({m_pending[i]}, &added)) {
            someTaken = true;
            m_stored += added;
        } else {
            refused.append(m_pending[i]);
        }
    }
    if (!someTaken)
        return false;
    m_pending.remove(0, probe);
    m_malformed += refused.size();
    if (!refused.isEmpty())
        m_lastMalformed = QStringLiteral("refused by the database: ") + m_store->lastError();
    m_databaseError.clear();
    emit changed();
    return m_pending.isEmpty() || flush();
}
