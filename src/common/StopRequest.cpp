#include "common/StopRequest.h"

void StopRequest::store(bool raise)
{
    m_coversBelow = raise ? m_lastTicket.load() + 1 : 0;
}

uint64_t StopRequest::drawTicket()
{
    return m_lastTicket.fetch_add(1) + 1;
}

void StopRequest::withdrawIfCoveringBelow(uint64_t ticket)
{
    uint64_t covers = m_coversBelow.load();
    // A request raised meanwhile covers more and stays.
    while (covers != 0 && covers <= ticket) {
        if (m_coversBelow.compare_exchange_weak(covers, 0))
            return;
    }
}
