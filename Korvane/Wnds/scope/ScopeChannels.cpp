#include "Wnds/scope/ScopeChannels.h"

#include <algorithm>

int CScopeChannels::PointCount() const
{
    int n = std::max(m_di.m_nCount, m_do.m_nCount);
    for (const auto &c : m_ch)
        n = std::max(n, c.m_nCount);
    return n;
}

namespace {

// Empties a trace. Samples past the count are always zero (appends write at the count only), so
// only the samples taken are zeroed again: a roll's start on the GUI thread does not rewrite
// megabytes of zeros, or touch fresh memory, for traces that held little or nothing.
template <class Trace>
void Empty(Trace &t)
{
    using Value = typename decltype(t.m_arrData)::value_type;
    if (t.m_arrData.size() != static_cast<std::size_t>(kChannelCapacity))
        t.m_arrData.assign(kChannelCapacity, Value{});
    else
        std::fill_n(t.m_arrData.begin(), std::clamp(t.m_nCount, 0, kChannelCapacity), Value{});
    t.m_nCount = 0;
}

}

void CScopeChannels::ResetLive()
{
    for (auto &c : m_ch)
        Empty(c);
    Empty(m_di);
    Empty(m_do);
}

void CScopeChannels::ResetCompare()
{
    for (auto &c : m_cmp)
        Empty(c);
    Empty(m_cmpDi);
    Empty(m_cmpDo);
}
