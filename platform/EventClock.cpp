#include "EventClock.h"

#include <algorithm>

namespace platform {

qint64 EventClock::Unwrapped(std::uint32_t serverMs) const
{
    if (!m_offset)
        return serverMs;
    // The difference to the last stamp taken as the shorter way round the 32-bit circle.
    const auto step = std::int32_t(serverMs - std::uint32_t(m_lastServer));
    return m_lastServer + step;
}

void EventClock::Note(std::uint32_t serverMs, qint64 clockMs)
{
    const qint64 server = Unwrapped(serverMs);
    const qint64 offset = clockMs - server;
    m_offset = m_offset ? std::min(*m_offset, offset) : offset;
    m_lastServer = std::max(m_lastServer, server);
}

std::optional<qint64> EventClock::OnClock(std::uint32_t serverMs) const
{
    if (!m_offset)
        return std::nullopt;
    return Unwrapped(serverMs) + *m_offset;
}

}  // namespace platform
