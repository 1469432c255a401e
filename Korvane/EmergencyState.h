#pragma once
// What the main frame believes of the drive's emergency stop, and what it does next: states and
// one table of transitions, free of widgets and threads. The frame feeds it the user's presses,
// the worker's verdicts and the port's comings and goings, and carries out the actions it returns.
//
// The rules the table keeps:
// - a press toward stop is never lost: it is sent, or owed (goes first when the port opens) and
//   said, whatever is under way when it comes;
// - the stop-only presses never release: the stop key, a modal window's button, the toolbar's
//   button behind a modal window, and every press the toolbar's button took on a face that meant
//   stop ("急停", "请稍候...", or a "取消" that came up less than a double-click before the press:
//   the frame judges the press by what the button showed at the press's own time);
// - only a click on "取消" releases (at the button's release), and only a stop the drive has;
// - from the press on, the gate refuses every start and every run is ended, until the release is
//   acknowledged;
// - a stop pressed while the release or the latch's read is on its way goes at once, beside it:
//   the gate's new setting refuses the release's remaining tries (each try asks, under the link's
//   lock, whether a stop was pressed after the release was), and the read's tries end; the stop
//   over a release is read back from the drive before "取消" is offered;
// - a press over a closed port is never lost unsaid either: over a stop the drive has, it cannot
//   release (nothing reaches the drive) and owes the stop again, said as owed; with nothing to
//   owe it to, it says the port is closed;
// - a stop the port took away (closed by the user, the adapter removed, or the line hung up under
//   the read or write it waits for, which the port takes for its close) is said as owed, like a
//   press with the port closed, and stays meant until it reaches the drive: the button offers the
//   stop ("急停"), a press says it again, and the release is offered once the drive has it;
// - a stop the drive did not take (every try failed, the port open) is said at once and stays
//   meant, the gate shut: the button still offers the stop ("急停"), and a press sends it again;
//   while the link is up it goes again at every status tick (a capture holding the tick's poll
//   included), and first when the port opens, until the drive takes it. The user who has just
//   read that the drive did not stop presses the red button again to stop it, never to withdraw
//   the stop. Once the drive takes it, the box that said otherwise says so.
#include <cstdint>

namespace estop {

enum class State : std::uint8_t {
    Released,         // no stop set, as far as the frame knows ("急停")
    Checking,         // the drive's latch is being read; the button still reads "急停"
    CheckingSet,      // the same over a stop the drive took; the button still reads "取消"
    CheckThenRelease, // a release was pressed during the read: it goes after it ("请稍候...")
    Sending,          // the stop is on its way ("请稍候...")
    Set,              // the drive took the stop ("取消")
    Releasing,        // the release is on its way ("请稍候...")
    Owed,             // the port was closed: the stop goes first when it opens or the link returns
                      // ("急停": a press says it again)
    Unconfirmed,      // the drive did not take the stop sent to it: it goes again ("急停")
    Resending,        // ... and goes again now, on the status tick ("急停")
    Resaying,         // a press meant stop over a stop the drive has (a "取消" not shown long enough
                      // to be the user's): the stop goes again ("急停")
    Resaid,           // ... and the drive took it: "急停" stays a moment before "取消" comes back,
                      // so the press's answer is seen
};
constexpr int kStateCount = 12;

enum class Event : std::uint8_t {
    Press,           // the toolbar's button's command, with the port open: a click on a settled "取消"
                     // released on the button, or a command with no press of its own to judge
    PressNoPort,     // the same, the port closed under the program (or by the user over a run)
    StopOnly,        // a press that only stops (above), with the port open
    StopOnlyNoPort,  // the same, the port closed
    WriteOk,         // the drive acknowledged the write under way
    WriteFailed,     // every try failed with the port open
    ReadSet,         // the latch read: set
    ReadClear,       // the latch read: clear
    ReadFailed,      // every try failed with the port open
    PortClosed,      // the write or read under way failed because the port closed under it
    LinkUp,          // the port opened and the drive answers (the owed stop, if any, still owed)
    OwedTaken,       // the port's opening sent the owed stop and the drive took it
    SwitchBegins,    // a product switch closes the port for a moment
    SwitchEnds,
    ModalUp,         // a modal window came up over the toolbar
    Tick,            // the status tick found the link up, the stop the drive did not take still owed
    FaceHeld,        // the answer to a stop said again over a set stop was up long enough to be seen
    PressOffline,    // a press with the port closed and nothing a stop could be owed to (the user
                     // closed it, or it never opened, with nothing meant or running): said
};
constexpr int kEventCount = 18;

enum Action : std::uint16_t {
    kNone = 0,
    kGateSet = 1 << 0,       // the gate refuses starts
    kGateClear = 1 << 1,
    kEndRuns = 1 << 2,       // every run in the drive ends as the drive's stop ends it
    kWriteStop = 1 << 3,     // the stop's write, on the stop's worker (at once, beside a release under way)
    kWriteRelease = 1 << 4,  // the release's write, on the other worker (its tries end at a new stop)
    kReadLatch = 1 << 5,     // the latch's read, on the other worker
    kOwe = 1 << 6,           // the stop is owed to the port's next opening
    kSettle = 1 << 7,        // nothing is owed any more
    kReadBack = 1 << 8,      // with kWriteStop: a release was on its way, so the stop is read back
                             // from the drive (and written again if the drive holds the release)
                             // before the button offers the release
};

enum class Notice : std::uint8_t {
    None,
    Owed,         // the port is closed: the stop goes first when it opens
    WriteFailed,  // the drive did not take the stop: it has not stopped
    Taken,        // the drive took the stop: a box still up that said otherwise says so
    PortClosed,   // the port is closed: the press reached nothing
};

struct Transition
{
    State next;
    std::uint16_t actions;
    Notice notice;
};

// The table. A pair it does not name changes nothing.
Transition Next(State from, Event event);

// The button offers the release ("取消"): the drive has the stop.
bool OffersRelease(State s);
// A command or a read is on its way on the worker.
bool Busy(State s);
// A press waits for the worker, or a command is on its way: the button reads "请稍候...".
bool ShowsWait(State s);
// The stop is set, on its way or owed: the gate refuses starts.
bool StopMeant(State s);
// The stop is owed to the drive (driveruns::Owe) and no write of it is under way.
bool Owing(State s);
const char *Name(State s);
const char *Name(Event e);

}  // namespace estop
