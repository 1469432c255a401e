#include "SYSPARAM/DriveValues.h"

#include <algorithm>
#include <memory>
#include <utility>

std::uint64_t CDriveValues::Life() const
{
    std::lock_guard lock(m_lock);
    return m_life;
}

std::optional<CDriveValues::Value> CDriveValues::Find(WORD addr, bool wide) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_values.find(addr);
    // A 16-bit read of one half of a 32-bit register is not the value the page asks for.
    if (it == m_values.end() || it->second.wide != wide || it->second.life != m_life)
        return std::nullopt;
    return it->second;
}

std::optional<int> CDriveValues::Get(WORD addr, bool wide) const
{
    if (const auto value = Find(addr, wide))
        return value->value;
    return std::nullopt;
}

std::uint64_t CDriveValues::LastStamp() const
{
    std::lock_guard lock(m_lock);
    return m_stamp;
}

void CDriveValues::Follow(const platform::WindowRef &window)
{
    if (!window)
        return;
    std::lock_guard lock(m_lock);
    std::erase_if(m_followers, [](const platform::WindowRef &w) { return !w.IsAlive(); });
    if (std::find(m_followers.begin(), m_followers.end(), window) == m_followers.end())
        m_followers.push_back(window);
}

void CDriveValues::Unfollow(const platform::WindowRef &window)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_followers, [&](const platform::WindowRef &w) { return w == window || !w.IsAlive(); });
}

bool CDriveValues::EraseOverlapping(WORD addr, bool wide)
{
    bool erased = false;
    const int first = addr;
    const int last = addr + (wide ? 1 : 0);
    // Only an entry starting one word before can reach into the range from below.
    for (auto it = m_values.lower_bound(WORD(std::max(first - 1, 0))); it != m_values.end() && it->first <= last;) {
        const int itLast = it->first + (it->second.wide ? 1 : 0);
        if (itLast >= first) {
            it = m_values.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

void CDriveValues::Put(WORD addr, int value, bool wide, std::uint64_t life)
{
    std::vector<platform::WindowRef> followers;
    {
        std::lock_guard lock(m_lock);
        // Given on a link that has gone since: not this drive's, or not its value now.
        if (life != m_life)
            return;
        const auto it = m_values.find(addr);
        const bool same = it != m_values.end() && it->second.wide == wide && it->second.value == value;
        if (!same)
            EraseOverlapping(addr, wide);
        Value &v = m_values[addr];
        v.value = value;
        v.wide = wide;
        v.life = life;
        v.at = Clock::now();
        v.stamp = ++m_stamp;
        // A value given again unchanged is news to nobody.
        if (same)
            return;
        followers = m_followers;
    }
    Tell(std::move(followers), false, life);
}

void CDriveValues::Forget(WORD addr, bool wide)
{
    std::vector<platform::WindowRef> followers;
    std::uint64_t life = 0;
    {
        std::lock_guard lock(m_lock);
        if (!EraseOverlapping(addr, wide))
            return;
        followers = m_followers;
        life = m_life;
    }
    Tell(std::move(followers), false, life);
}

std::uint64_t CDriveValues::NewLife()
{
    std::vector<platform::WindowRef> followers;
    std::uint64_t life = 0;
    {
        std::lock_guard lock(m_lock);
        life = ++m_life;
        m_values.clear();
        followers = m_followers;
    }
    Tell(std::move(followers), true, life);
    return life;
}

void CDriveValues::Tell(std::vector<platform::WindowRef> followers, bool newLife, std::uint64_t life)
{
    // Posted, never sent: the link's side may hold the link lock here, and never waits on a window.
    for (const platform::WindowRef &w : followers) {
        if (newLife)
            platform::PostMessage(w, UM_DRIVE_LINK_LIFE, 0, LPARAM(life));
        platform::PostLatest(w, UM_DRIVE_VALUES_CHANGED, std::make_shared<std::uint64_t>(life));
    }
}
