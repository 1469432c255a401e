#pragma once
// The first or the last of what a test collected (requests, writes, boxes), for checks that may
// meet an empty collection after an earlier check failed: the empty collection fails the test at
// the caller's line and gives a default value, where front() or back() would end the process.
#include <gtest/gtest.h>

#include <iterator>
#include <source_location>
#include <type_traits>

template <class C>
bool EmptyWhereWanted(const C &c, const char *which, const std::source_location &at)
{
    if (std::begin(c) != std::end(c))
        return false;
    ADD_FAILURE_AT(at.file_name(), int(at.line())) << "empty where its " << which << " was wanted";
    return true;
}

template <class C>
auto FirstOf(const C &c, const std::source_location &at = std::source_location::current())
    -> std::decay_t<decltype(*std::begin(c))>
{
    if (EmptyWhereWanted(c, "first", at))
        return {};
    return *std::begin(c);
}

template <class C>
auto LastOf(const C &c, const std::source_location &at = std::source_location::current())
    -> std::decay_t<decltype(*std::begin(c))>
{
    if (EmptyWhereWanted(c, "last", at))
        return {};
    return *std::prev(std::end(c));
}
