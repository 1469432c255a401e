#include "Wnds/scope/ScopeCaptureState.h"
#include "TransitionTable.h"

#include <array>
#include <iterator>

namespace scopestate {

namespace {

using S = State;
using E = Event;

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
    {S::Idle, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn}},
    {S::Idle, E::StartRollPress, {S::StartingRoll, kStreamOn}},
    {S::Idle, E::StopSinglePress, {S::Idle, kDoneAtOnce}},
    {S::Idle, E::StopRollPress, {S::Idle, kDoneAtOnce}},

    // ---- A start on its way: either stop calls it off; a new start takes its place.
    {S::StartingSingle, E::StartTookEffect, {S::SingleRunning, kNone}},
    // Refused half-way, the drive may be set up: its stop still counts.
    {S::StartingSingle, E::StartRefused, {S::SingleRunning, kNone}},
    {S::StartingSingle, E::StopSinglePress, {S::CallingOff, kCallOff | kSingleBusyOff}},
    {S::StartingSingle, E::StopRollPress, {S::CallingOff, kCallOff | kSingleBusyOff}},
    {S::StartingSingle, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn}},
    {S::StartingSingle, E::StartRollPress, {S::StartingRoll, kStreamOn}},
    {S::StartingRoll, E::StartTookEffect, {S::RollRunning, kStreamOn | kRollModeOn}},
    {S::StartingRoll, E::StartRefused, {S::Idle, kStreamOff}},
    {S::StartingRoll, E::StopSinglePress, {S::CallingOff, kCallOff}},
    {S::StartingRoll, E::StopRollPress, {S::CallingOff, kCallOff}},
    {S::StartingRoll, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn | kStreamOff}},
    {S::StartingRoll, E::StartRollPress, {S::StartingRoll, kStreamOn}},

    // ---- CallingOff: the drive is told to stop once the start's writes are over.
    {S::CallingOff, E::CalledOffEnded, {S::Idle, kStreamOff}},
    {S::CallingOff, E::StopSinglePress, {S::CallingOff, kCallOff}},
    {S::CallingOff, E::StopRollPress, {S::CallingOff, kCallOff}},
    {S::CallingOff, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn}},
    {S::CallingOff, E::StartRollPress, {S::StartingRoll, kStreamOn}},

    // ---- The single shot: set up in the drive until its stop.
    {S::SingleRunning, E::StopSinglePress, {S::SingleStopping, kSingleBusyOff | kStopSingle}},
    {S::SingleRunning, E::StopRollPress, {S::SingleRunning, kDoneAtOnce}},
    {S::SingleRunning, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn}},
    {S::SingleRunning, E::StartRollPress, {S::StartingRoll, kStreamOn}},
    {S::SingleStopping, E::StopEnded, {S::Idle, kNone}},
    {S::SingleStopping, E::StopSinglePress, {S::SingleStopping, kDoneAtOnce}},
    {S::SingleStopping, E::StopRollPress, {S::SingleStopping, kDoneAtOnce}},
    // A start given while the stop is still telling the drive goes out after it.
    {S::SingleStopping, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn}},
    {S::SingleStopping, E::StartRollPress, {S::StartingRoll, kStreamOn}},

    // ---- The roll: the drive streams until the stop press or the window's close.
    {S::RollRunning, E::StopRollPress, {S::RollStopping, kStopRoll}},
    {S::RollRunning, E::StopSinglePress, {S::RollRunning, kDoneAtOnce}},
    {S::RollRunning, E::Close, {S::RollStopping, kStreamOff | kEndRollNow}},
    {S::RollStopping, E::RecordingWritten, {S::Idle, kRollModeOff}},
    {S::RollStopping, E::Close, {S::RollStopping, kStreamOff | kEndRollNow}},
    {S::RollStopping, E::StopRollPress, {S::RollStopping, kDoneAtOnce}},
    {S::RollStopping, E::StopSinglePress, {S::RollStopping, kDoneAtOnce}},
    {S::RollStopping, E::StartSinglePress, {S::StartingSingle, kSingleBusyOn}},
    {S::RollStopping, E::StartRollPress, {S::StartingRoll, kStreamOn}},
    // A start given while the roll's stop was on its way: the old run's recording is written
    // all the same, and the program's run mode shows no roll until the new one takes effect.
    {S::StartingSingle, E::RecordingWritten, {S::StartingSingle, kRollModeOff}},
    {S::StartingRoll, E::RecordingWritten, {S::StartingRoll, kRollModeOff}},
    {S::CallingOff, E::RecordingWritten, {S::CallingOff, kRollModeOff}},

    // ---- The stream's end: a stop (or a called-off start's stop) reached the drive and its last
    // frames have passed. The line is free again, unless a roll start pressed since holds it
    // (StartingRoll), or a start called off since still owes its stop (CallingOff).
    {S::Idle, E::StreamEnded, {S::Idle, kStreamOff}},
    {S::StartingSingle, E::StreamEnded, {S::StartingSingle, kStreamOff}},
    {S::SingleRunning, E::StreamEnded, {S::SingleRunning, kStreamOff}},
    {S::SingleStopping, E::StreamEnded, {S::SingleStopping, kStreamOff}},
    {S::RollStopping, E::StreamEnded, {S::RollStopping, kStreamOff}},
};

static_assert(transitions::EachPairOnce(kTable), "a (state, event) pair has two rows in the capture table");
static_assert(transitions::InRange<kStateCount, kEventCount>(kTable));

constexpr auto kLookup = transitions::Lookup<Transition, kStateCount, kEventCount>(
    kTable, [](int s) { return Transition{State(s), kNone}; });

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
