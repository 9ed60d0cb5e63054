#include "core/TroubleBoard.h"

#include "common/Clock.h"
#include "log/Log.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

TroubleBoard::TroubleBoard(QObject *parent) : QObject(parent) {}

TroubleBoard &TroubleBoard::instance()
{
    static TroubleBoard *board = [] {
        auto *made = new TroubleBoard;
        // Whichever thread asks first, the board belongs to the GUI's.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *board;
}

void TroubleBoard::raise(Cause cause, const QString &text, const QDateTime &since, const QString &key)
{
    const QDateTime when = since.isValid() ? since : Clock::localNow();
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, cause, text, when, key] { raiseHere(cause, text, when, key); },
            Qt::QueuedConnection);
        return;
    }
    raiseHere(cause, text, when, key);
}

void TroubleBoard::clear(Cause cause, const QString &key)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, cause, key] { clearHere(cause, key, false); }, Qt::QueuedConnection);
        return;
    }
    clearHere(cause, key, false);
}

void TroubleBoard::clearAll(Cause cause)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, cause] { clearHere(cause, QString(), true); }, Qt::QueuedConnection);
        return;
    }
    clearHere(cause, QString(), true);
}

void TroubleBoard::raiseHere(Cause cause, const QString &text, const QDateTime &since, const QString &key)
{
    for (Trouble &t : m_troubles) {
        if (t.cause == cause && t.key == key) {
            if (t.text == text)
                return;
            t.text = text;
            emit changed();
            return;
        }
    }
    const Trouble trouble{cause, key, text, since};
    // Kept in cause order, the older first within a cause.
    const auto at = std::find_if(m_troubles.begin(), m_troubles.end(), [&](const Trouble &t) {
        return int(t.cause) > int(cause) || (t.cause == cause && t.since > since);
    });
    m_troubles.insert(at, trouble);
    WLOG(LogWarning, "trouble on show: %s", qUtf8Printable(text));
    emit changed();
}

void TroubleBoard::clearHere(Cause cause, const QString &key, bool anyKey)
{
    const auto gone = [&](const Trouble &t) { return t.cause == cause && (anyKey || t.key == key); };
    bool removed = false;
    for (qsizetype i = m_troubles.size() - 1; i >= 0; --i) {
        if (gone(m_troubles.at(i))) {
            WLOG(LogInfo, "trouble over: %s", qUtf8Printable(m_troubles.at(i).text));
            m_troubles.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        emit changed();
}

bool TroubleBoard::stands(Cause cause) const
{
    return std::any_of(m_troubles.begin(), m_troubles.end(),
                       [&](const Trouble &t) { return t.cause == cause; });
}

QStringList TroubleBoard::lines() const
{
    const QDate today = Clock::instance().today();
    QStringList out;
    for (const Trouble &t : m_troubles)
        out << describe(t, today);
    return out;
}

QString TroubleBoard::describe(const Trouble &trouble, const QDate &today)
{
    const QString time = trouble.since.time().toString(QStringLiteral("HH:mm"));
    const QDate day = trouble.since.date();
    QString since;
    if (day == today)
        since = time;
    else if (day.year() == today.year())
        since = QStringLiteral("%1月%2日 %3").arg(day.month()).arg(day.day()).arg(time);
    else
        since = QStringLiteral("%1年%2月%3日 %4").arg(day.year()).arg(day.month()).arg(day.day()).arg(time);
    return trouble.text + QStringLiteral("（自 %1 起）").arg(since);
}
