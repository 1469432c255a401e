/*
 * Builds the run-state table as a compile-time array of rows and checks at build time that no
 * (state, event) pair appears twice and that every row lies within the state and event counts. It
 * then flattens the rows into a dense state-by-event lookup, where each pair with no row keeps its
 * state with no action and no notice. Next is a single indexed read of that lookup. The predicates
 * sort states for the page and the executor, and Name gives each state and event its enumerator's
 * text.
 */
#include "Wnds/auxFunction/RunState.h"
#include "TransitionTable.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace runstate {

namespace {

using S = State;
using E = Event;
using N = Notice;

// One listed transition: in state `from`, `event` leads to `to`, which holds the next state, the
// action bits and the notice.
struct Row
{
    State from;
    Event event;
    Transition to;
};

// Ends an on state: the off is sent and the keep-alive that OnAcked started is stopped. The rows
// leaving Starting use plain kSendOff, because no keep-alive is running there yet.
constexpr std::uint16_t kToOff = kSendOff | kKeepAliveStop;

// Every transition of the pages that run something in the drive. Read by state: what each
// event does there. A pair not listed changes nothing.
constexpr Row kTable[] = {
    // ---- Off: only the user's on leads out of it.
    {S::Off, E::UserOn, {S::Starting, kSendOn, N::None}},
    {S::Off, E::Leave, {S::Off, kSendOff, N::None}},  // a courtesy off: nothing is owed when it fails
    {S::Off, E::PressForward, {S::Off, kHint, N::None}},
    {S::Off, E::PressReverse, {S::Off, kHint, N::None}},

    // ---- Starting: the on is on its way.
    {S::Starting, E::OnAcked, {S::Idle, kKeepAliveStart, N::None}},
    {S::Starting, E::OnRefused, {S::Off, kNone, N::OnFailed}},
    {S::Starting, E::OnUnanswered, {S::Stopping, kSendOff, N::OnUnanswered}},
    {S::Starting, E::UserOff, {S::Stopping, kSendOff, N::None}},
    {S::Starting, E::Leave, {S::Stopping, kSendOff, N::None}},
    {S::Starting, E::EmergencyStop, {S::Stopping, kSendOff, N::None}},
    {S::Starting, E::PortClose, {S::Stopping, kSendOff, N::None}},
    {S::Starting, E::ProgramClose, {S::Stopping, kSendOff, N::None}},
    {S::Starting, E::PortClosed, {S::Owed, kRetryStart, N::PortClosed}},

    // ---- Idle, Forward, Reverse: on; the keep-alive re-asserts the state's command.
    {S::Idle, E::PressForward, {S::Forward, kNone, N::None}},
    {S::Idle, E::PressReverse, {S::Reverse, kNone, N::None}},
    {S::Idle, E::Release, {S::Idle, kSendIdle, N::None}},
    {S::Forward, E::PressForward, {S::Forward, kNone, N::None}},
    {S::Forward, E::PressReverse, {S::Reverse, kNone, N::None}},
    {S::Forward, E::Release, {S::Idle, kSendIdle, N::None}},
    {S::Reverse, E::PressForward, {S::Forward, kNone, N::None}},
    {S::Reverse, E::PressReverse, {S::Reverse, kNone, N::None}},
    {S::Reverse, E::Release, {S::Idle, kSendIdle, N::None}},
#define KV_ON_STATE_ENDS(s)                                                                 \
    {s, E::UserOff, {S::Stopping, kToOff, N::None}},                                        \
    {s, E::Leave, {S::Stopping, kToOff, N::None}},                                          \
    {s, E::EmergencyStop, {S::Stopping, kToOff, N::None}},                                  \
    {s, E::PortClose, {S::Stopping, kToOff, N::None}},                                      \
    {s, E::ProgramClose, {S::Stopping, kToOff, N::None}},                                   \
    {s, E::WatchdogGap, {S::Stopping, kToOff, N::WatchdogGap}},                             \
    {s, E::KeepAliveLost, {S::Owed, kToOff | kRetryStart, N::LinkLost}},                    \
    {s, E::KeepAliveRefused, {S::Stopping, kToOff, N::Refused}},                            \
    {s, E::Finished, {S::Off, kKeepAliveStop, N::None}},                                    \
    {s, E::PortClosed, {S::Owed, kKeepAliveStop | kRetryStart, N::PortClosed}}
    KV_ON_STATE_ENDS(S::Idle),
    KV_ON_STATE_ENDS(S::Forward),
    KV_ON_STATE_ENDS(S::Reverse),
#undef KV_ON_STATE_ENDS

    // ---- Stopping: the off is on its way; the page shows off.
    {S::Stopping, E::OffAcked, {S::Off, kNone, N::None}},
    {S::Stopping, E::OffUnanswered, {S::Owed, kRetryStart, N::OffUnconfirmed}},
    {S::Stopping, E::UserOn, {S::Starting, kSendOn, N::None}},
    {S::Stopping, E::PressForward, {S::Stopping, kHint, N::None}},
    {S::Stopping, E::PressReverse, {S::Stopping, kHint, N::None}},
    {S::Stopping, E::PortClosed, {S::Owed, kRetryStart, N::PortClosed}},

    // ---- Owed: the off is sent again until the drive takes it, however long that takes.
    {S::Owed, E::RetryTick, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::OffAcked, {S::Off, kRetryStop, N::Confirmed}},
    {S::Owed, E::UserOn, {S::Starting, kRetryStop | kSendOn, N::None}},
    {S::Owed, E::UserOff, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::Leave, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::Release, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::EmergencyStop, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::PortClose, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::ProgramClose, {S::Owed, kSendOff, N::None}},
    {S::Owed, E::PressForward, {S::Owed, kHint, N::None}},
    {S::Owed, E::PressReverse, {S::Owed, kHint, N::None}},
};

// A pair named twice fails the build here, so each (state, event) pair has exactly one meaning.
static_assert(transitions::EachPairOnce(kTable), "a (state, event) pair has two rows in the run-state table");

// The check itself refuses a table with a pair named twice.
constexpr Row kTwice[] = {
    {S::Off, E::UserOn, {S::Starting, kSendOn, N::None}},
    {S::Idle, E::UserOn, {S::Idle, kNone, N::None}},
    {S::Off, E::UserOn, {S::Off, kNone, N::None}},
};
// kTwice names (Off, UserOn) twice, so the check must reject it. If EachPairOnce ever accepted
// duplicates, this assert would fail the build.
static_assert(!transitions::EachPairOnce(kTwice));

// Owed and Finished must stay the last enumerators, so that kStateCount and kEventCount, the
// lookup's bounds, cover every value. An enumerator added after them without raising the count
// fails here.
static_assert(int(State::Owed) + 1 == kStateCount && int(Event::Finished) + 1 == kEventCount);

// Every row's state and event must index inside the kStateCount by kEventCount lookup.
static_assert(transitions::InRange<kStateCount, kEventCount>(kTable));

// The lambda fills the cell for each pair with no row: state s is kept, with kNone and
// Notice::None. For example, (Idle, UserOn) yields Idle unchanged.
constexpr auto kLookup = transitions::Lookup<Transition, kStateCount, kEventCount>(
    kTable, [](int s) { return Transition{State(s), kNone, Notice::None}; });

}  // namespace

Transition Next(State from, Event event)
{
    // The indices are not checked, so `from` and `event` must be valid enumerators.
    return kLookup[int(from)][int(event)];
}

bool MayRun(State s)
{
    // Every state but Off may have something running in the drive. In Starting the on may have
    // been taken, and in Stopping and Owed the off is not yet confirmed.
    return s != State::Off;
}

bool ShowsOn(State s)
{
    // Only Idle, Forward and Reverse show on. Stopping and Owed show off even though MayRun is
    // still true for them.
    return IsOn(s);
}

bool IsOn(State s)
{
    return s == State::Idle || s == State::Forward || s == State::Reverse;
}

const char *Name(State s)
{
    // Listed in the enum's order. The assert below catches only a wrong count, not a wrong order.
    static const char *const names[] = {"Off", "Starting", "Idle", "Forward", "Reverse", "Stopping", "Owed"};
    static_assert(std::size(names) == kStateCount);
    return names[int(s)];
}

const char *Name(Event e)
{
    // Listed in the Event enum's order. A name swapped with another still passes the size check.
    static const char *const names[] = {"UserOn",        "UserOff",          "Leave",        "PressForward",
                                        "PressReverse",  "Release",          "OnAcked",      "OnRefused",
                                        "OnUnanswered",  "OffAcked",         "OffUnanswered", "KeepAliveLost",
                                        "KeepAliveRefused", "PortClosed",    "RetryTick",    "WatchdogGap",
                                        "EmergencyStop", "PortClose",        "ProgramClose", "Finished"};
    static_assert(std::size(names) == kEventCount);
    return names[int(e)];
}

}  // namespace runstate
