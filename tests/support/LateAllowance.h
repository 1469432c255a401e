#pragma once
// The late allowance of tests whose simulated drive answers late on purpose, over the
// pseudo-terminal. Such a drive is late by up to a second and a half by design (past the
// retries of the read it answers, so that it meets other registers' reads); a loaded machine
// that starves its thread makes it later still, and an answer past the allowance is one the program
// can no longer tell from the next read's (the reply book's known limit, in docs/platform.md).
// Where the window itself is not what a test judges, the allowance is made long enough that no
// starved machine eats the headroom; windows and allowances as such are judged on the virtual
// line and clock.
#include "TX/ModbusRTU.h"

inline constexpr DWORD kPatientLateAllowanceMs = 5000;
static_assert(kPatientLateAllowanceMs > CModbusRTU::kLateAllowanceMs, "never shorter than the program's own");
