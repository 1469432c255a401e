#pragma once
// Whether this test program was built under the address or the thread checker, which slow the
// program and the simulated drive's thread several times over. A test that meets the drive at the
// program's own reply windows on purpose (a late or out-of-step drive) keeps the windows' shape
// there but stretches them, and the faults measured against them, by kCheckerSlowdown: what it
// judges is the same order of requests and replies, not the program's speed under a checker.
#include "TX/ModbusRTU.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_UNDER_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANE_UNDER_CHECKER 1
#endif
#endif

#ifdef KORVANE_UNDER_CHECKER
inline constexpr bool kUnderChecker = true;
inline constexpr int kCheckerSlowdown = 4;
#else
inline constexpr bool kUnderChecker = false;
inline constexpr int kCheckerSlowdown = 1;
#endif

// The program's own reply windows and late allowance, stretched under a checker.
inline void UseProgramWindowsAtCheckersPace(CModbusRTU &codec)
{
    codec.SetReplyTimeouts(kCheckerSlowdown * CModbusRTU::kRegisterTimeoutMs,
                           kCheckerSlowdown * CModbusRTU::kBlockTimeoutMs);
    codec.SetLateAllowance(kCheckerSlowdown * CModbusRTU::kLateAllowanceMs);
}
