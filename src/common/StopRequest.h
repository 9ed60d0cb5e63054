#pragma once

#include <atomic>
#include <cstdint>

// The stop request of the speech worker, which owns it and hands it to the
// lists it speaks for: a mode's Pause raises it to silence what it asked for.
// It cuts the item being played and the items queued before it was raised,
// never an item queued afterwards, so a mode that pauses while another mode's
// next announcement is still to come cannot silence that one.
//
// Every queued item draws a ticket; raising the request records the last
// ticket drawn. Reads and writes work like a bool (`stop = true`,
// `if (stop)`), so playback only ever asks whether a request stands: the
// worker withdraws a request as soon as nothing it covers is left.
class StopRequest
{
public:
    StopRequest() = default;
    StopRequest(const StopRequest &) = delete;
    StopRequest &operator=(const StopRequest &) = delete;

    // true raises the request, false withdraws it.
    StopRequest &operator=(bool raise)
    {
        store(raise);
        return *this;
    }
    explicit operator bool() const { return load(); }
    bool load() const { return m_coversBelow.load() != 0; }
    void store(bool raise);

    // The next ticket, for an item being queued (1, 2, 3, ...).
    uint64_t drawTicket();
    // The worker calls this as it takes the item holding `ticket`: a request
    // raised before that item was queued has nothing left to cut and is withdrawn.
    void itemTaken(uint64_t ticket) { withdrawIfCoveringBelow(ticket); }
    // The worker calls this when the item holding `ticket` is over: a request
    // that covers nothing queued after it is withdrawn.
    void itemDone(uint64_t ticket) { withdrawIfCoveringBelow(ticket + 1); }

private:
    void withdrawIfCoveringBelow(uint64_t ticket);

    std::atomic<uint64_t> m_lastTicket{0};
    // 0 while no request stands; else the request covers the tickets below it.
    std::atomic<uint64_t> m_coversBelow{0};
};
