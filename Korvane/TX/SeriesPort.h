#pragma once
// The program's one path to the drive: a serial device (real adapter or pseudo-terminal)
// opened by path, raw 8-bit, on a non-blocking descriptor. It knows nothing of frames.
// The port has no lock: every user holds the settings object's link lock for a whole
// request-and-reply exchange.

#include "platform/WinTypes.h"
#include "TX/LinkLine.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct termios;

class CSeriesPort : public CLinkLine {
public:
    // Results of the last Open, in m_dwLastError.
    static constexpr DWORD kOpenOk = 0;
    static constexpr DWORD kOpenNotFound = 1;
    static constexpr DWORD kOpenInUse = 2;      // also: no permission
    static constexpr DWORD kOpenOtherError = 3;
    static constexpr DWORD kOpenSetupFailed = 4;  // opened, but could not be configured

    CSeriesPort();
    ~CSeriesPort() override;
    CSeriesPort(const CSeriesPort &) = delete;
    CSeriesPort &operator=(const CSeriesPort &) = delete;

    // Opens and configures the device: baud rate, 8 data bits, parity code (0 none, 1 odd,
    // 2 even, 3 mark, 4 space, anything else none), stop-bit code (0 one, anything else
    // two: one and a half does not exist with 8 data bits here). TRUE on success, and at
    // once when already open (the stored settings then stay as they were). The device is
    // held exclusively until Close.
    BOOL Open(const std::string &strDevice, int nBaud, int nParity, int nStopBits);
    BOOL Open(const QString &strDevice, int nBaud, int nParity, int nStopBits)
    {
        return Open(strDevice.toStdString(), nBaud, nParity, nStopBits);
    }
    BOOL Open(const char *szDevice, int nBaud, int nParity, int nStopBits)
    {
        return Open(std::string(szDevice ? szDevice : ""), nBaud, nParity, nStopBits);
    }
    // The same for a numbered port (1 = the first serial device, see GetDeviceName).
    BOOL Open(int nPort, int nBaud, int nParity, int nStopBits);
    // Always TRUE.
    BOOL Close();
    // The program lets the port go for good (its end): every wait on the line ends at once and
    // returns, nothing more is read or written, IsOpen says false and Open refuses from now on.
    // Needs no link lock (a holder waiting on the line is woken by it); the owner of the link
    // closes the descriptor afterwards.
    void LetGo();
    bool LetGone() const { return m_bLetGo; }
    // The device went away under the open port (the adapter pulled), not closed by the program:
    // the user is told so, apart from his own close. Cleared by the next open.
    bool DeviceGone() const { return m_bDeviceGone; }
    // The system said the device was removed: the port that closes now closes for that.
    void MarkDeviceGone() { m_bDeviceGone = true; }

    // Reads what is already queued, at most dwMax bytes; never waits. 0 on any failure.
    DWORD Read(BYTE *pBuffer, DWORD dwMax) override;
    // While the drive streams, a request that may still go on the line (a stop) reads the
    // stream's bytes around its reply: a copy of every byte Read takes is kept for the stream's
    // reader meanwhile, oldest first (bounded: past kStreamCopyMax the oldest go). Switching
    // it on empties it.
    void KeepStreamCopy(bool on);
    // The stream's own read: what the copy holds, then what is queued, at most dwMax bytes in
    // their order on the line; never waits. What it takes off the queue is kept for Read while
    // the link awaits answers (AwaitingAnswers).
    DWORD ReadStream(BYTE *pBuffer, DWORD dwMax);
    bool HasStreamCopy() const;
    // The other way round: while the link waits for answers to its requests (a stop sent over a
    // stream), what the stream's reader takes off the queue is also kept for the link's Read,
    // in front of what is queued then, so that an answer behind the stream's frames still
    // reaches the link (bounded as the stream's copy). Switching it off empties it.
    void AwaitingAnswers(bool on) override;
    static constexpr std::size_t kStreamCopyMax = 65536;
    // Keeps the line silent for SilenceMicros after the last byte on it, received or sent (a
    // frame boundary for the drive), discards unread input and unsent output, then sends;
    // dwLength when all was sent (waiting at most 5 s for room), else 0. Every request starts
    // with empty queues: unsent output is discarded, and input not yet read is taken off the
    // queue and kept for TakePurged (a late reply in it still says what the drive answered).
    DWORD Write(const BYTE *pBuffer, DWORD dwLength) override;
    // The input the last writes took off the queue, oldest first, and when it was seen; empties
    // the store.
    std::vector<BYTE> TakePurged(std::chrono::steady_clock::time_point *pSeenBy = nullptr) override;
    // Lets nMs pass without reading, noting when input arrives (that sets where the silence
    // before the next Write starts).
    void Idle(DWORD dwMs) override;
    // The silence kept before a write: 3.5 characters of 11 bits, and never less than 1,750 us
    // above 19,200 baud (a drive's receiver times its frames with that floor there).
    static DWORD SilenceMicros(int nBaud);
    // When the line has been silent long enough for the next request: SilenceMicros after the
    // last byte received, or after the last byte of our own last write left, whichever is later.
    std::chrono::steady_clock::time_point QuietFrom() const override;

    // Bytes waiting in the input queue (0 when closed or on failure).
    DWORD GetBytesQueued();
    // When input was last seen arriving (where the silence before the next Write starts).
    std::chrono::steady_clock::time_point LastInputAt() const override { return m_tLastInput; }
    // Waits up to nTimeoutMs for input (or a device condition that the next Read must see).
    // TRUE when a Read is worth making. Needs no link lock (the roll reader waits here).
    BOOL WaitForData(int nTimeoutMs);
    // The same until a point in time, to the microsecond (the silence between frames is
    // shorter than a millisecond's rounding would keep it).
    // wakeFd (when not -1): another descriptor whose readability ends the wait too.
    BOOL WaitForDataUntil(std::chrono::steady_clock::time_point until, int wakeFd = -1) override;
    // Discards unread input and unsent output.
    void Purge();

    // Milliseconds to let pass after sending dwBytes at nBaud before looking for the reply:
    // 11 bit times per byte plus a margin by baud rate.
    static DWORD GetFrameTime(DWORD dwBytes, int nBaud);
    // Device path of port number nPort: 1 is "/dev/ttyS0".
    static std::string GetDeviceName(int nPort);
    // Turns `tio` into the raw 8-bit line Open sets up (no flow control, no echo, reads
    // that never block). False for a baud rate the system does not offer.
    static bool MakeLineSettings(struct termios &tio, int nBaud, int nParity, int nStopBits);
    // A baud rate the port can be set to.
    static bool IsBaudAvailable(int nBaud);

    // The device path last opened (a copy: other threads ask while the port reopens).
    std::string DevicePath() const;

    // How many times the port has been opened: what was sent on an earlier opening is answered
    // on none after it (the queues are emptied at every open).
    unsigned Openings() const override { return m_nOpenings; }
    bool IsOpen() const override { return m_bOpen && !m_bLetGo; }
    int Baud() const override { return m_nBaud; }

    // Read by other threads (the status tick, the frame) while the link's owner reopens.
    std::atomic<BOOL> m_bOpen{FALSE};
    std::atomic<bool> m_bDeviceGone{false};
    int m_nPort = 0;           // number given to Open, 0 when opened by path
    std::atomic<int> m_nBaud{0};
    int m_nDataBits = 8;
    int m_nParity = 0;
    int m_nStopBits = 0;
    DWORD m_dwLastError = kOpenOk;
    int m_nLastErrno = 0;      // the system's reason behind the last failed Open

private:
    // The device vanished (adapter pulled out, pseudo-terminal master gone): the
    // descriptor is released and the port counts as closed from now on.
    void OnDeviceGone();
    void Release();
    // Notes input that arrived since the last look (FIONREAD grew): the time it was seen.
    void NoteInput();
    void WaitForSilence();

    // Atomic: the roll reader waits for input on it without the link lock.
    std::atomic<int> m_fd{-1};
    // Set by LetGo; readable from then on, so that every wait on the line that watches it ends.
    std::atomic<bool> m_bLetGo{false};
    int m_letGoFd = -1;
    // poll on the line (when fd is not -1), `wakeFd` (when not -1) and the let-go: the number of
    // ready descriptors, 0 when `ts` passed, -1 on an error; a let-go counts as ready.
    int PollLine(int fd, short events, int wakeFd, const struct timespec *ts, short *revents = nullptr) const;
    mutable std::mutex m_mxDevice;
    std::string m_strDevice;  // path of the device last opened, under m_mxDevice
    // Input bookkeeping for the silence before a write.
    DWORD m_dwSeenQueued = 0;
    std::chrono::steady_clock::time_point m_tLastInput{};
    // When the last byte of the last write is on the line (the write returns before the
    // adapter has sent it).
    std::chrono::steady_clock::time_point m_tOutputEnd{};
    // A write gave up with part of its frame perhaps still queued: the next one discards it
    // first, so that no torn frame goes out in front of a request.
    bool m_bOutputCut = false;
    // Input taken off the queue by writes, not yet taken by the link code; bounded.
    std::atomic<unsigned> m_nOpenings{0};
    std::vector<BYTE> m_purged;
    // Reads what is queued, as Read does, without keeping a copy.
    DWORD ReadQueued(BYTE *pBuffer, DWORD dwMax);
    mutable std::mutex m_mxStreamCopy;
    bool m_bStreamCopy = false;      // under m_mxStreamCopy
    std::deque<BYTE> m_streamCopy;   // under m_mxStreamCopy
    bool m_bAnswerCopy = false;      // under m_mxStreamCopy
    std::deque<BYTE> m_answerCopy;   // under m_mxStreamCopy
    // Appends to a copy, its oldest bytes going past kStreamCopyMax (under m_mxStreamCopy).
    static void KeepCopy(std::deque<BYTE> &copy, const BYTE *pBytes, DWORD dwCount);
    // Takes at most dwMax of a copy's oldest bytes (takes m_mxStreamCopy).
    DWORD TakeCopy(std::deque<BYTE> &copy, BYTE *pBuffer, DWORD dwMax);
    std::chrono::steady_clock::time_point m_tPurgedSeen{};
};
