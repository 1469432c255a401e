#include "EmergencyState.h"
#include "TransitionTable.h"

#include <iterator>

namespace estop {

namespace {

using S = State;
using E = Event;
using N = Notice;

struct Row
{
    State from;
    Event event;
    Transition to;
};

constexpr std::uint16_t kStop = kGateSet | kEndRuns | kWriteStop;
constexpr std::uint16_t kOweStop = kGateSet | kEndRuns | kOwe;

// Every transition of the emergency stop. Read by state: what each event does there. A pair not
// listed changes nothing.
constexpr Row kTable[] = {
    // ---- Released
    {S::Released, E::Press, {S::Sending, kStop, N::None}},
    {S::Released, E::StopOnly, {S::Sending, kStop, N::None}},
    {S::Released, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Released, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Released, E::LinkUp, {S::Checking, kReadLatch, N::None}},
    {S::Released, E::PressOffline, {S::Released, kNone, N::PortClosed}},

    // ---- Checking, CheckingSet: the read under way decides; a press does what the button read.
    // A stop goes at once, beside the read, whose tries it ends and whose verdict is of a job
    // before the stop's.
    {S::Checking, E::ReadSet, {S::Set, kGateSet | kEndRuns, N::None}},
    {S::Checking, E::ReadClear, {S::Released, kGateClear, N::None}},
    {S::Checking, E::ReadFailed, {S::Released, kNone, N::None}},
    {S::Checking, E::PortClosed, {S::Released, kNone, N::None}},
    {S::Checking, E::Press, {S::Sending, kStop, N::None}},
    {S::Checking, E::StopOnly, {S::Sending, kStop, N::None}},
    {S::Checking, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Checking, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Checking, E::PressOffline, {S::Checking, kNone, N::PortClosed}},
    {S::CheckingSet, E::ReadSet, {S::Set, kGateSet, N::None}},
    {S::CheckingSet, E::ReadClear, {S::Released, kGateClear, N::None}},
    {S::CheckingSet, E::ReadFailed, {S::Set, kNone, N::None}},
    {S::CheckingSet, E::PortClosed, {S::Set, kNone, N::None}},
    {S::CheckingSet, E::Press, {S::CheckThenRelease, kNone, N::None}},
    {S::CheckingSet, E::StopOnly, {S::Sending, kStop, N::None}},
    {S::CheckingSet, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::CheckingSet, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    // "请稍候..." means stop: a press on it turns the waiting release into a stop.
    {S::CheckThenRelease, E::ReadSet, {S::Releasing, kWriteRelease, N::None}},
    {S::CheckThenRelease, E::ReadClear, {S::Releasing, kWriteRelease, N::None}},
    {S::CheckThenRelease, E::ReadFailed, {S::Releasing, kWriteRelease, N::None}},
    {S::CheckThenRelease, E::PortClosed, {S::Set, kNone, N::None}},
    {S::CheckThenRelease, E::Press, {S::Sending, kStop, N::None}},
    {S::CheckThenRelease, E::StopOnly, {S::Sending, kStop, N::None}},
    {S::CheckThenRelease, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::CheckThenRelease, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},

    // ---- Sending: a burst of presses is its first press. A stop the drive did not take is said
    // and stays meant: owed, the gate shut, the button offering it again, until the drive takes it.
    // One the drive took is said in a box still up from its failure or its owing.
    {S::Sending, E::WriteOk, {S::Set, kSettle, N::Taken}},
    {S::Sending, E::WriteFailed, {S::Unconfirmed, kOwe, N::WriteFailed}},
    {S::Sending, E::PortClosed, {S::Owed, kOweStop, N::Owed}},

    // ---- Unconfirmed: every press sends the stop again and says how it went; the tick and the
    // link's return send it again without a word (the user was told, and the button says it).
    {S::Unconfirmed, E::Press, {S::Sending, kStop, N::None}},
    {S::Unconfirmed, E::StopOnly, {S::Sending, kStop, N::None}},
    {S::Unconfirmed, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Unconfirmed, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Unconfirmed, E::Tick, {S::Resending, kWriteStop, N::None}},
    {S::Unconfirmed, E::LinkUp, {S::Resending, kWriteStop, N::None}},
    {S::Unconfirmed, E::SwitchEnds, {S::Resending, kWriteStop, N::None}},
    {S::Unconfirmed, E::OwedTaken, {S::Set, kSettle, N::Taken}},
    // A press while the tick's write is on its way makes that write the press's: its verdict is
    // said.
    {S::Resending, E::Press, {S::Sending, kGateSet | kEndRuns, N::None}},
    {S::Resending, E::StopOnly, {S::Sending, kGateSet | kEndRuns, N::None}},
    {S::Resending, E::PressNoPort, {S::Sending, kGateSet | kEndRuns, N::None}},
    {S::Resending, E::StopOnlyNoPort, {S::Sending, kGateSet | kEndRuns, N::None}},
    {S::Resending, E::WriteOk, {S::Set, kSettle, N::Taken}},
    {S::Resending, E::WriteFailed, {S::Unconfirmed, kOwe, N::None}},
    {S::Resending, E::PortClosed, {S::Owed, kOweStop, N::Owed}},

    // ---- Set: only the toolbar's click on "取消" releases; a stop-only press says it again. Over
    // a closed port no release reaches the drive: a press owes the stop again and says so.
    {S::Set, E::Press, {S::Releasing, kWriteRelease, N::None}},
    {S::Set, E::StopOnly, {S::Resaying, kStop, N::None}},
    {S::Set, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Set, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Set, E::LinkUp, {S::CheckingSet, kReadLatch, N::None}},

    // ---- Resaying, Resaid: the stop said again over a set one. A press while it is on its way is
    // that one; the button reads "急停" until the drive took it and a moment has passed, and a
    // press meanwhile says it again.
    {S::Resaying, E::WriteOk, {S::Resaid, kSettle, N::Taken}},
    {S::Resaying, E::WriteFailed, {S::Unconfirmed, kOwe, N::WriteFailed}},
    {S::Resaying, E::PortClosed, {S::Owed, kOweStop, N::Owed}},
    {S::Resaid, E::Press, {S::Resaying, kStop, N::None}},
    {S::Resaid, E::StopOnly, {S::Resaying, kStop, N::None}},
    {S::Resaid, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Resaid, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Resaid, E::FaceHeld, {S::Set, kNone, N::None}},
    {S::Resaid, E::LinkUp, {S::CheckingSet, kReadLatch, N::None}},

    // ---- Releasing: the gate stays closed until the drive took the release. A stop pressed
    // meanwhile goes at once, on its own worker: the gate's new setting ends the release's
    // remaining tries, and the release's verdict is of a job before the stop's. What the drive
    // holds is read back after the stop, so "取消" never stands over a drive the release reached.
    {S::Releasing, E::WriteOk, {S::Released, kGateClear, N::None}},
    {S::Releasing, E::WriteFailed, {S::Set, kNone, N::None}},
    {S::Releasing, E::PortClosed, {S::Set, kNone, N::None}},
    {S::Releasing, E::Press, {S::Sending, kStop | kReadBack, N::None}},
    {S::Releasing, E::StopOnly, {S::Sending, kStop | kReadBack, N::None}},
    {S::Releasing, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Releasing, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},

    // ---- Owed: the port's opening sends it first. The button offers the stop: a press says it
    // again (sends it, with the port open); the release is offered once the drive has it.
    {S::Owed, E::Press, {S::Sending, kStop, N::None}},
    {S::Owed, E::PressNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Owed, E::StopOnly, {S::Sending, kStop, N::None}},
    {S::Owed, E::StopOnlyNoPort, {S::Owed, kOweStop, N::Owed}},
    {S::Owed, E::LinkUp, {S::Sending, kStop, N::None}},
    {S::Owed, E::OwedTaken, {S::Set, kSettle, N::Taken}},
    {S::Owed, E::SwitchEnds, {S::Sending, kStop, N::None}},
};

static_assert(transitions::EachPairOnce(kTable), "a (state, event) pair has two rows in the emergency-stop table");
static_assert(int(State::Resaid) + 1 == kStateCount && int(Event::PressOffline) + 1 == kEventCount);
static_assert(transitions::InRange<kStateCount, kEventCount>(kTable));

constexpr auto kLookup = transitions::Lookup<Transition, kStateCount, kEventCount>(
    kTable, [](int s) { return Transition{State(s), kNone, Notice::None}; });

}  // namespace

Transition Next(State from, Event event)
{
    return kLookup[int(from)][int(event)];
}

bool OffersRelease(State s)
{
    return s == State::Set || s == State::CheckingSet;
}

bool Busy(State s)
{
    return s != State::Released && s != State::Set && s != State::Owed && s != State::Unconfirmed &&
           s != State::Resaid;
}

bool ShowsWait(State s)
{
    // The tick's quiet resend leaves the button as it was: a press on it is the same stop. A stop
    // said again over a set one reads "急停", the press's answer.
    return Busy(s) && s != State::Checking && s != State::CheckingSet && s != State::Resending &&
           s != State::Resaying;
}

bool Owing(State s)
{
    return s == State::Owed || s == State::Unconfirmed;
}

bool StopMeant(State s)
{
    return s != State::Released && s != State::Checking;
}

const char *Name(State s)
{
    static const char *const names[] = {"Released", "Checking",  "CheckingSet", "CheckThenRelease", "Sending",
                                        "Set",      "Releasing", "Owed",        "Unconfirmed",      "Resending",
                                        "Resaying", "Resaid"};
    static_assert(std::size(names) == kStateCount);
    return names[int(s)];
}

const char *Name(Event e)
{
    static const char *const names[] = {"Press",     "PressNoPort", "StopOnly",   "StopOnlyNoPort", "WriteOk",
                                        "WriteFailed", "ReadSet",   "ReadClear",  "ReadFailed",     "PortClosed",
                                        "LinkUp",    "OwedTaken",   "SwitchBegins", "SwitchEnds",   "ModalUp",
                                        "Tick",      "FaceHeld",    "PressOffline"};
    static_assert(std::size(names) == kEventCount);
    return names[int(e)];
}

}  // namespace estop
