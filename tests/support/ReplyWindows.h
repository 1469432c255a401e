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
inline void UseProgramWindows(CModbusRTU &codec)
{
    codec.SetReplyTimeouts(CModbusRTU::kRegisterTimeoutMs, CModbusRTU::kBlockTimeoutMs);
}
