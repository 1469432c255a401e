// The emergency stop's table as a whole: every state under every event, for the rules the frame
// may not break whatever comes in which order.
#include "EmergencyState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace estop;

bool IsPress(Event e)
{
    return e == Event::Press || e == Event::PressNoPort || e == Event::StopOnly || e == Event::StopOnlyNoPort;
}

bool IsStopOnly(Event e)
{
    return e == Event::StopOnly || e == Event::StopOnlyNoPort;
}

bool IsVerdict(Event e)
{
    return e == Event::WriteOk || e == Event::WriteFailed || e == Event::ReadSet || e == Event::ReadClear ||
           e == Event::ReadFailed || e == Event::PortClosed;
}

// A stop is on its way or waits for the worker: a further press toward stop is that one.
bool StopUnderWay(State s)
{
    return s == State::Sending || s == State::Resaying;
}

constexpr std::uint16_t kWorkerJobs = kWriteStop | kWriteRelease | kReadLatch;

TEST(EmergencyStateTable, EveryPairKeepsTheStopsRules)
{
    for (int si = 0; si < kStateCount; ++si) {
        for (int ei = 0; ei < kEventCount; ++ei) {
            const State s = State(si);
            const Event e = Event(ei);
            const Transition t = Next(s, e);
            SCOPED_TRACE(std::string(Name(s)) + " --" + Name(e) + "--> " + Name(t.next));

            // The stop key and a modal window's button only ever stop.
            if (IsStopOnly(e)) {
                EXPECT_TRUE(StopMeant(t.next));
                EXPECT_FALSE(t.actions & kWriteRelease);
            }
            // A press on "急停" or "请稍候..." means stop, whatever is under way.
            if (IsPress(e) && !OffersRelease(s)) {
                EXPECT_TRUE(StopMeant(t.next));
            }
            // A press toward stop is carried out, owed or already under way; never dropped unsaid.
            if (IsPress(e) && (IsStopOnly(e) || !OffersRelease(s)) && t.next == s && t.actions == kNone &&
                t.notice == Notice::None) {
                EXPECT_TRUE(StopUnderWay(s)) << "a stop press dropped without a word";
            }
            // Over a closed port no press is lost unsaid either, a click on "取消" included (no
            // release can reach the drive): it owes the stop, or says the port is closed, unless a
            // stop is under way already (its verdict says how it went).
            if ((e == Event::PressNoPort || e == Event::StopOnlyNoPort) && !StopUnderWay(s) && s != State::Resending) {
                EXPECT_TRUE(StopMeant(t.next));
                EXPECT_NE(t.notice, Notice::None) << "a press over a closed port said nothing";
                EXPECT_FALSE(t.actions & kWriteRelease);
            }
            // With nothing to owe a stop to, a press over a closed port says so and does nothing.
            if (e == Event::PressOffline && !StopMeant(s)) {
                EXPECT_EQ(t.notice, Notice::PortClosed);
                EXPECT_EQ(t.actions, kNone);
                EXPECT_EQ(t.next, s);
            }
            // Only a click on "取消" releases, and only a stop the drive has; the drive's own word
            // (a read) aside. A stop never withdraws: one that never went out stays meant until
            // the drive has it.
            if (StopMeant(s) && !StopMeant(t.next)) {
                const bool released = s == State::Releasing && e == Event::WriteOk;
                const bool drivesWord = e == Event::ReadClear;
                EXPECT_TRUE(released || drivesWord);
                EXPECT_TRUE(t.actions & kGateClear) << "the gate stays shut over a released stop";
            }
            // The release is offered only over a stop the drive has.
            if (OffersRelease(s)) {
                EXPECT_TRUE(s == State::Set || s == State::CheckingSet);
            }
            // An owed stop offers the stop: every press says it again, none withdraws it.
            if (s == State::Owed && IsPress(e)) {
                EXPECT_TRUE(StopMeant(t.next));
                EXPECT_FALSE(t.actions & kSettle);
                EXPECT_TRUE((t.actions & (kWriteStop | kOwe)) && (t.actions & kGateSet));
            }
            // A stop pressed while the release or the latch's read is on its way goes at once:
            // the gate's new setting ends the release's remaining tries. One over a release is
            // read back before the release is offered.
            if (Busy(s) && !StopUnderWay(s) && s != State::Resending && (IsStopOnly(e) || !OffersRelease(s)) &&
                IsPress(e)) {
                EXPECT_TRUE(t.actions & kGateSet);
                EXPECT_TRUE(t.actions & (kWriteStop | kOwe));
                EXPECT_EQ(bool(t.actions & kReadBack), s == State::Releasing && bool(t.actions & kWriteStop));
            }
            // A box that said the drive did not stop (or that the stop is owed) hears that it took it.
            if (StopMeant(s) && s != State::Set && t.next == State::Set && (e == Event::WriteOk || e == Event::OwedTaken)) {
                EXPECT_EQ(t.notice, Notice::Taken);
            }
            if (t.actions & kWriteRelease) {
                EXPECT_TRUE((e == Event::Press && s == State::Set) || s == State::CheckThenRelease);
            }
            // The gate shuts and every run ends the moment a stop is meant.
            if (!StopMeant(s) && StopMeant(t.next)) {
                EXPECT_TRUE(t.actions & kGateSet);
                EXPECT_TRUE(t.actions & kEndRuns);
            }
            // Owing is said, and a stop under way whose port closed is owed.
            if (t.next == State::Owed && s != State::Owed) {
                EXPECT_TRUE((t.actions & kOwe) && t.notice != Notice::None);
            }
            // A stop the drive did not take is said as not taken and stays meant.
            if (s == State::Sending && e == Event::WriteFailed) {
                EXPECT_EQ(t.notice, Notice::WriteFailed);
                EXPECT_TRUE(StopMeant(t.next));
                EXPECT_FALSE(t.actions & kGateClear);
            }
            if (StopUnderWay(s) && e == Event::PortClosed) {
                EXPECT_EQ(t.next, State::Owed);
            }
            // An owed stop leaves the list only when taken.
            if (s == State::Owed && t.next != State::Owed && t.next != State::Sending) {
                EXPECT_TRUE(t.actions & kSettle);
            }
            // One job on a worker at a time: a new one only once the last has its verdict; only a
            // stop goes beside a release under way (on its own worker), ending its tries.
            if (t.actions & kWorkerJobs) {
                const bool stopBeside = (t.actions & kWriteStop) && (t.actions & kGateSet);
                EXPECT_TRUE(!Busy(s) || IsVerdict(e) || stopBeside);
            }
            // A stop said again over one the drive has answers on the button: "急停" from the
            // press until the drive took it and the answer was up a while, never a wait.
            if ((s == State::Set || s == State::Resaid) && e == Event::StopOnly) {
                EXPECT_TRUE(t.actions & kWriteStop);
                EXPECT_FALSE(ShowsWait(t.next) || OffersRelease(t.next));
            }
            if (s == State::Resaying && e == Event::WriteOk) {
                EXPECT_FALSE(ShowsWait(t.next) || OffersRelease(t.next)) << "the answer flickered back";
            }
            // A window coming up or a switch beginning changes nothing of the stop.
            if (e == Event::ModalUp || e == Event::SwitchBegins) {
                EXPECT_EQ(t.next, s);
                EXPECT_EQ(t.actions, kNone);
            }
            // Every state with a job on the worker leaves on each of its verdicts.
            if (Busy(s) && IsVerdict(e)) {
                const bool reads = s == State::Checking || s == State::CheckingSet || s == State::CheckThenRelease;
                const bool answers = reads ? (e != Event::WriteOk && e != Event::WriteFailed)
                                           : (e == Event::WriteOk || e == Event::WriteFailed || e == Event::PortClosed);
                if (answers) {
                    EXPECT_NE(t.next, s) << "a verdict left the stop waiting for ever";
                }
            }
        }
    }
}

}  // namespace
