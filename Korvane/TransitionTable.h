#pragma once
// What the program's state tables (the motion runs, the oscilloscope's capture) share: a table of
// rows (from, event, to) checked at compile time and turned into a lookup by state and event. A
// pair not listed keeps its state and does nothing.
#include <array>
#include <cstddef>

namespace transitions {

// A pair named twice would leave the later row silently in force: each pair has one row.
template <typename Row, std::size_t N>
constexpr bool EachPairOnce(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (rows[i].from == rows[j].from && rows[i].event == rows[j].event)
                return false;
    return true;
}

// Every row names a state and an event the lookup holds, and leads to a state it holds.
template <int States, int Events, typename Row, std::size_t N>
constexpr bool InRange(const Row (&rows)[N])
{
    for (const Row &r : rows)
        if (int(r.from) >= States || int(r.event) >= Events || int(r.to.next) >= States)
            return false;
    return true;
}

// The lookup: `stay(state)` for every pair, then each row's transition in its place.
template <typename Transition, int States, int Events, typename Row, std::size_t N, typename Stay>
constexpr std::array<std::array<Transition, Events>, States> Lookup(const Row (&rows)[N], Stay stay)
{
    std::array<std::array<Transition, Events>, States> t{};
    for (int s = 0; s < States; ++s)
        for (int e = 0; e < Events; ++e)
            t[s][e] = stay(s);
    for (const Row &r : rows)
        t[int(r.from)][int(r.event)] = r.to;
    return t;
}

}  // namespace transitions
