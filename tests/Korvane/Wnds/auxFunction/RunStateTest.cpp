// The run-state table as a whole: every state under every event, for the rules no page may break.
#include "Wnds/auxFunction/RunState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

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

// The rules the table states, each over every (state, event) pair.
TEST(RunStateTable, EveryPairKeepsTheStatedRules)
{
    static_assert(std::size(kAll) == kStateCount);
    int pairs = 0;
    for (State s : kAll) {
        for (int ei = 0; ei < kEventCount; ++ei) {
            const Event e = Event(ei);
            const Transition t = Next(s, e);
            ++pairs;
            SCOPED_TRACE(std::string(Name(s)) + " --" + Name(e) + "--> " + Name(t.next));
            const bool on = IsOn(s);

            // The page shows on only in the on states; an owed or outgoing off shows off.
            EXPECT_EQ(ShowsOn(t.next), IsOn(t.next));
            EXPECT_EQ(MayRun(t.next), t.next != State::Off);

            // Only the user switches on: the on goes out on his word alone, and nothing but the
            // drive's acknowledgement of it enters the on states from outside them.
            if (t.actions & kSendOn) {
                EXPECT_EQ(e, Event::UserOn);
                EXPECT_EQ(t.next, State::Starting);
            }
            if (!on && IsOn(t.next)) {
                EXPECT_EQ(s, State::Starting);
                EXPECT_EQ(e, Event::OnAcked);
            }

            // The keep-alive runs exactly while on: started on entering, stopped on leaving.
            EXPECT_EQ((t.actions & kKeepAliveStart) != 0, !on && IsOn(t.next));
            if (on && !IsOn(t.next)) {
                EXPECT_TRUE(t.actions & kKeepAliveStop);
            }
            if (!on) {
                EXPECT_FALSE(t.actions & kKeepAliveStop);
            }

            // An owed off is retried from entering Owed until leaving it, and never sits in
            // another state.
            EXPECT_EQ((t.actions & kRetryStart) != 0, s != State::Owed && t.next == State::Owed);
            EXPECT_EQ((t.actions & kRetryStop) != 0, s == State::Owed && t.next != State::Owed);
            if (s == State::Owed && e == Event::RetryTick) {
                EXPECT_TRUE(t.actions & kSendOff);
            }
            if (s == State::Owed && t.next == State::Off) {
                EXPECT_EQ(e, Event::OffAcked);
            }
            // Off is reached only where nothing can be owed: the drive took the off, refused the
            // on, or ended the run itself.
            if (s != State::Off && t.next == State::Off) {
                EXPECT_TRUE(e == Event::OffAcked || e == Event::OnRefused || e == Event::Finished);
            }

            // A press toward stop or off is never lost: an end of a hold while on sends the idle
            // command, and every end (a hold's, a leave, a close, the emergency stop) while the
            // drive may run sends the off, unless an off is already on its way.
            if (on && e == Event::Release) {
                EXPECT_TRUE(t.actions & (kSendIdle | kSendOff));
            }
            if (s == State::Owed && (Ends(e) || e == Event::Release)) {
                EXPECT_TRUE(t.actions & kSendOff);
            }
            if (Ends(e) && MayRun(s) && s != State::Stopping) {
                EXPECT_TRUE(t.actions & kSendOff);
                EXPECT_FALSE(ShowsOn(t.next));
            }
            // Off and idle are never sent together, and a press asks the user to switch on only
            // where it does nothing else.
            EXPECT_FALSE((t.actions & kSendOff) && (t.actions & kSendIdle));
            if (t.actions & kHint) {
                EXPECT_TRUE(e == Event::PressForward || e == Event::PressReverse);
                EXPECT_FALSE(on);
                EXPECT_EQ(t.next, s);
                EXPECT_EQ(t.actions, std::uint16_t(kHint));
            }
        }
    }
    EXPECT_EQ(pairs, kStateCount * kEventCount);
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
