/*
 * Implements a recording RemoteBackend for the remote API tests: each override appends one
 * readable line to `calls` and returns `refusal`, so the test can check both what reached the
 * program and how it answered. Only announce and control change `m_status`, and only when
 * `refusal` is empty; they emit changed() after the change. applyPlan, music and setMusicVolume
 * just record the call.
 */
#include "FakeRemoteBackend.h"

namespace {

const char *modeName(Mode mode)
{
    // Any mode other than Text or Price is named "timer".
    return mode == Mode::Text ? "text" : mode == Mode::Price ? "price" : "timer";
}

} // namespace

QString FakeRemoteBackend::announce(const QString &text, int repeat, const QString &source)
{
    // Gives lines such as "announce hi x2 by X"; the API tests compare these lines character for
    // character.
    calls << QStringLiteral("announce %1 x%2 by %3").arg(text).arg(repeat).arg(source);
    // A non-empty refusal leaves the status untouched and emits nothing.
    if (refusal.isEmpty()) {
        m_status.nowPlaying = text;
        emit changed();
    }
    return refusal;
}

QString FakeRemoteBackend::control(Mode mode, ModeAction action)
{
    // Indexed by int(action), so the array order has to follow the order of ModeAction's
    // enumerators; the tests expect Stop to give "stop".
    const char *names[] = {"play", "pause", "stop"};
    calls << QStringLiteral("control %1 %2")
                 .arg(QLatin1String(modeName(mode)), QLatin1String(names[int(action)]));
    if (refusal.isEmpty()) {
        // modes is indexed by size_t(mode); any action other than Play or Pause is stored as
        // Stopped.
        m_status.modes[size_t(mode)] = action == ModeAction::Play    ? PlayState::Playing
                                       : action == ModeAction::Pause ? PlayState::Paused
                                                                     : PlayState::Stopped;
        emit changed();
    }
    return refusal;
}

QString FakeRemoteBackend::applyPlan(Mode mode, const QString &name)
{
    calls << QStringLiteral("plan %1 %2").arg(QLatin1String(modeName(mode)), name);
    return refusal;
}

QString FakeRemoteBackend::music(MusicAction action)
{
    // Indexed by int(action), the same way as the control names.
    const char *names[] = {"on", "off", "next"};
    calls << QStringLiteral("music %1").arg(QLatin1String(names[int(action)]));
    return refusal;
}

QString FakeRemoteBackend::setMusicVolume(int volume)
{
    calls << QStringLiteral("volume %1").arg(volume);
    return refusal;
}
