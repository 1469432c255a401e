#include "Wnds/scope/ScopeCaptureState.h"
#include "TransitionTable.h"

#include <array>
#include <iterator>

namespace scopestate {

namespace {

using S = State;
using E = Event;
using L = Line;

struct Row
{
    State from;
    Event event;
    Transition to;
};

// Every transition of the oscilloscope's capture. Read by state: what each event does there.
// A pair not listed changes nothing.
constexpr Row kTable[] = {
    // ---- Idle: only a start leads out of it; a stop has nothing to end.
    {S::Idle, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::Idle, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},
    {S::Idle, E::StopSinglePress, {S::Idle, kDoneAtOnce, L::Keep}},
    {S::Idle, E::StopRollPress, {S::Idle, kDoneAtOnce, L::Keep}},

    // ---- A start on its way: either stop calls it off; a new start calls it off and takes its
    // place. A roll start called off keeps the line until its stop was sent (StreamEnded).
    {S::StartingSingle, E::StartTookEffect, {S::SingleRunning, kNone, L::Keep}},
    // Refused half-way, the drive may be set up: its stop still counts.
    {S::StartingSingle, E::StartRefused, {S::SingleRunning, kNone, L::Keep}},
    {S::StartingSingle, E::StopSinglePress, {S::CallingOff, kCallOff | kSingleBusyOff, L::Keep}},
    {S::StartingSingle, E::StopRollPress, {S::CallingOff, kCallOff | kSingleBusyOff, L::Keep}},
    {S::StartingSingle, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::StartingSingle, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},
    {S::StartingRoll, E::StartTookEffect, {S::RollRunning, kRollModeOn, L::Hold}},
    {S::StartingRoll, E::StartRefused, {S::Idle, kNone, L::Free}},
    {S::StartingRoll, E::StopSinglePress, {S::CallingOff, kCallOff, L::Keep}},
    {S::StartingRoll, E::StopRollPress, {S::CallingOff, kCallOff, L::Keep}},
    {S::StartingRoll, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::StartingRoll, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},

    // ---- CallingOff: the drive is told to stop once the start's writes are over.
    {S::CallingOff, E::CalledOffEnded, {S::Idle, kNone, L::Free}},
    {S::CallingOff, E::StopSinglePress, {S::CallingOff, kCallOff, L::Keep}},
    {S::CallingOff, E::StopRollPress, {S::CallingOff, kCallOff, L::Keep}},
    {S::CallingOff, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::CallingOff, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},

    // ---- The single shot: set up in the drive until its stop.
    {S::SingleRunning, E::StopSinglePress, {S::SingleStopping, kSingleBusyOff | kStopSingle, L::Keep}},
    {S::SingleRunning, E::StopRollPress, {S::SingleRunning, kDoneAtOnce, L::Keep}},
    {S::SingleRunning, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::SingleRunning, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},
    {S::SingleStopping, E::StopEnded, {S::Idle, kNone, L::Keep}},
    {S::SingleStopping, E::StopSinglePress, {S::SingleStopping, kDoneAtOnce, L::Keep}},
    {S::SingleStopping, E::StopRollPress, {S::SingleStopping, kDoneAtOnce, L::Keep}},
    // A start given while the stop is still telling the drive goes out after it.
    {S::SingleStopping, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::SingleStopping, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},

    // ---- The roll: the drive streams until the stop press or the window's close.
    {S::RollRunning, E::StopRollPress, {S::RollStopping, kStopRoll, L::Keep}},
    {S::RollRunning, E::StopSinglePress, {S::RollRunning, kDoneAtOnce, L::Keep}},
    {S::RollRunning, E::Close, {S::RollStopping, kEndRollNow, L::Free}},
    {S::RollStopping, E::RecordingWritten, {S::Idle, kRollModeOff, L::Keep}},
    {S::RollStopping, E::Close, {S::RollStopping, kEndRollNow, L::Free}},
    {S::RollStopping, E::StopRollPress, {S::RollStopping, kDoneAtOnce, L::Keep}},
    {S::RollStopping, E::StopSinglePress, {S::RollStopping, kDoneAtOnce, L::Keep}},
    {S::RollStopping, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn, L::Keep}},
    {S::RollStopping, E::StartRollPress, {S::StartingRoll, kNone, L::Hold}},
    // A start given while the roll's stop was on its way: the old run's recording is written
    // all the same, and the program's run mode shows no roll until the new one takes effect.
    {S::StartingSingle, E::RecordingWritten, {S::StartingSingle, kRollModeOff, L::Keep}},
    {S::StartingRoll, E::RecordingWritten, {S::StartingRoll, kRollModeOff, L::Keep}},
    {S::CallingOff, E::RecordingWritten, {S::CallingOff, kRollModeOff, L::Keep}},

    // ---- The stream's end: a stop (or a called-off start's stop) reached the drive and its last
    // frames have passed. The line is free again, unless a roll start pressed since holds it
    // (StartingRoll), or a start called off since still owes its stop (CallingOff).
    {S::Idle, E::StreamEnded, {S::Idle, kNone, L::Free}},
    {S::StartingSingle, E::StreamEnded, {S::StartingSingle, kNone, L::Free}},
    {S::SingleRunning, E::StreamEnded, {S::SingleRunning, kNone, L::Free}},
    {S::SingleStopping, E::StreamEnded, {S::SingleStopping, kNone, L::Free}},
    {S::RollStopping, E::StreamEnded, {S::RollStopping, kNone, L::Free}},
};

static_assert(transitions::EachPairOnce(kTable), "a (state, event) pair has two rows in the capture table");
static_assert(transitions::InRange<kStateCount, kEventCount>(kTable));

constexpr auto kLookup = transitions::Lookup<Transition, kStateCount, kEventCount>(
    kTable, [](int s) { return Transition{State(s), kNone, Line::Keep}; });

}  // namespace

Transition Next(State from, Event event)
{
    return kLookup[int(from)][int(event)];
}

bool StartPending(State s)
{
    return s == State::StartingSingle || s == State::StartingRoll;
}

bool SingleRuns(State s)
{
    return s == State::StartingSingle || s == State::SingleRunning;
}

bool RollRuns(State s)
{
    return s == State::StartingRoll || s == State::RollRunning;
}

const char *Name(State s)
{
    static const char *const names[] = {"Idle",          "StartingSingle", "StartingRoll", "CallingOff",
                                        "SingleRunning", "SingleStopping", "RollRunning",  "RollStopping"};
    static_assert(std::size(names) == kStateCount);
    return names[int(s)];
}

const char *Name(Event e)
{
    static const char *const names[] = {"StartSinglePress", "StartRollPress", "StopSinglePress", "StopRollPress",
                                        "StartTookEffect",  "StartRefused",   "CalledOffEnded",  "StopEnded",
                                        "RecordingWritten", "Close",          "StreamEnded"};
    static_assert(std::size(names) == kEventCount);
    return names[int(e)];
}

}  // namespace scopestate
