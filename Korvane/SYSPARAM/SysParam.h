#pragma once
// The process-wide settings and drive-connection object: config.ini, the serial port, the
// register codec, the station address, the link state and its lock, the project database with
// the current project, the custom parameter groups and the parameter look-ups every page uses.
//
// Every drive transaction, on any thread, holds m_csSerial from before the request until the
// reply is decoded. Pages use the transaction methods (ReadReg, ReadReg32, WriteReg,
// WriteReg32, ReadBlock, RawTransaction), which take it for one transaction each; only this
// object, the connection check and the read worker touch the codec and the port directly.
// The GUI thread never waits on the drive for long: its calls wait a bounded time for the
// lock, periodic GUI work only tries it. The lock is never held while a message box is shown
// or a message is sent to a window (the blocking calls refuse and count it).
//
// The application owns the live instance and publishes it with SetSysParam(); other code
// reaches it by GetSysParam(). A second instance (a page's own) that is never initialised
// never opens the port and never writes config.ini or the custom groups.
#include "SYSPARAM/DriveValues.h"
#include "SYSPARAM/LinkLock.h"
#include "SYSPARAM/TakenFromDrive.h"
#include "Registers.h"
#include "TX/ModbusRTU.h"
#include "TX/SeriesPort.h"
#include "database/DBDataParameter.h"
#include "database/DataProject.h"
#include "database/GroupsUser.h"
#include "database/ProjectDatabase.h"
#include "platform/WinTypes.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

// Result records of the parameter pages' read and download runs (filled by those pages).
class QWidget;

class CRunData {
public:
    QString sNum;
    std::int32_t iValue = 0;
    BOOL bOk = FALSE;
};

// What the status display shows of the link, copied in one piece: a worker polls, the GUI
// paints the copy it was posted.
struct CLinkState {
    BOOL bConnected = FALSE;
    int nDriveStatus = 0;
    int nLinkWord = 0;
    BOOL bLowWordFirst = FALSE;
    QString strModel;
    QString strSerial;
};

class CSysParam {
public:
    // Uses the default parameter database beside the program.
    CSysParam();
    explicit CSysParam(const QString &defaultDbPath);
    virtual ~CSysParam();
    CSysParam(const CSysParam &) = delete;
    CSysParam &operator=(const CSysParam &) = delete;

    // Start-up: custom groups, config.ini, the default database for the current product, the
    // port, and the range check of every parameter. FALSE ends start-up.
    BOOL Init();
    bool IsInitialised() const { return m_bInitialised; }

    // ---- Settings (config.ini) ---------------------------------------------------------
    BOOL LoadSettings();
    void SaveSettings();
    void SaveClose1s();
    static QString ReadIniString(const QString &section, const QString &key, const QString &def,
                                 const QString &file);
    // Program directory with a trailing '/'.
    static QString GetProgramDir();
    // Where recipe files are looked for until the user picks a folder: the user's home.
    static QString DefaultRecipePath();
    void IgnoreString(const QString &) {}

    // The device the port opens: $KORVANE_DEVICE when set, else [SerialPort] DevicePath, else
    // the serial device of ComNum (COM1 is /dev/ttyS0).
    QString GetDevicePath() const;
    static QString DevicePathOfComNum(int comNum);
    // Parity (0 none, 1 odd, 2 even) and stop bits (0 one, 2 two) of a frame format text.
    static int ParityOfProtocol(const QString &protocol);
    static int StopBitsOfProtocol(const QString &protocol);
    // The frame format the port opens with for a format text: "8-N-2" form, 8 data bits always.
    static QString ProtocolUsed(const QString &protocol);

    // Opens the port from the settings (an open port stays open unchanged), closes it, or
    // closes and reopens it with the current settings; each under the link lock. While the user
    // has the port closed, only his own opening (`byUser`) opens it.
    BOOL OpenPortFromSettings(bool byUser = false);
    void ClosePort();
    // The program's end lets the port go for good: a wait on the line under way ends at once,
    // the port closes as soon as the transaction in hand has returned (the link taken as a stop
    // takes it), and nothing opens it again or reads or writes on it (a second program may open
    // the device from then on).
    void LetPortGo();
    BOOL ReopenPort();
    // The one place the port opens, whoever opens it: an open port is closed first; once the
    // device is open, what the drive is owed goes out (stops first) before anything else can ask
    // it anything, the link held throughout.
    BOOL OpenPort(const QString &device, int baud, int parity, int stopBits, bool byUser);
    // The user closed the port ("关闭"): nothing of the program's own (a product switch, a
    // device arriving) opens it again until he does.
    std::atomic<bool> m_bPortClosedByUser{false};

    // ---- Custom parameter groups ---------------------------------------------------------
    // Loads them from the user folder; remembers whether an existing file failed to load.
    bool LoadCustomGroups();
    // Writes them back. A file that failed to load is kept as "CustomParam.xml.bak" before it
    // is replaced, and is left alone when there is nothing to write.
    void SaveCustomGroups();

    // ---- Look-ups over the current project (pointers valid until the project changes) ---
    CDataAxisParameter *FindActiveAxis(int deviceId);
    CDataAxisSystem *FindActiveProductSystem(int productId);
    CDBDataProducts *FindCurrentProduct();
    // The current device's loaded-value map: parameter code to the value the content held
    // when it was loaded. Without a current device, an empty map (valid until the next call).
    QMap<QString, std::int32_t> &GetCurrentDeviceSelects();
    BOOL FindParamByCode(const QString &code, CDBDataParameter *out);
    BOOL AppendGroupParameters(const QString &groupNo, QList<CDBDataParameter> &list);
    // Tells the user when the value lies outside its range; always TRUE.
    BOOL CheckParamRange(const CDBDataParameter &param);
    static bool OutOfRange(const CDBDataParameter &param)
    {
        return param.iCurValue < param.iMin || param.iCurValue > param.iMax;
    }

    // ---- Connection check and drive identity ---------------------------------------------
    BOOL CheckConnection();
    // Right after the port opened: what the drive is owed (a stop, an off it did not get before
    // the port closed) goes out before anything else, a few tries each; what it takes is settled.
    void SendOwedWrites();
    BOOL PollConnection();
    // The last connection poll found the link up on answers that came after their windows: the
    // drive is there, only slow.
    bool IsLinkSlow() const { return m_bLinkSlow; }
    BOOL ReadDriveModel();
    BOOL ReadDriveSerial();
    // The identity texts; a worker writes them, so they are read under their own lock.
    QString GetDriveModel() const;
    QString GetDriveSerial() const;
    CLinkState GetLinkState() const;
    // "Er%02X.%01X" of the alarm code; kAlarmUnreadable when the code cannot be read.
    QString GetAlarmText();
    static QString FormatAlarmText(int code);
    QString ReadMcuStdVersion();
    QString ReadMcuCustomVersion();
    QString ReadFpgaStdVersion();
    QString ReadFpgaCustomVersion();
    bool CheckServoReadyForJog();
    // Whether the run-state word (0x8901, bits 12-13 = 1) lets a servo be switched on, read
    // with up to 10 tries; each refusal is told in a box owned by `owner` that states the
    // value read. CheckServoReadyForJog is this with the main window as owner (none: false).
    bool CheckServoReady(QWidget *owner);

    // The alarm text when every attempt to read the alarm code failed.
    static constexpr const char *kAlarmUnreadable = "Er--.-";

    // What the connection check writes into its handshake register (reg::kRecorderCommand).
    static constexpr WORD kHandshakeValue = 2;

    // ---- Drive transactions ------------------------------------------------------------
    // Pages reach the drive only through these: each takes the link lock for its own
    // transaction (a retry takes it again, so others interleave), and the codec owns the
    // purge before the request and the settling after a failure. 32-bit calls use the
    // drive's word order. Outputs are written only on success; on failure
    // LastLinkError() tells why (the codec's code, the drive's code, or kErrLinkBusy).
    //
    // How long a call waits for the link when another thread has it, and where it stands in
    // line (CLinkLock: a stop before a keep-alive before a command before periodic work, first
    // come first within):
    enum class LinkWait {
        Auto,     // the GUI thread: Bounded; any other thread: Block
        Block,    // a command, as long as it takes (workers)
        Periodic, // periodic work on a worker: as long as it takes, behind every command
        Bounded,  // a command, at most kBoundedLinkWaitMs, about two transactions (the GUI thread)
        TryOnly,  // periodic work: only when the link is free at once and nobody waits for it
        // The write that stops a motor: ahead of everyone else waiting, so it waits for the
        // transaction under way only; given up after kStopLinkWaitMs.
        Stop,
        // A running motor's keep-alive: behind a stop only, at most kBoundedLinkWaitMs.
        KeepAlive,
    };
    static constexpr DWORD kErrLinkBusy = 0x1010;
    // The port is closed (the user closed it, or it has not been opened): nothing was sent.
    static constexpr DWORD kErrPortClosed = 0x1013;
    // Held back because the drive streams to another (the oscilloscope's roll): nothing was sent.
    static constexpr DWORD kErrDriveStreaming = CModbusRTU::kErrLineHeld;
    static constexpr int kBoundedLinkWaitMs = 250;
    static constexpr int kStopLinkWaitMs = 2000;
    // The place in line and the wait a LinkWait stands for.
    static CLinkLock::Priority PriorityOf(LinkWait wait);
    static std::optional<CLinkLock::Clock::time_point> DeadlineOf(LinkWait wait);

    BOOL ReadReg(WORD addr, int *value, LinkWait wait = LinkWait::Auto, int nTries = 1);
    BOOL ReadReg32(WORD addr, int *value, LinkWait wait = LinkWait::Auto, int nTries = 1);
    // A write given more than one try is sent again only while no try of it has been
    // acknowledged: before the next try goes, the last one's late acknowledgement is waited
    // for as long as it may still come (unless the drive is gone), and counts as success.
    BOOL WriteReg(WORD addr, WORD value, LinkWait wait = LinkWait::Auto, int nTries = 1);
    BOOL WriteReg32(WORD addr, DWORD value, LinkWait wait = LinkWait::Auto, int nTries = 1);
    BOOL ReadBlock(WORD index, BYTE data[128], LinkWait wait = LinkWait::Auto, int nTries = 1);
    // One parameter's value, 16 or 32 bits by its width: a 16-bit register sign-extended when
    // the parameter is signed, a 32-bit one as its pattern. *value is written only on success;
    // FALSE also for a width that is neither.
    BOOL ReadParam(const CDBDataParameter &p, std::int32_t *value, LinkWait wait, int nTries);
    // The value a parameter holds for what its register(s) read: a 16-bit one sign-extended when
    // the parameter is signed, a 32-bit one as its pattern (what a save and a reopen keep).
    static std::int32_t ParamValue(const CDBDataParameter &p, int raw);
    // A frame built by hand: sends it, lets its frame time pass (when bSleepFrameTime),
    // waits for dwExpected reply bytes at most dwTimeoutMs, and reads what came (at most
    // dwCapacity). Returns the byte count; 0 with LastLinkError() when nothing could be
    // sent or the link stayed busy.
    DWORD RawTransaction(const BYTE *frame, DWORD dwLength, BYTE *reply, DWORD dwCapacity,
                         DWORD dwExpected, DWORD dwTimeoutMs, LinkWait wait = LinkWait::Auto,
                         bool bSleepFrameTime = true);
    // The one record of the drive's values (DriveValues.h): ReadReg, ReadReg32, WriteReg and
    // WriteReg32 put every value the drive acknowledged there, and every change of the link (the
    // port opened or closed, the link lost or back) clears it.
    CDriveValues &DriveValues() { return m_DriveValues; }
    const CDriveValues &DriveValues() const { return m_DriveValues; }
    // The parameter's value as the record holds it for this link life (16 or 32 bits by its
    // width, as ParamValue makes it); none when the drive has not given it in this life.
    std::optional<std::int32_t> RecordedParam(const CDBDataParameter &p) const;
    // Which rows of the parameter table show the drive's value (TakenFromDrive.h).
    CTakenFromDrive &TakenFromDrive() { return m_takenFromDrive; }
    const CTakenFromDrive &TakenFromDrive() const { return m_takenFromDrive; }
    // The life and content a value the drive gives now belongs to.
    CTakenFromDrive::Where TakenNow() const { return {m_DriveValues.Life(), m_ProjectDatabase.ContentGeneration()}; }
    // Why the calling thread's last failed transaction method failed.
    static DWORD LastLinkError();
    // What that failure heard (CModbusRTU::Verdict): nothing, a damaged or foreign reply, or
    // the drive gone; Other for a refusal, a busy link or a closed port.
    static CModbusRTU::Verdict LastLinkVerdict();
    // The calling thread's last write (WriteReg, WriteReg32) failed after a try of it went on the
    // line unanswered: the drive may hold the value. A caller whose port closed meanwhile tells it
    // as not confirmed, neither written nor refused.
    static bool LastWriteUnconfirmed();
    // A request of the calling thread's last read or write went on the line (whatever came back):
    // a read whose port closed after that was cut short, not left unsent.
    static bool LastRequestSent();
    // The port was closed (by the user, or its device gone) when the calling thread's last read
    // or write ended: what went unanswered then was cut by the port, not left so by the drive.
    static bool LastPortShut();
    // True when the link lock could be had within the time `wait` allows; the caller then
    // holds it and must unlock it (a short run of transactions under one hold).
    bool AcquireLink(LinkWait wait);
    // The link held by one holder for a run of transactions, in the place in line `wait`
    // gives; LetWaitersIn() between two of them.
    class LinkHold : public CLinkHold
    {
    public:
        LinkHold(CSysParam &sys, LinkWait wait) : CLinkHold(sys.m_csSerial, PriorityOf(wait), DeadlineOf(wait)) {}
    };
    // The codec's verdict that the drive is absent (two silent exchanges in a row).
    bool IsDriveAbsent() const { return m_ModbusRTU.IsDriveAbsent(); }

    // Who has the drive streaming to us (the status poll keeps off the line meanwhile). The
    // oscilloscope's roll and the frequency analysis each set and clear only their own part, so
    // that the end of one never ends the other's.
    //
    // The roll's stream is sent unasked, frame after frame: any other request on the line then,
    // and any look at it, costs frames. So while the oscilloscope streams, the codec holds back
    // every request and look of the program (kErrDriveStreaming, nothing sent) but those of a
    // thread inside a StreamPass: the streamer's own worker, and every stop (LinkWait::Stop),
    // which goes out at once as ever. The analysis only polls its drive work: it holds nobody.
    enum class DriveStreamer : unsigned { Scope = 1u, Analysis = 2u };
    void SetDriveStreaming(DriveStreamer who, bool on);
    bool IsDriveStreaming() const { return m_driveStreamers.load() != 0; }
    // The stream's hold is ending: its stop was pressed and goes out (or is out) while its last
    // frames pass. The oscilloscope's core says so with each change of its capture; the hold
    // itself stays SetDriveStreaming's.
    void SetStreamHoldEnding(bool ending) { m_bStreamHoldEnding = ending; }
    bool StreamHoldEnding() const
    {
        return (m_driveStreamers.load() & static_cast<unsigned>(DriveStreamer::Scope)) != 0 && m_bStreamHoldEnding.load();
    }
    // A read or write the stream's hold refused (LastLinkError() kErrDriveStreaming) is worth
    // another go when this answers true: the transaction methods give it that go themselves. A
    // line freed since the refusal answers true at once, whoever asks. While the hold ends, a
    // caller that may wait waits for the line, at most kHoldEndWaitMs: a worker (periodic work
    // too), not inside a hold of the link (the hold's end comes through the GUI thread and the
    // stop needs the link), and not a try that only looks (TryOnly, Bounded, KeepAlive, Stop).
    // The wait ends early at the stop of the worker it runs on, and at an emergency stop
    // pressed after the write it holds back (driveruns::PressScope).
    static constexpr int kHoldEndWaitMs = 2000;
    bool AwaitHoldEnd(LinkWait wait);
    // The same for a caller that has let the link go for it (a periodic reader that held it):
    // true once the line is free, at once or within the ending hold's wait; false while the
    // roll streams on, or when *stop (may be null) or the worker's stop came first.
    bool AwaitHoldPassed(const std::atomic<bool> *stop);
    // Tests: called on the refused thread once a transaction method's try or a reader that let
    // the link go (AwaitHoldPassed) was refused by the hold, before anything looks at the line
    // again (empty: none).
    static void SetHoldRefusalSeen(std::function<void()> seen);
    // Tests: called on the waiting thread, without a lock, once a wait for the line to be free
    // (AwaitFreeLine and the ending hold's wait) finds it held and is about to wait (empty: none).
    static void SetLineWaitBegun(std::function<void()> begun);
    // Whether the calling thread may use the line now.
    bool MayUseLine() const;
    // Waits until the calling thread may use the line (a stream stopped just before leaves it
    // held until its last frames have passed), at most `bound`, or until *stop is set; answers
    // MayUseLine(). Not under the link lock.
    bool AwaitFreeLine(std::chrono::milliseconds bound, const std::atomic<bool> *stop = nullptr);
    // The calling thread's requests go on a streaming line for as long as this lives.
    class StreamPass
    {
    public:
        StreamPass();
        ~StreamPass();
        StreamPass(const StreamPass &) = delete;
        StreamPass &operator=(const StreamPass &) = delete;
    };
    // Who holds the drive's recorder: the oscilloscope from its start press until its capture
    // is over, the analysis for its run. The status poll's handshake (2 to the recorder's
    // command register) is the recorder's stop, so it is left out while anyone holds it.
    void ClaimRecorder(DriveStreamer who, bool on) { SetPart(m_recorderClaims, who, on); }
    bool IsRecorderClaimed() const { return m_recorderClaims.load() != 0; }

    // ---- Members ------------------------------------------------------------------------
    CProjectDatabase m_ProjectDatabase;
    QList<CRunData> m_arrRunData;
    QList<CDBDataParameter> m_arrRecipeParameter;
    QList<CGroupsUser> m_arrGroupsUser;
    QList<CParamUser> m_arrParamUser;
    CSeriesPort m_SeriesPort;
    int m_nComNum = 1;
    QString m_strDevicePath;  // [SerialPort] DevicePath; empty: derived from m_nComNum
    QString m_strProtocol = QStringLiteral("8-N-2");
    int m_nComBaud = 57600;
    CModbusRTU m_ModbusRTU;
    std::atomic<BYTE> m_byStation;
    std::atomic<BOOL> m_bConnected{FALSE};
    std::atomic<bool> m_bLinkSlow{false};
    std::atomic<int> m_nDriveStatus{0};
    QString m_strConfigFile;
    QString m_strParamsDataPath;
    QString m_strRecipePath = DefaultRecipePath();
    std::atomic<int> m_nLinkWord{0};
    CLinkLock m_csSerial;
    std::atomic<unsigned> m_driveStreamers{0};  // DriveStreamer bits; SetDriveStreaming alone writes them
    std::mutex m_csStreamers;                    // with m_streamersChanged: a wait for the line to be freed
    std::condition_variable m_streamersChanged;
    std::atomic<bool> m_bStreamHoldEnding{false};  // SetStreamHoldEnding alone writes it
    std::atomic<unsigned> m_recorderClaims{0};  // DriveStreamer bits; ClaimRecorder alone writes them
    std::atomic<BOOL> m_bLowWordFirst{FALSE};
    QString m_strDriveModel;   // under m_csIdentity
    QString m_strDriveSerial;  // under m_csIdentity
    mutable std::mutex m_csIdentity;
    QString m_strLoginUser = QStringLiteral("qorvi");
    QString m_strLoginPsw = QStringLiteral("qorvi");
    int m_nClose1s = 0;
    BOOL m_bEngineer = FALSE;

private:
    // The link values of config.ini the port could not use, each replaced by the value used
    // instead: one line for each (key, value read, value used), told at start-up.
    QStringList m_unusableLinkSettings;
    // Lines of the file not read (or the whole file), as told at the start.
    QString m_unreadSettings;
    // What the save writes, key by key ("section/key", value), and those values as the load left
    // them: a line of the file not read is written over only with a value the user changed.
    using SettingValue = std::pair<QString, QString>;
    std::vector<std::pair<SettingValue, QString>> SettingsValues() const;
    std::map<SettingValue, QString> m_settingsAsLoaded;

    static void SetPart(std::atomic<unsigned> &parts, DriveStreamer who, bool on)
    {
        if (on)
            parts.fetch_or(static_cast<unsigned>(who));
        else
            parts.fetch_and(~static_cast<unsigned>(who));
    }
    // Lets a waiter of a higher priority past a transaction that waits for a slow drive's line
    // to settle.
    void LetHigherWaitersPastSettling();
    void HoldLineWhileStreaming();
    void LoseTheDriveOnAnySilence();
    // AwaitFreeLine, ended early once `cut` says true (looked at between short waits).
    bool AwaitFreeLineUnless(std::chrono::milliseconds bound, const std::function<bool()> &cut);
    // AwaitHoldPassed without the tests' look.
    bool HoldPassed(const std::atomic<bool> *stop);
    // After a try of a transaction method: AwaitHoldEnd, told to the tests' look first.
    bool GoAgainAfterHold(LinkWait wait);
    // A user's write held back by a stream: he is told why, once while the notice stays up.
    static void TellStreamRefusal(LinkWait wait);
    template <typename Call>
    BOOL Transact(LinkWait wait, int nTries, Call call);
    // Transact for a read: one refused by a stream's ending hold goes out once the line is free.
    template <typename Call>
    BOOL TransactRead(LinkWait wait, int nTries, Call call);
    // Whether the drive answered a request sent at or after `since`, in its window or late:
    // waits, without holding the link, while such an answer may still come.
    bool DriveAnsweredSince(CModbusRTU::Clock::time_point since);
    // Asks `look` (the codec, under the link) until it tells Came or Never, or for as long as an
    // answer may be late; the link is let go between two looks, so what waits for it goes first,
    // and a look the link is not had for in the time `wait` allows is made again.
    template <typename Look>
    bool AwaitAnswer(LinkWait wait, Look look);
    // Transact for a write of `wire` (the value as its frame carries it) to addr.
    template <typename Call>
    BOOL TransactWrite(WORD addr, DWORD wire, LinkWait wait, int nTries, Call call);
    // Model and serial number, each tried until it has been read on this link; true when both
    // are known. Sets or clears m_bIdentityPending accordingly; after a failed try the polls
    // let a growing number of polls pass before the next (a drive that never answers one of
    // them costs a healthy poll's time again).
    bool ReadIdentity();
    // A new link: nothing of its identity is known yet, and the first poll reads it.
    void ForgetIdentity();
    QString ReadVersion(WORD addr);
    void RestoreDefaultLink();

    // A value the drive gave or took, for the record: kept unless the drive changes the register
    // by itself.
    void KeepValue(WORD addr, int value, bool wide, std::uint64_t life);
    // A new link life: the record forgets the drive's values.
    void LinkChanged();
    // The drive no longer answers: the link is down and a new life begins (once, when it was up),
    // told in the log as the poll (or, `byCheck`, the connection check) tells it. Safe under the
    // link lock and on any thread.
    void DriveLost(bool byCheck);
    CDriveValues m_DriveValues;
    CTakenFromDrive m_takenFromDrive{[this] { return TakenNow(); }};
    QMap<QString, std::int32_t> m_mapNoDeviceSelects;  // answered when there is no current device
    std::atomic<bool> m_bIdentityPending{false};  // the link is up, the identity not yet known
    std::atomic<bool> m_bModelKnown{false};       // read on this link
    std::atomic<bool> m_bSerialKnown{false};
    // Polls between two tries of an identity that failed, and polls still to let pass.
    std::atomic<int> m_nIdentityGap{0};
    std::atomic<int> m_nIdentityWait{0};
    static constexpr int kIdentityMaxGap = 16;
    bool m_bInitialised = false;
    bool m_bCustomGroupsLoadFailed = false;
};

// The live instance, set by the application (null before and after it lives).
CSysParam *GetSysParam();
void SetSysParam(CSysParam *sysParam);
// The live instance's link life (0 without one): a page stamps its reads with it.
std::uint64_t CurrentLinkLife();
