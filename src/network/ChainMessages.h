#pragma once

#include "history/PlayRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON messages of the chain's topics (UTF-8).
namespace ChainMessages {

// {"text": "…", "repeat": 1}
struct Announcement
{
    QString text;
    int repeat = 1;
};
constexpr int kMaxRepeat = 10;
constexpr int kMaxTextLength = 500;

QByteArray announcement(const Announcement &announcement);
// A text of 1..kMaxTextLength characters that is not blank, and a whole
// repeat count of 1..kMaxRepeat (1 when absent). Otherwise nothing, and `why`
// says what is wrong.
std::optional<Announcement> readAnnouncement(const QByteArray &json, QString *why);

// The shop's retained status. The broker's last will is {"online": false}
// alone, so every other field may be missing.
struct Status
{
    bool online = false;
    QString version;
    QStringList playing; // the modes playing now: "text", "price", "timer"
    bool timetableOn = false;
    QString lastItem; // the text of the last item spoken
    QString lastError;
    QDateTime time; // when the status was sent; invalid when not given
    // The SHA-256 (hex) of the list last applied and of the last one refused,
    // by mode name; older shops send neither.
    QMap<QString, QString> applied;
    QMap<QString, QString> refused;
};
QByteArray status(const Status &status);
std::optional<Status> readStatus(const QByteArray &json);
// What the broker publishes for a shop that vanished without a goodbye.
QByteArray offline();

// One spoken item, with the play history's fields and `id`, which no other
// item of the same shop has: a message the broker hands over twice, or that
// the shop sends again from its backlog, is the same item. Older shops send
// no id; `id` is then left empty.
QByteArray history(const PlayRecord &record, const QString &id = QString());
std::optional<PlayRecord> readHistory(const QByteArray &json, QString *id = nullptr);

} // namespace ChainMessages
