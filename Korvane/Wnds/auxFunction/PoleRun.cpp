#include "PoleRun.h"
#include "Registers.h"

#include "DriveRuns.h"
#include "SYSPARAM/SysParam.h"

namespace {

// One read with a shared budget of tries: stops at the first success.
bool ReadWithBudget(CSysParam *sys, WORD reg, int *value, int *budget)
{
    while (*budget > 0) {
        --*budget;
        if (sys->ReadReg(reg, value, CSysParam::LinkWait::Block, 1))
            return true;
    }
    return false;
}

}  // namespace

CPoleRun::Result CPoleRun::Run(const Sleeper &sleep, const Warn &warn, int cycleMs)
{
    Result result;
    CSysParam *sys = GetSysParam();
    if (!sys)
        return {Outcome::LinkLost, 0, false};
    int fault = 0;
    if (sys->ReadReg(reg::kPoleStep2, &fault, CSysParam::LinkWait::Block, kTries) && fault != 0)
        warn(fault);

    // Both steps are run commands: the emergency stop's gate refuses them.
    const driveruns::StartScope starts;
    const auto stopped = [] { return driveruns::EmergencyStopSet(); };
    const auto refused = [] { return CSysParam::LastLinkError() == driveruns::kErrEmergencyStop; };
    // A step the stream's hold refused never went out (the link has told the user): the drive has
    // nothing to finish, and waiting for it would only keep the page busy.
    const auto held = [] { return CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming; };
    // Set before the start, the stop lets no try of it out; set during its tries, one may have gone.
    const bool stopBefore = stopped();
    if (!sys->WriteReg(reg::kPoleStart, 1, CSysParam::LinkWait::Block, kTries)) {
        if (refused())
            return {stopBefore ? Outcome::Refused : Outcome::EmergencyStop, 0, false};
        if (held())
            return {Outcome::NotSent, 0, false};
    }
    int budget = kTries;
    bool cleared = false;
    for (int cycle = 0; cycle < kCycles && !cleared; ++cycle) {
        int v = 1;
        if (ReadWithBudget(sys, reg::kPoleStart, &v, &budget) && v == 0)
            cleared = true;
        else if (!sleep(cycleMs))
            return stopped() ? Result{Outcome::EmergencyStop, 0, false} : result;
    }
    // A start the drive never finished must not go on to the second step.
    if (!cleared)
        return {Outcome::StartNotCleared, 0, false};

    if (!sys->WriteReg(reg::kPoleStep2, 1, CSysParam::LinkWait::Block, kTries)) {
        if (refused())
            return {Outcome::EmergencyStop, 0, false};
        if (held())
            return {Outcome::NotSent, 0, false};
    }
    result.step2 = true;
    budget = kTries;
    bool read = false;
    int v = 1;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        read = ReadWithBudget(sys, reg::kPoleStep2, &v, &budget);
        if (!sleep(cycleMs)) {
            if (stopped())
                result.outcome = Outcome::EmergencyStop;
            return result;
        }
        if (read && v == 0) {
            result.outcome = Outcome::Success;
            return result;
        }
        // Any other value is the drive still working (it may pass through other values on its
        // way to 0): waited on until the cycles run out.
        if (!sleep(cycleMs)) {
            if (stopped())
                result.outcome = Outcome::EmergencyStop;
            return result;
        }
    }
    if (!read)
        result.outcome = Outcome::LinkLost;
    else
        result.outcome = v == 1 ? Outcome::Step2NotCleared : Outcome::Step2Failed;
    result.code = read ? v : 0;
    return result;
}
