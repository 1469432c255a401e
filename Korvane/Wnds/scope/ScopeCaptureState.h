#pragma once
// Whether the oscilloscope captures, and what its core tells the drive and the rest of the
// program next: states and one table of transitions, free of widgets and threads. The sampling
// panel's core (CScopeControl) feeds it the user's presses and the ends of its drive work and
// carries out the actions it returns; it is the one writer of the flags the actions name.
//
// The rules the table keeps:
// - only a start press leads out of Idle, and only the drive work's end makes a capture run; no
//   start is taken while a roll streams;
// - a stop press of either kind calls off a start under way (the drive is told once its writes
//   are over); a stop of the kind that runs stops it; a capture already stopping is not stopped
//   twice, and a stop with nothing of its kind under way is done at once;
// - a single-shot start refused half-way may have set the drive up: its stop still counts;
// - the line is held for the drive's stream (nothing of the program but the oscilloscope's own
//   work and the stops goes on it) from a roll's start press, before its start can reach the
//   drive, until its stop has reached the drive and the stream's last frames have passed, or
//   the window's close; a roll start refused or called off lets it go when its stop was sent. A
//   start that takes the place of a roll start still under way calls that one off: the line stays
//   held until the called-off start's stop was sent, whatever start follows. Every row says what
//   it does with the line.
#include <cstdint>

namespace scopestate {

enum class State : std::uint8_t {
    Idle,            // nothing captures
    StartingSingle,  // a single shot's set-up is on its way to the drive
    StartingRoll,    // a roll's set-up and start command are on their way
    CallingOff,      // a start was called off: the drive is told to stop once its writes end
    SingleRunning,   // the single shot is set up in the drive (its reader waits or reads)
    SingleStopping,  // the single shot's stop is on its way, after its reader has left
    RollRunning,     // the roll streams
    RollStopping,    // the roll's stop is on its way; its recording is written at the end
};
constexpr int kStateCount = 8;

enum class Event : std::uint8_t {
    StartSinglePress,  // a single-shot start passed its checks and goes to the drive
    StartRollPress,    // a roll start passed its checks and goes to the drive
    StopSinglePress,   // a stop of the single shot: the user's, the page's leave, a record complete
    StopRollPress,     // a stop of the roll: the user's, the page's leave, a lost link
    StartTookEffect,   // the start's writes all went out: the capture runs
    StartRefused,      // the drive or a check refused the start (its message was shown)
    CalledOffEnded,    // a called-off start's stop reached the drive (or could not)
    StopEnded,         // a single shot's stop reached the drive (or could not)
    RecordingWritten,  // a stopped roll's recording is written: the roll is over
    Close,             // the window goes: a roll ends here and now
    StreamEnded,       // a roll's stop (or a called-off start's) was sent and its stream's tail passed
};
constexpr int kEventCount = 11;

// What the core does besides its drive work, in this order.
enum Action : std::uint16_t {
    kNone = 0,
    kSingleBusyOn = 1 << 0,   // the single shot's busy mark (a start or its set-up under way)
    kSingleBusyOff = 1 << 1,
    kRollModeOn = 1 << 2,     // the program's run mode shows the roll
    kRollModeOff = 1 << 3,
    kCallOff = 1 << 4,        // the start under way is called off; the stop is done once the drive was told
    kStopSingle = 1 << 5,     // the single shot's stop job goes to the worker
    kStopRoll = 1 << 6,       // the roll's stop job goes to the worker
    kEndRollNow = 1 << 7,     // the roll's reader is joined and its recording written at once
    kDoneAtOnce = 1 << 8,    // nothing was under way: the stop's callback runs now
};

// What a transition does with the line: hold it for the drive's stream (the others keep off it),
// free it, or leave it as it is (a stream's hold or end belongs to another row).
enum class Line : std::uint8_t { Keep, Hold, Free };

struct Transition
{
    State next;
    std::uint16_t actions;
    Line line;
};

// The table. A pair it does not name changes nothing.
Transition Next(State from, Event event);

// A start whose drive work is under way and that no stop has called off.
bool StartPending(State s);
// A capture of that kind runs or is on its way (a stop would end it).
bool SingleRuns(State s);
bool RollRuns(State s);
const char *Name(State s);
const char *Name(Event e);

}  // namespace scopestate
