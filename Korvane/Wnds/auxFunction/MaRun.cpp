/*
 * Runs one mechanism-analysis test against the drive through the settings object's blocking
 * register reads and writes. StartSequence checks the link, the drive state and the inputs, then
 * loads the sweep registers and sets the run register last. WaitAndRead polls the sweep status
 * until the record is complete, sends the end-of-record commands and copies 64 blocks of 128 bytes
 * into the caller's buffer. EndTestCommands, EndRunQuietly and SendAnalysisStop take the drive out
 * of the run, the last one with a Modbus frame built by hand. s_bMASingleSampRecvData, set by
 * SetRunFlags, is the shared state by which a run is stopped.
 */
#include "Wnds/auxFunction/MaRun.h"
#include "Registers.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "PathHelpers.h"
#include "SYSPARAM/SysParam.h"
#include "TX/ModbusRTU.h"
#include "TraceLog.h"
#include "Wnds/auxFunction/FreqResponse4096.h"
#include "Wnds/auxFunction/MaFiles.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"

#include <QStringList>

#include <chrono>
#include <cstring>

// Every log line of the run goes under the analysis dialog's log name.
#define MA_LOG KLOG("Wnds\\auxFunction\\DlgAidAnalyse")

namespace marun {

// Starts clear; SetRunFlags is the only writer in this file.
std::atomic<BOOL> s_bMASingleSampRecvData{FALSE};

namespace {

using LinkWait = CSysParam::LinkWait;

// Looks up the user's-language text for a resource key.
QString Text(const char *key)
{
    return LoadLangString(QString::fromLatin1(key));
}

// Shows a message box whose text and caption are both looked up by key.
void Box(QWidget *owner, const char *textKey, const char *captionKey, UINT type = MB_OK)
{
    platform::Ui().MessageBox(Text(textKey), Text(captionKey), type, owner);
}

// False when there is no settings object or the read fails on all kTries attempts. The caller
// waits, because the read blocks.
bool Read(WORD address, int *value)
{
    CSysParam *sys = GetSysParam();
    return sys && sys->ReadReg(address, value, LinkWait::Block, kTries);
}

// Same as Read for a single write; a false result leaves the register's state unknown.
bool Write(WORD address, WORD value)
{
    CSysParam *sys = GetSysParam();
    return sys && sys->WriteReg(address, value, LinkWait::Block, kTries);
}

// True only when there is a settings object and it reports a connection.
bool Connected()
{
    CSysParam *sys = GetSysParam();
    return sys && sys->m_bConnected;
}

// The drive's state must be "ready"; any other state refuses the start with its message
// (a state the drive should never report refuses silently).
bool CheckDriveReady(QWidget *owner)
{
    // -1 is not a state the switch accepts, but a failed read returns before the switch anyway.
    int state = -1;
    if (!Read(reg::kDriveState, &state)) {
        Box(owner, "IDS_MechanismAnalysisDlg_176", "IDS_MechanismAnalysisDlg_177");
        return false;
    }
    switch (state) {
    case 1:
        return true;
    case 0:
        Box(owner, "IDS_MechanismAnalysisDlg_178", "IDS_MechanismAnalysisDlg_179");
        return false;
    case 2:
        Box(owner, "IDS_MechanismAnalysisDlg_180", "IDS_MechanismAnalysisDlg_181");
        return false;
    case 3:
        Box(owner, "IDS_MechanismAnalysisDlg_182", "IDS_MechanismAnalysisDlg_183");
        return false;
    default:
        return false;
    }
}

// The recorder is set to layout 3 with both ring positions cleared before the sweep registers are
// loaded.
bool PrepareScopeRegisters()
{
    // All three are tried whatever the first did.
    const bool layout = Write(reg::kRecorderLayout, 3);
    const bool ringP = Write(reg::kRecorderRingP, 0);
    const bool ringT = Write(reg::kRecorderRingT, 0);
    return layout && ringP && ringT;
}

}

void SetRunFlags(bool running)
{
    // The flag is cleared before WakePauses, so a woken pause whose predicate reads the flag
    // already finds it clear.
    s_bMASingleSampRecvData = running ? TRUE : FALSE;
    if (!running)
        platform::WakePauses();
    // Both the streaming flag and the recorder claim follow `running`, so a stop releases the
    // recorder as well.
    if (CSysParam *sys = GetSysParam()) {
        sys->SetDriveStreaming(CSysParam::DriveStreamer::Analysis, running);
        sys->ClaimRecorder(CSysParam::DriveStreamer::Analysis, running);
    }
}

// The checks run in order and the first that fails shows its own box: empty, then any '.', then a
// value of 0 from LeadingInt for any text other than exactly "0", then the range. For example
// "abc" stops at the third check, and with 1..50, "60" stops at the range check.
bool CheckIntegerText(const QString &text, int min, int max, QWidget *owner)
{
    if (text.isEmpty()) {
        Box(owner, "IDS_MyListCtrl_3", "IDS_MyListCtrl_4", MB_ICONERROR);
        return false;
    }
    if (text.contains('.')) {
        Box(owner, "IDS_MyListCtrl_5", "IDS_MyListCtrl_6", MB_ICONERROR);
        return false;
    }
    const int value = LeadingInt(text);
    if (text != QStringLiteral("0") && value == 0) {
        Box(owner, "IDS_MechanismAnalysisDlg_8", "IDS_MechanismAnalysisDlg_9", MB_OK);
        return false;
    }
    if (value < min || value > max) {
        // The range message has the min and max filled into its placeholders.
        platform::Ui().MessageBox(FillLangPlaces(Text("IDS_MyListCtrl_1"), {QString::number(min), QString::number(max)}),
                                  Text("IDS_MyListCtrl_2"), MB_ICONERROR, owner);
        return false;
    }
    return true;
}

StartOutcome StartSequence(const StartInputs &in, QWidget *owner, const std::function<bool()> &cancelled)
{
    StartOutcome out;
    // Every write of the start leads to the excitation: the emergency stop's gate refuses them.
    const driveruns::StartScope starts;
    // Every refusal sends the stop frame under OffScope first. The message then follows: when text
    // and caption keys are given and the last link error is the emergency stop, the gate's refusal
    // text replaces the message. With null keys, the refusal sends only the stop, because
    // CheckDriveReady or CheckIntegerText already showed the reason. `out` is returned with
    // bStarted false.
    auto refuse = [&](const char *textKey, const char *captionKey) {
        const bool gated = textKey && CSysParam::LastLinkError() == driveruns::kErrEmergencyStop;
        {
            const driveruns::OffScope off;
            SendAnalysisStop();
        }
        if (gated)
            platform::Ui().MessageBox(driveruns::RefusalText(), captionKey ? Text(captionKey) : QString(), MB_OK, owner);
        else if (textKey)
            Box(owner, textKey, captionKey);
        return out;
    };
    if (!Connected())
        return refuse("IDS_MechanismAnalysisDlg_12", "IDS_MechanismAnalysisDlg_13");
    if (!CheckDriveReady(owner))
        return refuse(nullptr, nullptr);
    // A cancel returns without the stop frame or any message.
    if (cancelled())
        return out;
    if (!PrepareScopeRegisters())
        return refuse("IDS_MechanismAnalysisDlg_14", "IDS_MechanismAnalysisDlg_15");
    Write(reg::kSweepStatus, 0);
    int rate = 0;
    if (!Read(reg::kSweepRate, &rate))
        return refuse("IDS_MechanismAnalysisDlg_16", "IDS_MechanismAnalysisDlg_17");
    // The register is taken as unsigned 16 bits, so a read of -1 becomes 65535 while 8000 stays
    // 8000.
    out.nSampleRate = static_cast<int>(static_cast<std::uint16_t>(rate));
    SetMaSampleRate(static_cast<double>(out.nSampleRate));

    // The inputs are remembered before they are checked, so a refused value is kept for
    // the user to correct.
    if (!in.strSettingsPath.isEmpty() &&
        !SaveMaSettings(in.strSettingsPath, in.strAmplitude, in.strOffset, in.strSmoothing))
        platform::Ui().MessageBox(Text("IDS_MechanismAnalysisDlg_160"), QString(), MB_OK, owner);
    // Amplitude is accepted in 1..50 and offset in -1000..1000. The `||` checks the offset only
    // after the amplitude passed, so at most one box is shown.
    if (!CheckIntegerText(in.strAmplitude, 1, 50, owner) || !CheckIntegerText(in.strOffset, -1000, 1000, owner))
        return refuse(nullptr, nullptr);
    out.nAmplitude = LeadingInt(in.strAmplitude);
    out.nOffset = LeadingInt(in.strOffset);
    // The excitation is built from the checked values before any of them reaches the drive.
    BuildExcitationSignal(out.nAmplitude, out.nOffset);
    if (cancelled())
        return out;

    const bool amplitude = Write(reg::kSweepAmplitude, static_cast<WORD>(out.nAmplitude));
    // A negative offset is sent as its 16-bit two's complement, e.g. -5 becomes 65531 (0xFFFB). A
    // failed amplitude write and a failed offset write give the same message.
    if (!amplitude || !Write(reg::kSweepOffset, static_cast<WORD>(static_cast<std::int16_t>(out.nOffset))))
        return refuse("IDS_MechanismAnalysisDlg_22", "IDS_MechanismAnalysisDlg_23");
    if (!Write(reg::kSweepStatus, 0))
        return refuse("IDS_MechanismAnalysisDlg_24", "IDS_MechanismAnalysisDlg_25");
    if (!Write(reg::kSweepPrepare, 1))
        return refuse("IDS_MechanismAnalysisDlg_26", "IDS_MechanismAnalysisDlg_27");
    if (!Write(reg::kSweepRun, 0))
        return refuse("IDS_MechanismAnalysisDlg_28", "IDS_MechanismAnalysisDlg_29");
    // The command is written twice and neither result is checked.
    Write(reg::kSweepCommand, 0x11);
    Write(reg::kSweepCommand, 0x11);
    if (cancelled())
        return out;
    // The run register is set last, and bStarted becomes true only after this write succeeds.
    if (!Write(reg::kSweepRun, 1))
        return refuse("IDS_MechanismAnalysisDlg_32", "IDS_MechanismAnalysisDlg_33");
    MA_LOG << "OnBntStartTest start MA_SINGLESAMPRECVDATA";
    out.bStarted = true;
    return out;
}

// The status loop and the block loop both check `running` at each step, and a stop ends them with
// Stopped; the tag passed to `stopped` only says in the log which check saw it.
SampleEnd WaitAndRead(const std::function<bool()> &running, const std::function<void(int)> &progress,
                      unsigned char *record)
{
    MA_LOG << "WINAPI MA_SINGLESAMPRECVDATA Start!!!";
    auto stopped = [](const char *which) {
        MA_LOG << "WINAPI MA_SINGLESAMPRECVDATA Stop " << which << " !!!";
        return SampleEnd::Stopped;
    };
    if (!running())
        return stopped("2");
    for (;;) {
        int status = 0;
        // Each Read has already used its kTries attempts, so one false result ends the wait.
        if (!Read(reg::kSweepStatus, &status))
            return SampleEnd::StatusUnreadable;
        // Completeness is tested before the error bit, so a status of 7 counts as complete, 5 as a
        // drive error, and 1 keeps polling.
        if ((status & 3) == 3)
            break;
        if (status & 4)
            return SampleEnd::DriveError;
        // The drive is read again after a short pause, which a stop ends at once.
        platform::PauseWork(std::chrono::milliseconds(10), [&running] { return !running(); });
        if (!running())
            return stopped("2");
    }
    if (!running())
        return stopped("2");
    // These three commands' results are ignored; the blocks are read whatever they did.
    Write(reg::kSweepRun, 0);
    Write(reg::kSweepCommand, 0x31);
    Write(reg::kSweepCommand, 0x41);
    // Block 0 is reported twice, here and again in the first pass of the loop.
    progress(0);
    // The record is zeroed first, so a failed or stopped read leaves zeros after the last copied
    // block.
    std::memset(record, 0, kMaRecordBytes);
    CSysParam *sys = GetSysParam();
    for (int block = 0; block < kBlocks; ++block) {
        if (!running())
            return stopped("1");
        progress(block);
        MA_LOG << "WINAPI MA_SINGLESAMPRECVDATA pos:" << block;
        BYTE data[kBlockBytes];
        // A missing settings object also counts as a failed block; its box shows the link's last
        // error code and has no owner.
        if (!sys || !sys->ReadBlock(static_cast<WORD>(block), data, LinkWait::Block, kTries)) {
            const DWORD error = CSysParam::LastLinkError();
            platform::Ui().MessageBox(FillLangPlaces(Text("IDS_NewScopeView_53"), {QString::number(error)}),
                                      QString(), MB_OK);
            return SampleEnd::BlockFailed;
        }
        // Block k lands at byte k * 128, e.g. block 5 fills bytes 640 to 767; the 64 blocks fill
        // 8192 bytes.
        std::memcpy(record + block * kBlockBytes, data, kBlockBytes);
    }
    // A stop that comes during the last block still ends as Stopped, even though the record is
    // full.
    if (!running())
        return stopped("3");
    return SampleEnd::Complete;
}

bool SendSamplingEnd(QWidget *owner)
{
    if (Write(reg::kSweepCommand, 0x41))
        return true;
    Box(owner, "IDS_MechanismAnalysisDlg_184", "IDS_MechanismAnalysisDlg_185");
    return false;
}

// The commands run in order, and the first refusal skips the rest.
bool EndTestCommands(const TellBoxes &tell)
{
    MA_LOG << "CMechanismAnalysisDlg::OnBntEndTest start !!!";
    // The boxes are handed to `tell` instead of shown, and nothing is told when `tell` is empty.
    const auto fail = [&](std::vector<std::pair<const char *, const char *>> boxes) {
        if (tell)
            tell(boxes);
        return false;
    };
    if (!Write(reg::kSweepCommand, 0x31))
        return fail({{"IDS_MechanismAnalysisDlg_39", "IDS_MechanismAnalysisDlg_40"}});
    if (!Write(reg::kSweepRun, 0))
        return fail({{"IDS_MechanismAnalysisDlg_41", "IDS_MechanismAnalysisDlg_42"}});
    // When this last command fails, the end-of-analysis box is passed first and the end-of-test
    // box second.
    if (!Write(reg::kSweepCommand, 0x41))
        return fail({{"IDS_MechanismAnalysisDlg_184", "IDS_MechanismAnalysisDlg_185"},
                     {"IDS_MechanismAnalysisDlg_43", "IDS_MechanismAnalysisDlg_44"}});
    return true;
}

void BuildStopFrame(BYTE station, BYTE frame[8])
{
    frame[0] = station;
    frame[1] = 0x26;
    frame[2] = 0x89;
    frame[3] = 0x23;
    frame[4] = 0x00;
    frame[5] = 0x00;
    // The CRC covers the first six bytes and is stored low byte first, as Modbus RTU frames carry
    // it.
    const WORD crc = CModbusRTU::CRC16(frame, 6);
    frame[6] = static_cast<BYTE>(crc & 0xFF);
    frame[7] = static_cast<BYTE>(crc >> 8);
}

bool EndRunQuietly(int tries)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    // Each write waits with LinkWait::Stop; only the run-off result decides the return, and the
    // stop frame is sent even when the writes failed.
    sys->WriteReg(reg::kSweepCommand, 0x31, LinkWait::Stop, tries);
    const bool off = sys->WriteReg(reg::kSweepRun, 0, LinkWait::Stop, tries);
    sys->WriteReg(reg::kSweepCommand, 0x41, LinkWait::Stop, tries);
    SendAnalysisStop(tries);
    return off;
}

bool SendAnalysisStop(int tries)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    BYTE frame[8];
    BuildStopFrame(sys->m_byStation, frame);
    // With `tries` of zero or less nothing is sent and the result is false.
    for (int attempt = 0; attempt < tries; ++attempt) {
        BYTE reply[100];
        // A one-register reply: the codec's window for one.
        const DWORD n = sys->RawTransaction(frame, 8, reply, sizeof reply, 8, sys->m_ModbusRTU.RegisterTimeoutMs(),
                                            LinkWait::Block);
        // An empty reply, or one whose CRC over all its bytes, its own CRC included, is not 0, is
        // retried.
        if (n == 0 || CModbusRTU::CRC16(reply, n) != 0)
            continue;
        // A function byte with its high bit set is a Modbus exception reply, so the attempt is
        // repeated.
        if (n >= 2 && (reply[1] & 0x80))
            continue;
        return true;
    }
    return false;
}

}
