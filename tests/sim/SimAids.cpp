/*
 * Simulates the drive's jog, inertia-identification, emergency-stop, inertia-estimate and
 * pole-identification functions by installing read and write hooks on a SimDrive. A write of a run
 * command is checked, then the speed and acceleration registers are read and a speed segment is
 * appended. Speeds are computed later from the segments and the clock, and Advance applies the
 * keep-alive watchdog lazily whenever anyone looks. The pole steps are timers that reads poll.
 * Motor, estimate and pole state is guarded by m_lock, while drive registers are read through
 * m_drive outside it.
 */
#include "SimAids.h"

#include <algorithm>
#include <cmath>

namespace {

// Idle means on but still, so only Forward and Reverse count as moving for the inertia estimate.
bool Moving(SimAids::Run s) { return s == SimAids::Run::Forward || s == SimAids::Run::Reverse; }

double Ms(SimAids::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

SimAids::SimAids(SimDrive &drive) : m_drive(drive)
{
    m_jog.speedReg = 0x0606;
    m_jog.accelReg = 0x060A;
    m_inertia.speedReg = 0x0233;
    m_inertia.accelReg = 0x0234;
    // Both command words start at 0x41, which is off.
    for (std::uint16_t r : {kRegJog, kRegInertiaRun})
        m_drive.SetRegister(r, 0x41);
    // These are seeded only when absent, so a value a test set beforehand survives.
    if (!m_drive.HasRegister(kRegRunState))
        m_drive.SetRegister(kRegRunState, 0x1000);
    if (!m_drive.HasRegister(kRegEmergency))
        m_drive.SetRegister(kRegEmergency, 0);
    // Speed, acceleration and the start ratio P0230 default to 0. An acceleration of 0 gives a
    // rate of 0, which means the speed jumps at once.
    for (std::uint16_t r : {std::uint16_t(0x0606), std::uint16_t(0x060A), std::uint16_t(0x0233),
                            std::uint16_t(0x0234), std::uint16_t(0x0230)})
        if (!m_drive.HasRegister(r))
            m_drive.SetRegister(r, 0);
    // A hook's return value is the exception code, where 0 means accepted.
    m_drive.SetWriteHook(kRegJog, [this](std::uint16_t, std::uint16_t v) { return WriteRun(m_jog, v, false); });
    m_drive.SetWriteHook(kRegInertiaRun,
                         [this](std::uint16_t, std::uint16_t v) { return WriteRun(m_inertia, v, true); });
    m_drive.SetReadHook(kRegInertiaResult, [this](std::uint16_t) { return ReadInertiaResult(); });
    m_drive.SetWriteHook(kRegEmergency, [this](std::uint16_t, std::uint16_t v) -> std::uint16_t {
        // The latch is stored first so that WriteRun refuses run commands from now on. Writing 0
        // only releases it and leaves the motors as they are.
        m_drive.SetRegister(kRegEmergency, v);
        if (v == 0)
            return 0;
        m_drive.CutAnalysisRun();
        for (std::uint16_t r : {kRegJog, kRegInertiaRun})
            m_drive.SetRegister(r, 0x41);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> g(m_lock);
        // Each motor is advanced first so a watchdog trip that was already due is recorded at its
        // own time. The stop passes rate 0, so SetTarget brakes at the motor's last known rate.
        for (Motor *m : {&m_jog, &m_inertia}) {
            Advance(*m, now);
            if (m->state != Run::Off)
                SetTarget(*m, now, Run::Off, 0.0, 0.0);
        }
        return 0;
    });
    // The estimate register is read-only: every write is refused.
    m_drive.SetWriteHook(kRegInertiaResult, [](std::uint16_t, std::uint16_t) {
        return SimDrive::kExRefused;
    });
    // Writing 1 starts step 1 for step1Ms and counts a start, 0 cancels it, and any other value is
    // a bad value.
    m_drive.SetWriteHook(kRegPoleStart, [this](std::uint16_t, std::uint16_t v) -> std::uint16_t {
        std::lock_guard<std::mutex> g(m_lock);
        if (v == 0) {
            m_step1Active = false;
            return 0;
        }
        if (v != 1)
            return SimDrive::kExBadValue;
        ++m_poleStarts;
        m_step1Active = true;
        m_step1Until = Clock::now() + std::chrono::milliseconds(m_pole.step1Ms);
        return 0;
    });
    m_drive.SetReadHook(kRegPoleStart, [this](std::uint16_t) {
        std::lock_guard<std::mutex> g(m_lock);
        // This reads 1 while step 1 is timed or stuck. The first read after it ends clears the
        // active flag and reads 0.
        const bool busy = m_step1Active && (m_pole.stuck1 || Clock::now() < m_step1Until);
        if (m_step1Active && !busy)
            m_step1Active = false;
        return SimDrive::Access{static_cast<std::uint16_t>(busy ? 1 : 0), 0};
    });
    m_drive.SetWriteHook(kRegPoleStep2, [this](std::uint16_t, std::uint16_t v) -> std::uint16_t {
        std::lock_guard<std::mutex> g(m_lock);
        if (v == 0) {
            m_step2Active = false;
            // Writing 0 also clears the fault that reads back after a run.
            m_pole.pendingFault = 0;
            return 0;
        }
        if (v != 1)
            return SimDrive::kExBadValue;
        ++m_step2Writes;
        m_step2Active = true;
        m_step2Until = Clock::now() + std::chrono::milliseconds(m_pole.step2Ms);
        return 0;
    });
    m_drive.SetReadHook(kRegPoleStep2, [this](std::uint16_t) {
        std::lock_guard<std::mutex> g(m_lock);
        const auto now = Clock::now();
        // For example, with step2Ms 100, interim2 5 and interim2Ms 50, reads give 1 for 100 ms,
        // then 5 until 150 ms, then fail2, which stays latched in pendingFault until 0 is written.
        if (m_step2Active && (m_pole.stuck2 || now < m_step2Until))
            return SimDrive::Access{1, 0};
        // A drive that passes through another value on its way to the end.
        if (m_step2Active && m_pole.interim2 != 0 && now < m_step2Until + std::chrono::milliseconds(m_pole.interim2Ms))
            return SimDrive::Access{m_pole.interim2, 0};
        if (m_step2Active) {
            // Step 2 has ended: its error code, or cleared with the pending fault.
            m_step2Active = false;
            m_pole.pendingFault = m_pole.fail2;
        }
        return SimDrive::Access{m_pole.pendingFault, 0};
    });
}

// Each hook is replaced with an empty one so the drive no longer calls into this object; the
// registers keep their last values.
SimAids::~SimAids()
{
    for (std::uint16_t r : {kRegJog, kRegInertiaRun, kRegInertiaResult, kRegPoleStart, kRegPoleStep2, kRegEmergency}) {
        m_drive.SetWriteHook(r, {});
        m_drive.SetReadHook(r, {});
    }
}

std::uint16_t SimAids::WriteRun(Motor &m, std::uint16_t value, bool inertia)
{
    Run next;
    switch (value) {
    case 0x01: next = Run::Idle; break;
    case 0x11: next = Run::Forward; break;
    case 0x21: next = Run::Reverse; break;
    case 0x41: next = Run::Off; break;
    default: return SimDrive::kExBadValue;
    }
    // Latched by the emergency stop: nothing runs until it is released.
    if (next != Run::Off && m_drive.GetRegister(kRegEmergency) != 0)
        return SimDrive::kExRefused;
    // The drive's registers are read here, on the drive's thread, before this object's lock.
    const double top = m_drive.GetRegister(m.speedReg);
    const double accelMs = m_drive.GetRegister(m.accelReg);
    const double startRatio = m_drive.GetRegister(0x0230);
    // The command word is stored before the lock is taken, alongside the register reads above.
    m_drive.SetRegister(inertia ? kRegInertiaRun : kRegJog, value);
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> g(m_lock);
    Advance(m, now);
    // A start from off restarts the estimate from P0230 and zeroes the moving time; idle and
    // direction changes keep it running.
    if (inertia && m.state == Run::Off && next != Run::Off) {
        m_estimateStart = startRatio;
        m.movingMs = 0.0;
    }
    // Reverse targets a negative speed, so Forward to Reverse ramps down through 0.
    const double target = next == Run::Forward ? top : next == Run::Reverse ? -top : 0.0;
    // The rate is top speed per acceleration millisecond: 3000 rpm with 1500 ms gives 2 rpm/ms.
    // Going from +3000 to -3000 then takes 3000 ms.
    SetTarget(m, now, next, target, accelMs > 0 ? top / accelMs : 0.0);
    // Every accepted write, including idle and off, counts and resets the watchdog.
    ++m.commands;
    m.lastCommand = now;
    return 0;
}

void SimAids::SetTarget(Motor &m, Clock::time_point at, Run state, double rpm, double ratePerMs)
{
    // The moving interval that is ending is added to the total before the new state replaces it.
    if (Moving(m.state))
        m.movingMs += Ms(at - m.movingSince);
    if (Moving(state))
        m.movingSince = at;
    m.state = state;
    // The new segment starts from the speed the old segments give at this moment, so speed never
    // jumps on a command.
    const double from = SpeedAt(m, at);
    // Braking uses the last rate known (a watchdog stop has no register to read).
    if (ratePerMs <= 0.0 && !m.segments.empty() && rpm == 0.0)
        ratePerMs = m.segments.back().ratePerMs;
    m.segments.push_back({at, from, rpm, ratePerMs});
}

void SimAids::Advance(Motor &m, Clock::time_point now)
{
    // Nothing trips for a motor that is off, when the watchdog is 0, or for a motor never
    // commanded.
    if (m.state == Run::Off || m_watchdogMs <= 0 || m.lastCommand == Clock::time_point{})
        return;
    const Clock::time_point trip = m.lastCommand + std::chrono::milliseconds(m_watchdogMs);
    if (now < trip)
        return;
    // The stop is dated at the trip time, not now, so the speed history is correct however late it
    // is looked at. Because the state becomes Off, a silent link trips only once.
    SetTarget(m, trip, Run::Off, 0.0, 0.0);
    ++m.trips;
}

double SimAids::SpeedAt(const Motor &m, Clock::time_point t)
{
    const Motor::Segment *seg = nullptr;
    // The last segment in the vector that started at or before t governs; before the first segment
    // the speed is 0.
    for (const Motor::Segment &s : m.segments)
        if (s.at <= t)
            seg = &s;
    if (!seg)
        return 0.0;
    if (seg->ratePerMs <= 0.0)
        return seg->target;
    const double step = seg->ratePerMs * Ms(t - seg->at);
    // The ramp stops at its target: from 0 towards 3000 at 2 rpm/ms gives 1000 after 500 ms and
    // 3000 from 1500 ms on.
    return seg->target >= seg->from ? std::min(seg->target, seg->from + step)
                                    : std::max(seg->target, seg->from - step);
}

SimAids::MotorView SimAids::View(Motor &m)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> g(m_lock);
    Advance(m, now);
    return {m.state, SpeedAt(m, now), m.commands, m.trips, m.lastCommand};
}

SimAids::MotorView SimAids::Jog() { return View(m_jog); }
SimAids::MotorView SimAids::Inertia() { return View(m_inertia); }

double SimAids::JogRpmAt(Clock::time_point t)
{
    std::lock_guard<std::mutex> g(m_lock);
    // The watchdog is applied up to the present, then the speed is read at t from the history.
    Advance(m_jog, Clock::now());
    return SpeedAt(m_jog, t);
}

double SimAids::InertiaRpmAt(Clock::time_point t)
{
    std::lock_guard<std::mutex> g(m_lock);
    Advance(m_inertia, Clock::now());
    return SpeedAt(m_inertia, t);
}

void SimAids::SetWatchdogMs(int ms)
{
    std::lock_guard<std::mutex> g(m_lock);
    // This takes effect at the next Advance; 0 disables tripping.
    m_watchdogMs = ms;
}

void SimAids::SetRunState(std::uint16_t value) { m_drive.SetRegister(kRegRunState, value); }

void SimAids::SetInertiaRatio(int hundredths)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_ratio = hundredths;
}

void SimAids::SetEstimateStepMs(int ms)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Zero or negative restores the 500 ms default, which also keeps the division in
    // ReadInertiaResult away from 0.
    m_estimateStepMs = ms > 0 ? ms : kEstimateStepMs;
}

SimDrive::Access SimAids::ReadInertiaResult()
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> g(m_lock);
    Advance(m_inertia, now);
    double moving = m_inertia.movingMs;
    if (Moving(m_inertia.state))
        moving += Ms(now - m_inertia.movingSince);
    // k counts whole steps of moving time, and each step halves the gap to m_ratio. Start 100,
    // ratio 250 and 1200 ms moving give k = 2 and e = 250 - 150/4 = 212.5, which rounds to 213.
    const int k = static_cast<int>(moving / m_estimateStepMs);
    const double e = m_ratio + (m_estimateStart - m_ratio) * std::pow(0.5, k);
    return {static_cast<std::uint16_t>(std::lround(std::clamp(e, 0.0, 65535.0))), 0};
}

void SimAids::SetPole(const PoleOptions &options)
{
    std::lock_guard<std::mutex> g(m_lock);
    // This replaces all options, including pendingFault, so it also sets what 0x0803 reads right
    // now.
    m_pole = options;
}

int SimAids::PoleStarts() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_poleStarts;
}

int SimAids::PoleStep2Writes() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_step2Writes;
}
