#pragma once
// The tuning pages against the simulated drive with its test functions (SimAids), a recording
// safety-prompt runner, and helpers that read the drive's request log.
#include "support/SimLinkFixture.h"
#include "support/SimWrites.h"

#include "SimAids.h"
#include "Wnds/auxFunction/AidSafetyPrompt.h"
#include "Wnds/auxFunction/MotionRun.h"

#include <QTest>

#include <algorithm>

class AidFixture : public SimLinkFixture
{
protected:
    // The pages' keep-alive period and the simulated drive's watchdog at their own lengths: a test
    // that shortened them left a starved machine too little time between two ticks, and the page
    // stopped, rightly, before the motor ran.
    static constexpr int kKeepAliveMs = int(CMotionRun::kKeepAliveMs);
    static constexpr int kWatchdogMs = SimAids::kWatchdogMs;
    static_assert(kWatchdogMs == 3 * kKeepAliveMs);

    void SetUp() override
    {
        SimLinkFixture::SetUp();
        CMotionRun::SetKeepAliveMs(0);
        aids = std::make_unique<SimAids>(sim);
        // The inertia estimate settles in about ten steps; none of the tests times them.
        aids->SetEstimateStepMs(25);
        m_oldRunner = SetAidSafetyPromptRunner(
            [this](QWidget *, const QString &path, BOOL *flag) { prompts.push_back({path, flag}); });
        sim.ClearRequests();
    }
    void TearDown() override
    {
        SetAidSafetyPromptRunner(m_oldRunner);
        aids.reset();
        CMotionRun::SetKeepAliveMs(0);
        CRunMachine::SetRetryMs(0);
        SimLinkFixture::TearDown();
    }

    // Writes of one register, oldest first, with their arrival times.
    using Stamped = StampedWrite;
    std::vector<Stamped> WritesTo(int reg) const { return ::WritesTo(sim, reg); }
    // Waits until `n` writes of `reg` have reached the drive at or after `t`: past that many
    // keep-alive ticks, whatever was on its way before them is in the log too.
    bool AwaitWritesSince(int reg, SimAids::Clock::time_point t, std::size_t n, int timeoutMs = 10000) const
    {
        return PumpUntil([&] {
            const auto w = WritesTo(reg);
            return std::size_t(std::count_if(w.begin(), w.end(), [&](const Stamped &s) { return s.at >= t; })) >= n;
        }, timeoutMs);
    }
    std::vector<int> ValuesTo(int reg) const
    {
        std::vector<int> v;
        for (const Stamped &s : WritesTo(reg))
            v.push_back(s.value);
        return v;
    }
    // The latest write of the register is the value (false while there is none).
    bool LastWriteIs(int reg, int value) const
    {
        const std::vector<int> v = ValuesTo(reg);
        return !v.empty() && v.back() == value;
    }
    // For a drive that went silent, before it answers again: once a read sent now has reached it,
    // so has every request the program sent before it. Left in the line, one would be answered
    // (and a run command obeyed) as soon as the drive speaks again, which on a loaded machine
    // looks like a page that resumed by itself.
    bool DrainSilentLine()
    {
        const auto t = SimAids::Clock::now();
        const auto sent = [&] {
            for (const SimDrive::Request &r : sim.Requests())
                if (r.at >= t && r.bytes.size() >= 4 && r.bytes[1] == 0x23 &&
                    ((r.bytes[2] << 8) | r.bytes[3]) == SimAids::kRegRunState)
                    return true;
            return false;
        };
        // A read from the GUI thread waits a bounded time for the link: behind the page's own
        // tries of an owed off on a loaded machine it may be refused before anything went out.
        // It is asked again until it has gone out.
        return PumpUntil([&] {
            if (sent())
                return true;
            int value = 0;
            sys.ReadReg(SimAids::kRegRunState, &value);
            return sent();
        });
    }
    // Lets a page's drive work (done on its worker) run out and its results arrive.
    template <class Page>
    static bool Settle(Page *page, int timeoutMs = 10000)
    {
        const bool done = PumpUntil([&] { return page->IsDriveWorkDone(); }, timeoutMs);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return done;
    }
    // Lets the GUI run for a while (the page's timers tick); for checks that something does not
    // happen, never for how long something takes.
    static void Idle(int ms) { QTest::qWait(ms); }
    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> t;
        for (const auto &c : ui->Calls())
            t.push_back(c.text);
        return t;
    }
    bool HasBox(const QString &text) const
    {
        for (const auto &c : ui->Calls())
            if (c.text == text)
                return true;
        return false;
    }
    // A drive fallen silent is told as a lost link (`lostText`, the page's own words) once a run
    // command of `reg` went out to it and stayed unanswered. Only where none went out, because the
    // machine was starved so long that the first keep-alive after the last acknowledged command
    // would have left past the drive's watchdog, is it that gap. Which of the two is right is read
    // off the drive's log, after every request the page sent has reached the drive.
    bool ToldTheSilence(int reg, const QString &lostText)
    {
        if (!DrainSilentLine())
            return false;
        const std::vector<SimDrive::Request> log = sim.Requests();
        bool unanswered = false;
        for (const SimDrive::Request &r : log) {
            const auto &b = r.bytes;
            if (b.size() != 8 || b[1] != 0x26 || ((b[2] << 8) | b[3]) != reg)
                continue;
            if (r.repliedAt != std::chrono::steady_clock::time_point())
                unanswered = false;  // what went before was answered in its turn
            else if (((b[4] << 8) | b[5]) != CMotionRun::kCmdOff)
                unanswered = true;
        }
        const bool lost = HasBox(lostText);
        const bool gap = HasBox(CRunMachine::NoticeText(runstate::Notice::WatchdogGap, 0, QString()));
        return unanswered ? lost && !gap : gap && !lost;
    }

    std::unique_ptr<SimAids> aids;
    std::vector<std::pair<QString, BOOL *>> prompts;

private:
    AidSafetyPromptRunner m_oldRunner;
};
