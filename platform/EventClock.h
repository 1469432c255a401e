#pragma once
// When an input event happened, on the program's own clock, from the time the display server
// stamped it with: a click is judged by when the user made it, not by when a busy program got
// round to handling it. The server's clock (ms, wrapping at 32 bits) runs at the program's pace
// but from another start; the least gap seen between an event's stamp and the moment it was read
// is the best estimate of that start (no event is read before it happened), so the estimate only
// ever improves. Plain logic: fed stamps and readings, no clock or display of its own.
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace platform {

class EventClock
{
public:
    // An event stamped `serverMs` was read at `clockMs`.
    void Note(std::uint32_t serverMs, qint64 clockMs);
    // When the event stamped `serverMs` happened on the program's clock; none before any note.
    std::optional<qint64> OnClock(std::uint32_t serverMs) const;

private:
    // The stamp on a clock that does not wrap, near the last one noted.
    qint64 Unwrapped(std::uint32_t serverMs) const;

    std::optional<qint64> m_offset;  // program's clock minus the server's, the least seen
    qint64 m_lastServer = 0;         // the last stamp noted, unwrapped
};

}  // namespace platform
