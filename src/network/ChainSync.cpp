#include "network/ChainSync.h"

#include "common/SystemCodec.h"
#include "common/Version.h"
#include "log/Log.h"
#include "network/ChainMessages.h"
#include "network/ChainShop.h"
#include "network/ChainTopics.h"
#include "network/MqttClient.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QTimer>
#include <QUuid>

namespace {

QByteArray digest(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
}

QString applyGroup()
{
    return QStringLiteral("applied");
}

QString attemptGroup()
{
    return QStringLiteral("applying");
}

} // namespace

ChainSync::ChainSync(const NetworkConfig &config, ChainShop *shop, const QString &stateFile, QObject *parent)
    : QObject(parent), m_config(config), m_shop(shop), m_stateFile(stateFile),
      m_client(
          new MqttClient(config, QStringLiteral("ostrevan-%1-%2").arg(config.chain(), config.store()), this))
{
    m_client->setWill(ChainTopics::status(config.chain(), config.store()), ChainMessages::offline(), true);
    m_client->setSubscriptions(ChainTopics::shopSubscriptions(config.chain(), config.store()));
    connect(m_client, &MqttClient::connected, this, &ChainSync::onConnected, Qt::QueuedConnection);
    connect(m_client, &MqttClient::disconnected, this, &ChainSync::onDisconnected, Qt::QueuedConnection);
    connect(m_client, &MqttClient::messageReceived, this, &ChainSync::onMessage, Qt::QueuedConnection);
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &ChainSync::refreshStatus);
    poll->start(kStatusPollMs);

    if (!m_stateFile.isEmpty()) {
        QSettings state(m_stateFile, QSettings::IniFormat);
        state.beginGroup(applyGroup());
        for (Mode mode : Modes::kAll)
            m_applied[size_t(mode)] = state.value(ChainTopics::modeName(mode)).toByteArray();
        state.endGroup();
        state.beginGroup(attemptGroup());
        for (Mode mode : Modes::kAll) {
            const QByteArray hash = state.value(ChainTopics::modeName(mode)).toByteArray();
            if (hash.isEmpty())
                continue;
            m_interrupted[size_t(mode)] = hash;
            m_refused[size_t(mode)] = hash;
            WLOG(LogWarning,
                 "the %s list being applied when the program last ended will not be applied again",
                 qPrintable(ChainTopics::modeName(mode)));
        }
    }
}

ChainSync::~ChainSync()
{
    stop();
}

void ChainSync::start()
{
    m_client->start();
}

void ChainSync::stop()
{
    ChainMessages::Status status;
    status.online = false;
    status.version = QStringLiteral(OSTREVAN_VERSION);
    status.lastItem = m_lastItem;
    status.lastError = m_error;
    status.time = QDateTime::currentDateTime();
    m_client->stop(ChainTopics::status(m_config.chain(), m_config.store()), ChainMessages::status(status),
                   true);
}

bool ChainSync::isOnline() const
{
    return m_client->isConnected();
}

QString ChainSync::lastError() const
{
    if (!m_error.isEmpty())
        return m_error;
    return m_client->lastError();
}

void ChainSync::onConnected()
{
    emit onlineChanged(true);
    publishStatus(true);
    // What was spoken while the broker was away, oldest first.
    while (!m_backlog.empty() && m_client->isConnected()) {
        if (!m_client->publish(ChainTopics::history(m_config.chain(), m_config.store()), m_backlog.front(),
                               false))
            break;
        m_backlog.pop_front();
    }
}

void ChainSync::onDisconnected()
{
    emit onlineChanged(false);
}

void ChainSync::onMessage(const QString &topic, const QByteArray &payload, bool retained)
{
    const ChainTopics::Topic t = ChainTopics::parse(m_config.chain(), topic);
    if (!t.forAll && t.store != m_config.store())
        return;
    switch (t.kind) {
    case ChainTopics::Topic::Kind::Plan:
        handleList(*t.mode, t.forAll, payload);
        break;
    case ChainTopics::Topic::Kind::Announce:
        handleAnnouncement(payload, retained);
        break;
    default:
        break;
    }
}

void ChainSync::handleList(Mode mode, bool forAll, const QByteArray &payload)
{
    const size_t i = size_t(mode);
    const QString name = ChainTopics::modeName(mode);
    (forAll ? m_forAll : m_forStore)[i] = payload;
    if (forAll && !m_forStore[i].isEmpty()) {
        WLOG(LogInfo, "the %s list for all shops is not used: this shop has its own", qPrintable(name));
        return;
    }
    // An emptied topic of the shop's own hands the mode back to the list for all shops.
    const QByteArray &list = m_forStore[i].isEmpty() ? m_forAll[i] : m_forStore[i];
    if (list.isEmpty())
        return;
    const bool fromStore = !m_forStore[i].isEmpty();
    const QByteArray hash = digest(list);
    if (hash == m_interrupted[i]) {
        m_interrupted[i].clear();
        const QString reason = QStringLiteral("its loading ended the program before it was applied");
        WLOG(LogError, "the %s list from the head office (%s topic, %lld bytes) is refused: %s",
             qPrintable(name), fromStore ? "shop" : "chain", qint64(list.size()), qPrintable(reason));
        setError(name, QStringLiteral("%1 list refused: %2").arg(name, reason));
        emit listRefused(mode, reason);
        return;
    }
    if (hash == m_applied[i] || hash == m_refused[i])
        return; // handed over again after a reconnection or a restart
    // Marked first: should loading it kill or hang the program, the next
    // start knows and does not try again.
    saveAttempt(mode, hash);
    const QString reason = m_shop->applyList(mode, list);
    if (!reason.isEmpty()) {
        saveAttempt(mode, {});
        m_refused[i] = hash;
        WLOG(LogError, "the %s list from the head office (%s topic, %lld bytes) is refused: %s",
             qPrintable(name), fromStore ? "shop" : "chain", qint64(list.size()), qPrintable(reason));
        setError(name, QStringLiteral("%1 list refused: %2").arg(name, reason));
        emit listRefused(mode, reason);
        return;
    }
    m_applied[i] = hash;
    m_refused[i].clear();
    saveApplied();
    saveAttempt(mode, {});
    WLOG(LogInfo, "the %s list from the head office (%s topic) is applied", qPrintable(name),
         fromStore ? "shop" : "chain");
    clearError(name);
    emit listApplied(mode, fromStore);
    publishStatus(false);
}

void ChainSync::handleAnnouncement(const QByteArray &payload, bool retained)
{
    // An announcement left on the broker would be spoken again at every
    // connection; only those sent while the shop listens count.
    if (retained) {
        WLOG(LogWarning, "a retained announcement is ignored");
        return;
    }
    QString why;
    const std::optional<ChainMessages::Announcement> a = ChainMessages::readAnnouncement(payload, &why);
    const QString source = QStringLiteral("announce");
    if (!a) {
        WLOG(LogError, "an announcement from the head office is refused: %s", qPrintable(why));
        setError(source, QStringLiteral("announcement refused: %1").arg(why));
        return;
    }
    WLOG(LogInfo, "announcement from the head office, %d time(s): %s", a->repeat, sys(a->text).constData());
    m_shop->announce(a->text, a->repeat);
    clearError(source);
    emit announcementReceived(a->text, a->repeat);
}

void ChainSync::refreshStatus()
{
    publishStatus(false);
}

void ChainSync::itemFinished(const PlayRecord &record)
{
    m_lastItem = record.text;
    // The id lets the head office keep each item once, however often the
    // broker or the backlog hands it over.
    const QByteArray message =
        ChainMessages::history(record, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!m_client->publish(ChainTopics::history(m_config.chain(), m_config.store()), message, false)) {
        m_backlog.push_back(message);
        if (m_backlog.size() > size_t(kHistoryBacklog))
            m_backlog.pop_front();
    }
    publishStatus(false);
}

void ChainSync::publishStatus(bool always)
{
    if (!m_client->isConnected())
        return;
    const ChainShop::State state = m_shop->state();
    ChainMessages::Status status;
    status.online = true;
    status.version = QStringLiteral(OSTREVAN_VERSION);
    for (Mode mode : state.playing)
        status.playing << ChainTopics::modeName(mode);
    status.timetableOn = state.timetableOn;
    status.lastItem = m_lastItem;
    status.lastError = m_error;
    for (Mode mode : Modes::kAll) {
        if (!m_applied[size_t(mode)].isEmpty())
            status.applied.insert(ChainTopics::modeName(mode), QString::fromLatin1(m_applied[size_t(mode)]));
        if (!m_refused[size_t(mode)].isEmpty())
            status.refused.insert(ChainTopics::modeName(mode), QString::fromLatin1(m_refused[size_t(mode)]));
    }
    const QByteArray withoutTime = ChainMessages::status(status);
    if (!always && withoutTime == m_sentStatus)
        return;
    status.time = QDateTime::currentDateTime();
    if (m_client->publish(ChainTopics::status(m_config.chain(), m_config.store()),
                          ChainMessages::status(status), true))
        m_sentStatus = withoutTime;
}

void ChainSync::setError(const QString &source, const QString &error)
{
    m_error = error;
    m_errorSource = source;
    publishStatus(false);
}

void ChainSync::clearError(const QString &source)
{
    if (m_errorSource != source)
        return;
    m_error.clear();
    m_errorSource.clear();
    publishStatus(false);
}

void ChainSync::saveApplied()
{
    if (m_stateFile.isEmpty())
        return;
    QSettings state(m_stateFile, QSettings::IniFormat);
    state.beginGroup(applyGroup());
    for (Mode mode : Modes::kAll)
        state.setValue(ChainTopics::modeName(mode), m_applied[size_t(mode)]);
    state.sync();
    if (state.status() != QSettings::NoError)
        WLOG(LogWarning, "cannot write %s", qPrintable(m_stateFile));
}

void ChainSync::saveAttempt(Mode mode, const QByteArray &hash)
{
    if (m_stateFile.isEmpty())
        return;
    QSettings state(m_stateFile, QSettings::IniFormat);
    state.beginGroup(attemptGroup());
    if (hash.isEmpty())
        state.remove(ChainTopics::modeName(mode));
    else
        state.setValue(ChainTopics::modeName(mode), hash);
    state.endGroup();
    state.sync();
    if (state.status() != QSettings::NoError)
        WLOG(LogWarning, "cannot write %s", qPrintable(m_stateFile));
}
