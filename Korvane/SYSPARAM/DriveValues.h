#pragma once
// The one record of what the drive holds, kept on the link's side (CSysParam::DriveValues()).
//
// Every register transaction the drive acknowledged puts its value here, whichever page or
// worker made it: a read what the drive answered, a write what it took. A write that may have
// reached the drive without its acknowledgement leaves the register unknown. Every change of the
// link (the port opened or closed, the link lost or back, which is also how another drive on the
// port shows) begins a new link life and forgets everything: a value is the drive's only in the
// life it was given in.
//
// A page shows a register's value as the record holds it for this life, not a copy of its own,
// so that a write on another page shows at once; a write of a value the user did not enter
// sends the record's value, or reads the register again first when the record does not know it.
//
// Pages follow the record with Follow(window): on any change the window gets
// UM_DRIVE_VALUES_CHANGED (posted, at most one pending; it then looks at every register it
// shows), and on a new link life also UM_DRIVE_LINK_LIFE (posted for each change, lParam the new
// life's number; what it read before is gone). A window that is hidden follows as one shown.
// Any thread may ask and put; the GUI thread is never waited on.
//
// Values are the register's as the transaction gives it: a 16-bit register 0..0xFFFF as its
// word, a 32-bit one as the pattern in the drive's word order already undone. A 32-bit register
// at address A covers A and A+1: a value put over either part replaces what covered it.
// Recorder blocks (ReadBlock) are sample data, not registers, and do not come here.
#include "platform/Messages.h"
#include "platform/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// The messages to the windows that follow it, UM_DRIVE_VALUES_CHANGED and UM_DRIVE_LINK_LIFE, are
// in platform/Messages.h.

class CDriveValues
{
public:
    using Clock = std::chrono::steady_clock;
    struct Value {
        int value = 0;
        bool wide = false;        // a 32-bit register
        std::uint64_t life = 0;   // the link life it was given in
        Clock::time_point at{};   // when the drive gave it
        // Grows with every value put into the record: a value with a higher stamp came later.
        std::uint64_t stamp = 0;
    };

    CDriveValues() = default;
    CDriveValues(const CDriveValues &) = delete;
    CDriveValues &operator=(const CDriveValues &) = delete;

    // ---- For pages --------------------------------------------------------------------------
    // The current link life (starts at 1).
    std::uint64_t Life() const;
    // The register's value of this link life, given by a 16-bit (wide false) or 32-bit
    // transaction at `addr`; none when the drive has not given it in this life, or a write since
    // may have changed it unseen.
    std::optional<Value> Find(WORD addr, bool wide = false) const;
    std::optional<int> Get(WORD addr, bool wide = false) const;
    // The stamp of the latest value put so far (0: none yet). A page told that the link came
    // back takes this, and from then on only values with a higher stamp as the drive's.
    std::uint64_t LastStamp() const;
    // The window gets UM_DRIVE_VALUES_CHANGED and UM_DRIVE_LINK_LIFE from now on, until it goes
    // or Unfollow. Following twice counts once.
    void Follow(const platform::WindowRef &window);
    void Unfollow(const platform::WindowRef &window);

    // ---- For the link's side (CSysParam) ----------------------------------------------------
    // The drive gave `value` for the register in link life `life` (taken under the link lock
    // with the transaction): kept when that life is still the current one.
    void Put(WORD addr, int value, bool wide, std::uint64_t life);
    // A write that may have reached the drive unacknowledged: the register's value is unknown.
    void Forget(WORD addr, bool wide);
    // The link changed: a new life, nothing known. Answers the new life.
    std::uint64_t NewLife();

private:
    // Under m_lock. Removes every value that shares a word with [addr, addr + width).
    bool EraseOverlapping(WORD addr, bool wide);
    // Outside the lock: tells the followers.
    void Tell(std::vector<platform::WindowRef> followers, bool newLife, std::uint64_t life);

    mutable std::mutex m_lock;
    std::uint64_t m_life = 1;
    std::uint64_t m_stamp = 0;
    std::map<WORD, Value> m_values;  // by address
    std::vector<platform::WindowRef> m_followers;
};
