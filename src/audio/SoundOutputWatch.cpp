#include "audio/SoundOutputWatch.h"

#ifdef OSTREVAN_HAVE_PULSEAUDIO

#include <pulse/pulseaudio.h>

#include <cstring>

namespace {
// The sink module-always-sink adds when no other sink is left: sound played
// there is heard nowhere.
constexpr const char *kStandInSink = "auto_null";
} // namespace

// Everything below runs on the libpulse event thread, except the
// constructor, start() and the destructor, which hold its lock.
struct SoundOutputWatch::Private
{
    enum class State { Unknown, Up, Down };

    SoundOutputWatch *q = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_time_event *timer = nullptr; // the retry, or the connection's timeout
    State state = State::Unknown;
    // Where the connection stands: being made, made, or waiting for the retry.
    enum class Phase { Connecting, Ready, Waiting } phase = Phase::Waiting;

    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(loop); }

    void report(State now, const QString &why)
    {
        if (state == now)
            return;
        state = now;
        if (now == State::Down)
            emit q->lost(why);
        else
            emit q->back();
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void arm(int ms)
    {
        timeval when;
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(ms) * PA_USEC_PER_MSEC);
        if (timer)
            api()->time_restart(timer, &when);
        else
            timer = api()->time_new(api(), &when, &Private::onTimer, this);
    }

    void connect()
    {
        dropContext();
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ostrevan");
        context = pa_context_new_with_proplist(api(), "Ostrevan sound watch", properties);
        pa_proplist_free(properties);
        if (!context) {
            failed(QStringLiteral("cannot create a PulseAudio context"));
            return;
        }
        pa_context_set_state_callback(context, &Private::onContextState, this);
        phase = Phase::Connecting;
        // Never start a server of our own: the shop's session provides it.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            failed(QStringLiteral("cannot connect to the sound server: %1")
                       .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
            return;
        }
        arm(kConnectTimeoutMs);
    }

    // The context that failed is dropped at the next attempt, outside its own callback.
    void failed(const QString &why)
    {
        if (context)
            pa_context_set_state_callback(context, nullptr, nullptr);
        phase = Phase::Waiting;
        report(State::Down, why);
        arm(kRetryMs);
    }

    void askDefaultSink()
    {
        if (pa_operation *op = pa_context_get_server_info(context, &Private::onServerInfo, this))
            pa_operation_unref(op);
    }

    static void onTimer(pa_mainloop_api *, pa_time_event *, const timeval *, void *self)
    {
        auto *d = static_cast<Private *>(self);
        if (d->phase == Phase::Connecting)
            d->failed(QStringLiteral("the sound server does not answer"));
        else if (d->phase == Phase::Waiting)
            d->connect();
    }

    static void onContextState(pa_context *context, void *self)
    {
        auto *d = static_cast<Private *>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            d->phase = Phase::Ready;
            if (d->timer)
                d->api()->time_restart(d->timer, nullptr);
            pa_context_set_subscribe_callback(context, &Private::onEvent, d);
            if (pa_operation *op = pa_context_subscribe(
                    context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
                    nullptr, nullptr))
                pa_operation_unref(op);
            d->askDefaultSink();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            d->failed(QStringLiteral("lost the sound server: %1")
                          .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
    {
        static_cast<Private *>(self)->askDefaultSink();
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *d = static_cast<Private *>(self);
        if (!info)
            return;
        const char *sink = info->default_sink_name;
        if (!sink || !*sink || std::strcmp(sink, kStandInSink) == 0)
            d->report(State::Down, QStringLiteral("the sound server has no output device"));
        else
            d->report(State::Up, QString());
    }
};

SoundOutputWatch::SoundOutputWatch(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
}

SoundOutputWatch::~SoundOutputWatch()
{
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    d->dropContext();
    if (d->timer) {
        d->api()->time_free(d->timer);
        d->timer = nullptr;
    }
    pa_threaded_mainloop_unlock(d->loop);
    // Joins the event thread: after this no callback of ours can run.
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

void SoundOutputWatch::start()
{
    if (d->loop)
        return;
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop ||
        (pa_threaded_mainloop_set_name(d->loop, "pulse-watch"), pa_threaded_mainloop_start(d->loop) < 0)) {
        if (d->loop)
            pa_threaded_mainloop_free(d->loop);
        d->loop = nullptr;
        emit lost(QStringLiteral("cannot start the PulseAudio event thread"));
        return;
    }
    pa_threaded_mainloop_lock(d->loop);
    d->connect();
    pa_threaded_mainloop_unlock(d->loop);
}

#else // Qt Multimedia's list of outputs

#include <QMediaDevices>

struct SoundOutputWatch::Private
{
    QMediaDevices *devices = nullptr;
    int state = -1; // unknown, 0 lost, 1 there
};

SoundOutputWatch::SoundOutputWatch(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

SoundOutputWatch::~SoundOutputWatch() = default;

void SoundOutputWatch::start()
{
    if (d->devices)
        return;
    d->devices = new QMediaDevices(this);
    const auto check = [this] {
        const int there = QMediaDevices::audioOutputs().isEmpty() ? 0 : 1;
        if (there == d->state)
            return;
        d->state = there;
        if (there)
            emit back();
        else
            emit lost(QStringLiteral("the system lists no audio output"));
    };
    connect(d->devices, &QMediaDevices::audioOutputsChanged, this, check);
    check();
}

#endif
