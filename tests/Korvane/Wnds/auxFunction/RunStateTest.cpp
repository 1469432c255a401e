// The run-state table as a whole: every state under every event, for the rules no page may break.
#include "Wnds/auxFunction/RunState.h"

#include <gtest/gtest.h>

namespace {

using namespace runstate;

constexpr State kAll[] = {State::Off, State::Starting, State::Idle, State::Forward, State::Reverse, State::Stopping, State::Owed};

bool Ends(Event e)
{
    return e == Event::UserOff || e == Event::Leave || e == Event::EmergencyStop || e == Event::PortClose ||
           e == Event::ProgramClose;
}

TEST(RunStateTable, OnlyTheUserSwitchesOnAndEveryEndSendsTheOff)
{
    for (State s : kAll) {
        for (int ei = 0; ei < kEventCount; ++ei) {
            const Event e = Event(ei);
            const Transition t = Next(s, e);
            SCOPED_TRACE(std::string(Name(s)) + " --" + Name(e) + "--> " + Name(t.next));
            // Out of the states that are not on, only the user's on starts anything, and only
            // the drive's acknowledgement of it makes the page on.
            if (!IsOn(s) && s != State::Starting) {
                EXPECT_TRUE(!IsOn(t.next) && (t.next != State::Starting || e == Event::UserOn));
                EXPECT_EQ((t.actions & kSendOn) != 0, e == Event::UserOn && s != State::Starting);
            }
            if (s == State::Starting && IsOn(t.next)) {
                EXPECT_EQ(e, Event::OnAcked);
            }
            // Nothing but a press turns the motor, and only while on.
            if (t.next == State::Forward || t.next == State::Reverse) {
                EXPECT_TRUE(IsOn(s) && (e == Event::PressForward || e == Event::PressReverse || e == Event::OnAcked ||
                                        t.next == s));
            }
            // Every end of a run that may still be on sends the off (or, on a closed port, owes it).
            if (Ends(e) && (IsOn(s) || s == State::Starting || s == State::Owed)) {
                EXPECT_TRUE(t.actions & kSendOff);
                EXPECT_FALSE(ShowsOn(t.next));
            }
            // The keep-alive never outlives the on states.
            if (IsOn(s) && !IsOn(t.next)) {
                EXPECT_TRUE(t.actions & kKeepAliveStop);
            }
            // An off that may not have reached the drive is owed, never forgotten.
            if (s == State::Stopping && e == Event::OffUnanswered) {
                EXPECT_EQ(t.next, State::Owed);
            }
            if (s == State::Owed && e != Event::UserOn && e != Event::OffAcked) {
                EXPECT_EQ(t.next, State::Owed);
            }
            // A link lost while on leaves the off owed and tried again.
            if (IsOn(s) && (e == Event::KeepAliveLost || e == Event::PortClosed)) {
                EXPECT_EQ(t.next, State::Owed);
                EXPECT_TRUE(t.actions & kRetryStart);
            }
        }
    }
}

// An on that was not answered may have been taken: the off follows.
TEST(RunStateTable, AnUnansweredOnSendsTheOff)
{
    const Transition t = Next(State::Starting, Event::OnUnanswered);
    EXPECT_EQ(t.next, State::Stopping);
    EXPECT_TRUE(t.actions & kSendOff);
    EXPECT_EQ(t.notice, Notice::OnUnanswered);
    EXPECT_EQ(Next(State::Starting, Event::OnRefused).next, State::Off);
}

}  // namespace
