#pragma once
// What a page that runs something in the drive (a motor held to run, a frequency sweep) believes
// the drive is doing, and what it tells the drive next: states and one table of transitions,
// free of widgets and threads. The pages' executors (CMotionRun, the analysis page) feed it the
// user's commands and the drive's answers and carry out the actions it returns.
//
// The rules the table keeps:
// - only the user switches on: nothing but UserOn leads out of the off states into a running one;
// - an off the drive did not acknowledge is owed and sent again until it is (Owed), however long
//   the link is gone; the page shows off meanwhile;
// - an on the drive did not answer may have been taken: the off follows;
// - a press toward stop or off is never lost: every end of a hold, every leave and close sends.
#include <cstdint>

namespace runstate {

enum class State : std::uint8_t {
    Off,       // nothing owed; the drive is off as far as the page knows
    Starting,  // the on is on its way
    Idle,      // on and at rest (the keep-alive re-asserts the idle command)
    Forward,   // on and held forward / running
    Reverse,   // on and held in reverse
    Stopping,  // the off is on its way; the page shows off
    Owed,      // the drive did not acknowledge the off: sent again until it does
};
constexpr int kStateCount = 7;

enum class Event : std::uint8_t {
    UserOn,
    UserOff,
    Leave,          // the page is left or closed
    PressForward,
    PressReverse,
    Release,        // any end of a hold (release, focus or window lost)
    OnAcked,
    OnRefused,      // the drive answered no, or nothing went out: not on
    OnUnanswered,   // no answer: the drive may have taken it
    OffAcked,
    OffUnanswered,  // no answer or refused: the off is still owed
    KeepAliveLost,  // every try of a keep-alive failed: the link is lost
    KeepAliveRefused,  // the drive answered the keep-alive with a refusal: it does not run it
    PortClosed,     // the port closed under the page: nothing can be sent
    RetryTick,      // a period has passed while an off is owed and the port is open
    WatchdogGap,    // the keep-alive paused longer than the drive's watchdog allows
    EmergencyStop,  // the drive's emergency stop was set
    PortClose,      // the user closes the port: the off goes first
    ProgramClose,   // the program ends: the off goes first
    Finished,       // the run ended in the drive by itself (a sweep's record is complete)
};
constexpr int kEventCount = 20;

// What the executor does, in this order.
enum Action : std::uint16_t {
    kNone = 0,
    kSendOn = 1 << 0,          // the on command (a switch-on job)
    kSendOff = 1 << 1,         // the off, ahead of every queued run command
    kSendIdle = 1 << 2,        // the idle command at once, ahead of the keep-alive
    kKeepAliveStart = 1 << 3,
    kKeepAliveStop = 1 << 4,
    kRetryStart = 1 << 5,      // the owed off's retries run
    kRetryStop = 1 << 6,
    kHint = 1 << 7,            // tell the user to switch on first
};

// What the page tells the user about the change (at most one notice).
enum class Notice : std::uint8_t {
    None,
    OnFailed,        // the drive refused the on
    OnUnanswered,    // the on was not answered: the off was sent
    OffUnconfirmed,  // the off went out, the drive has not confirmed it: sent again
    LinkLost,        // the link was lost while on: the off went out, sent again until confirmed
    Refused,         // the drive refused the running command: the off went out
    PortClosed,      // the port closed while on: no off could be sent; it goes when it opens
    WatchdogGap,     // the keep-alive paused past the drive's watchdog: switched off
    Confirmed,       // the drive acknowledged the owed off (only when a notice said otherwise)
    StopSet,         // the on was refused: the emergency stop is set
};

struct Transition
{
    State next;
    std::uint16_t actions;
    Notice notice;
};

// The table. A pair it does not name changes nothing.
Transition Next(State from, Event event);

// The drive may be running what the page started (an off must still reach it).
bool MayRun(State s);
// The page shows on (the switch offers off, the hold controls run).
bool ShowsOn(State s);
// Running states of a hold.
bool IsOn(State s);
const char *Name(State s);
const char *Name(Event e);

}  // namespace runstate
