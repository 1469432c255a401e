#pragma once
// The codec's reply windows in tests over the pseudo-terminal: patient ones (a hang guard a drive
// thread starved on a busy machine still answers within) where the drive answers and order and
// content are judged, the program's own where the drive is late or silent on purpose.
#include "TX/ModbusRTU.h"

inline constexpr DWORD kPatientWindowMs = 2000;

inline void UsePatientWindows(CModbusRTU &codec)
{
    codec.SetReplyTimeouts(kPatientWindowMs, kPatientWindowMs);
}
// As long as a test's hang guard: for a test that counts the writes on the line, where a try the
// codec repeated after a patient window a starved drive thread overran would count as a command.
inline constexpr DWORD kHangGuardWindowMs = 60000;

inline void UseHangGuardWindows(CModbusRTU &codec)
{
    codec.SetReplyTimeouts(kHangGuardWindowMs, kHangGuardWindowMs);
}
inline void UseProgramWindows(CModbusRTU &codec)
{
    codec.SetReplyTimeouts(CModbusRTU::kRegisterTimeoutMs, CModbusRTU::kBlockTimeoutMs);
}
