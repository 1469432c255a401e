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
            // The drive streams exactly while a roll runs.
            const bool streamsBefore = s == State::RollRunning;
            const bool streamsAfter = t.next == State::RollRunning;
            if (streamsAfter && !streamsBefore) {
                EXPECT_TRUE(t.actions & kStreamOn);
            }
            if (streamsBefore && !streamsAfter) {
                EXPECT_TRUE(t.actions & kStreamOff);
            }
            if (!(streamsAfter && !streamsBefore)) {
                EXPECT_FALSE(t.actions & kStreamOn);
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
    } cases[] = {
        {"a roll started and stopped", {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress, Event::RecordingWritten},
         State::Idle},
        {"a roll stopped before it took effect", {Event::StartRollPress, Event::StopRollPress, Event::CalledOffEnded}, State::Idle},
        {"a start pressed while the stop tells the drive",
         {Event::StartSinglePress, Event::StartTookEffect, Event::StopSinglePress, Event::StartSinglePress, Event::StopEnded,
          Event::StartTookEffect},
         State::SingleRunning},
        {"a single start refused half-way still owes its stop",
         {Event::StartSinglePress, Event::StartRefused, Event::StopSinglePress, Event::StopEnded}, State::Idle},
        {"a roll restarted while its recording is still to be written",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopRollPress, Event::StartRollPress, Event::RecordingWritten,
          Event::StartTookEffect},
         State::RollRunning},
        {"the window closes while a roll streams", {Event::StartRollPress, Event::StartTookEffect, Event::Close, Event::RecordingWritten},
         State::Idle},
        {"a stop of the other kind leaves the roll running",
         {Event::StartRollPress, Event::StartTookEffect, Event::StopSinglePress}, State::RollRunning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        State s = State::Idle;
        bool streaming = false;
        for (Event e : c.events) {
            const Transition t = Next(s, e);
            if (t.actions & kStreamOn)
                streaming = true;
            if (t.actions & kStreamOff)
                streaming = false;
            s = t.next;
            EXPECT_EQ(streaming, s == State::RollRunning) << Name(e);
        }
        EXPECT_EQ(s, c.end) << Name(s);
    }
}

}  // namespace
