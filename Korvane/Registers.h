#pragma once
// Every drive register the program names, each address once under one name. A parameter's own
// address is its code (P0606 is 0x0606); the 0x89xx words belong to the drive's own services.
// The build checks that no address is named twice here and that the sources use these names,
// not the numbers (tests/layout/CheckRegisterLiterals.cmake).
#include "platform/WinTypes.h"

namespace reg {

// ---- The link and the drive's identity
constexpr WORD kWordOrder = 0x8006;
constexpr WORD kLinkWord = 0x9104;  // also the MCU's standard version
constexpr WORD kMcuCustomVersion = 0x9105;
constexpr WORD kFpgaStdVersion = 0x9106;
constexpr WORD kFpgaCustomVersion = 0x9107;
constexpr WORD kModel1 = 0x8970;
constexpr WORD kModel2 = 0x8971;
constexpr WORD kSerial1 = 0x897A;

// ---- State, alarms, the emergency stop
constexpr WORD kRunState = 0x8901;
constexpr WORD kDriveState = 0x092B;
constexpr WORD kAlarmCode = 0x0931;
constexpr WORD kEmergencyStop = 0x0806;

// ---- Fault history
constexpr WORD kFaultReset = 0x0805;
constexpr WORD kFaultSelect = 0x0935;
constexpr WORD kFaultCode = 0x0936;
constexpr WORD kFaultTime = 0x0937;
constexpr WORD kFaultSpeed = 0x0939;
constexpr WORD kFaultCurrentU = 0x093B;
constexpr WORD kFaultCurrentV = 0x093C;
constexpr WORD kFaultBusVoltage = 0x093D;

// ---- Jog
constexpr WORD kJogRun = 0x0807;
constexpr WORD kJogSpeed = 0x0606;
constexpr WORD kJogAccel = 0x060A;

// ---- Load inertia identification
constexpr WORD kTuneMode = 0x0201;
constexpr WORD kRigidity = 0x0202;
constexpr WORD kSpeedGain = 0x0204;
constexpr WORD kIntegralTime = 0x0205;
constexpr WORD kInitInertiaRatio = 0x0230;
constexpr WORD kInertiaCmdType = 0x0232;
constexpr WORD kInertiaMaxSpeed = 0x0233;
constexpr WORD kInertiaAccelTime = 0x0234;
constexpr WORD kInertiaIntervalTime = 0x0235;
constexpr WORD kInertiaRun = 0x080C;
constexpr WORD kInertiaResult = 0x8937;

// ---- Pole angle identification
constexpr WORD kPoleStart = 0x0809;
constexpr WORD kPoleStep2 = 0x0803;

// ---- Digital inputs and outputs
constexpr WORD kDi1Mode = 0x0107;  // then DI1's function, DI2's mode, ...
constexpr WORD kDi1Function = 0x0108;
constexpr WORD kDo1Mode = 0x0128;  // then DO1's function, DO2's mode, ...
constexpr WORD kDo1Function = 0x0129;
constexpr WORD kDiState = 0x0925;
constexpr WORD kDoState = 0x0926;
constexpr WORD kForceEnable = 0x080F;
constexpr WORD kForcedDi = 0x0810;
constexpr WORD kForcedDo = 0x0811;
constexpr WORD kWriteEnable = 0x0001;

// ---- The recorder (the oscilloscope and the frequency sweep read its ring)
constexpr WORD kRecorderFrequency = 0x8958;
constexpr WORD kRecorderLayout = 0x8959;  // the first of the capture's configuration words
constexpr WORD kRecorderRingP = 0x8962;
constexpr WORD kRecorderCommand = 0x8963;  // the link's handshake writes it too
constexpr WORD kRecorderStatus = 0x8964;
constexpr WORD kRecorderRingT = 0x8965;

// ---- The frequency sweep
constexpr WORD kSweepRate = 0x8940;
constexpr WORD kSweepAmplitude = 0x8941;
constexpr WORD kSweepOffset = 0x8942;
constexpr WORD kSweepRun = 0x8943;
constexpr WORD kSweepStatus = 0x8944;
constexpr WORD kSweepPrepare = 0x8945;
constexpr WORD kSweepCommand = 0x894A;
constexpr WORD kSweepStop = 0x8923;

// ---- What the drive changes by itself
// Commands it carries out and then clears or answers (a run word switched off by the drive, the
// recorder's command the status poll's handshake also writes) and states it reports: a value
// read or written there says nothing of what the register holds a moment later, so the link's
// record of the drive's values keeps none of them.
constexpr bool DriveChangesItself(WORD address)
{
    switch (address) {
    case kRunState:
    case kDriveState:
    case kAlarmCode:
    case kFaultReset:
    case kJogRun:
    case kInertiaRun:
    case kInertiaResult:
    case kPoleStart:
    case kPoleStep2:
    case kDiState:
    case kDoState:
    case kRecorderCommand:
    case kRecorderStatus:
    case kSweepRun:
    case kSweepStatus:
    case kSweepPrepare:
    case kSweepCommand:
    case kSweepStop:
        return true;
    default:
        return false;
    }
}

}  // namespace reg
