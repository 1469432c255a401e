// The oscilloscope's capture table as a whole: every state under every event, for the rules no
// path through the panel may break.
#include "Wnds/scope/ScopeCaptureState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace scopestate;

bool Starts(Event e)
{
    return e == Event::StartSinglePress || e == Event::StartRollPress;
}

bool Stops(Event e)
{
    return e == Event::StopSinglePress || e == Event::StopRollPress;
}

TEST(ScopeCaptureTable, EveryStateUnderEveryEvent)
{
    for (int si = 0; si < kStateCount; ++si) {
        const State s = State(si);
        for (int ei = 0; ei < kEventCount; ++ei) {
            const Event e = Event(ei);
            const Transition t = Next(s, e);
            SCOPED_TRACE(std::string(Name(s)) + " --" + Name(e) + "--> " + Name(t.next));
            // Only a start press starts, and only the end of its drive work makes it run.
            if (!StartPending(s) && StartPending(t.next)) {
                EXPECT_TRUE(Starts(e));
            }
            if (t.next == State::SingleRunning && s != State::SingleRunning) {
                EXPECT_EQ(s, State::StartingSingle);
                EXPECT_TRUE(e == Event::StartTookEffect || e == Event::StartRefused);
            }
            if (t.next == State::RollRunning && s != State::RollRunning) {
                EXPECT_EQ(s, State::StartingRoll);
                EXPECT_EQ(e, Event::StartTookEffect);
            }
            // No start is taken while a roll streams.
            if (s == State::RollRunning && Starts(e)) {
                EXPECT_EQ(t.next, State::RollRunning);
                EXPECT_EQ(t.actions, kNone);
            }
            // The line is held for the stream from a roll's start press, before its start can reach
            // the drive, through the roll and its stop; only the stream's end, a start that never
            // ran and the close let it go. A start never frees it: one in place of a roll start
            // under way calls that one off, whose stop's end frees it.
            if (e == Event::StartRollPress && s != State::RollRunning) {
                EXPECT_EQ(t.line, Line::Hold);
            }
            if (t.line == Line::Hold) {
                EXPECT_TRUE(e == Event::StartRollPress || (e == Event::StartTookEffect && t.next == State::RollRunning));
            }
            if (t.line == Line::Free) {
                EXPECT_TRUE(e == Event::StreamEnded || e == Event::CalledOffEnded || e == Event::Close ||
                            (s == State::StartingRoll && e == Event::StartRefused));
            }
            if (Starts(e)) {
                EXPECT_NE(t.line, Line::Free);
            }
            if (t.next == State::RollRunning || t.next == State::StartingRoll ||
                (s == State::RollRunning && e != Event::Close)) {
                EXPECT_NE(t.line, Line::Free);
            }
            // The end of an older stream frees the line unless a roll start since holds it.
            if (e == Event::StreamEnded) {
                EXPECT_EQ(t.next, s);
                EXPECT_EQ(t.line == Line::Free,
                          s != State::StartingRoll && s != State::RollRunning && s != State::CallingOff);
            }
            // A stop calls off any start under way, whatever its kind.
            if (Stops(e) && (StartPending(s) || s == State::CallingOff)) {
                EXPECT_EQ(t.next, State::CallingOff);
                EXPECT_TRUE(t.actions & kCallOff);
            }
            // A stop of the kind that runs stops it, once; every other stop is done at once.
            if ((s == State::SingleRunning && e == Event::StopSinglePress) ||
                (s == State::RollRunning && e == Event::StopRollPress)) {
                EXPECT_TRUE(t.actions & (s == State::SingleRunning ? kStopSingle : kStopRoll));
            } else {
                EXPECT_FALSE(t.actions & (kStopSingle | kStopRoll));
                if (Stops(e) && !StartPending(s) && s != State::CallingOff) {
                    EXPECT_TRUE(t.actions & kDoneAtOnce);
                    EXPECT_EQ(t.next, s);
                }
            }
            // Every stop press is answered: by the stop job, the called-off start or at once.
            if (Stops(e)) {
                EXPECT_EQ(__builtin_popcount(t.actions & (kCallOff | kStopSingle | kStopRoll | kDoneAtOnce)), 1);
            }
            // The close ends a roll that runs or stops, here and now; nothing else.
            if (e == Event::Close) {
                EXPECT_EQ((t.actions & kEndRollNow) != 0, s == State::RollRunning || s == State::RollStopping);
            }
            // The single shot's busy mark is set by a single start and by nothing else.
            if (t.actions & kSingleBusyOn) {
                EXPECT_EQ(e, Event::StartSinglePress);
            }
            if (e == Event::StartSinglePress && s != State::RollRunning) {
                EXPECT_EQ(t.next, State::StartingSingle);
                EXPECT_TRUE(t.actions & kSingleBusyOn);
            }
            // A stop's end leads back to rest only from its own stopping state.
            if (t.next == State::Idle && s != State::Idle) {
                EXPECT_TRUE((s == State::SingleStopping && e == Event::StopEnded) ||
                            (s == State::RollStopping && e == Event::RecordingWritten) ||
                            (s == State::CallingOff && e == Event::CalledOffEnded) ||
                            (s == State::StartingRoll && e == Event::StartRefused));
            }
        }
    }
}

// A press sequence as the panel gives it, with the drive work's ends in the order the core's
// worker posts them: the states it passes through and what is owed at the end.
TEST(ScopeCaptureTable, PressSequencesEndAsTheirLastPressSays)
{
    const struct {
        const char *what;
        std::vector<Event> events;
        State end;
        bool held;  // the line is still held for a stream at the end
    } cases[] = {
        {"a roll started and stopped",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress, Event::StreamEnded, Event::RecordingWritten},
         State::Idle, false},
        {"a roll's recording written before its stream's tail passed",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress, Event::RecordingWritten}, State::Idle, true},
        {"... and the tail passes", {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress,
                                    Event::RecordingWritten, Event::StreamEnded},
         State::Idle, false},
        {"a roll stopped before it took effect",
         {Event::StartRollPress, Event::StopRollPress, Event::CalledOffEnded, Event::StreamEnded}, State::Idle, false},
        {"a roll start refused", {Event::StartRollPress, Event::StartRefused}, State::Idle, false},
        {"a start pressed while the stop tells the drive",
         {Event::StartSinglePress, Event::StartTookEffect, Event::StopSinglePress, Event::StartSinglePress, Event::StopEnded,
          Event::StartTookEffect},
         State::SingleRunning, false},
        {"a single start refused half-way still owes its stop",
         {Event::StartSinglePress, Event::StartRefused, Event::StopSinglePress, Event::StopEnded}, State::Idle, false},
        {"a roll restarted while its stop is on its way: the old stream's end frees nothing",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress, Event::StartRollPress, Event::StreamEnded,
          Event::RecordingWritten, Event::StartTookEffect},
         State::RollRunning, true},
        {"a single start while a roll's stop is on its way",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress, Event::StartSinglePress, Event::StreamEnded,
          Event::RecordingWritten, Event::StartTookEffect},
         State::SingleRunning, false},
        {"the window closes while a roll streams", {Event::StartRollPress, Event::StartTookEffect, Event::Close, Event::RecordingWritten},
         State::Idle, false},
        {"a single start in place of a roll start under way: the line is held until the roll's stop was sent",
         {Event::StartRollPress, Event::StartSinglePress}, State::StartingSingle, true},
        {"... which frees it before the single shot takes effect",
         {Event::StartRollPress, Event::StartSinglePress, Event::StreamEnded, Event::StartTookEffect},
         State::SingleRunning, false},
        {"a roll start in place of a single start under way holds the line through the single's stop",
         {Event::StartSinglePress, Event::StartRollPress, Event::StreamEnded}, State::StartingRoll, true},
        {"a stop of the other kind leaves the roll running",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopSinglePress}, State::RollRunning, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        State s = State::Idle;
        bool held = false;
        for (Event e : c.events) {
            const Transition t = Next(s, e);
            if (t.line != Line::Keep)
                held = t.line == Line::Hold;
            s = t.next;
            // A roll runs only on a held line.
            if (s == State::RollRunning || s == State::StartingRoll) {
                EXPECT_TRUE(held) << Name(e);
            }
        }
        EXPECT_EQ(s, c.end) << Name(s);
        EXPECT_EQ(held, c.held);
    }
}

}  // namespace
