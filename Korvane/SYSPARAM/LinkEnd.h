#pragma once
// How one write or read of the user's ended, as the link tells it, and the one table of texts
// every page and every run of writes tells those ends in: the same end reads the same on every
// page. The cause is the port's when the port closed, the device's when it went away, the drive's
// only when it answered or stayed silent on an open port.
//
// The verdict is taken on the thread that made the transaction, right after it and inside the
// press it carried (driveruns::PressScope): the link keeps what it needs per thread.
#include "platform/WinTypes.h"

#include <QString>

class CLinkEnd
{
public:
    enum class Kind {
        Done,        // the drive acknowledged the write, or answered the read
        Refused,     // the drive answered with a refusal: code() is its code
        Unanswered,  // a request went on the line and its answer never came: the drive may hold a write
        NotSent,     // nothing of it went on the line
    };
    enum class Cause {
        Drive,          // the drive refused, or stayed silent on an open port
        EmergencyStop,  // a stop pressed after the user's press
        PageLeft,       // the page it was pressed on was left
        PortClosed,     // the user closed the port (or pressed its close)
        DeviceGone,     // the port's device went away
        Streaming,      // the oscilloscope's roll holds the line
        LinkBusy,       // the link was not had in the time the caller allows
        PortFault,      // the open port did not take the request
    };

    CLinkEnd() = default;
    CLinkEnd(Kind kind, Cause cause, DWORD code = 0) : m_kind(kind), m_cause(cause), m_code(code) {}

    // The calling thread's last write (WriteReg, WriteReg32) that returned `ok`.
    static CLinkEnd OfWrite(bool ok);
    // The calling thread's last read (ReadReg, ReadReg32, ReadBlock, ReadParam) that returned `ok`.
    // `earlierSent`: requests of the same read (a run of them) had gone on the line before: a cut
    // now cuts it short, it does not leave it unsent.
    static CLinkEnd OfRead(bool ok, bool earlierSent = false);
    // Nothing of a write went for `error`: the link's refusal (LastLinkError), a press dropped
    // (driveruns::PressDropped), or the port closed. Done for 0.
    static CLinkEnd NotSentFor(DWORD error);

    // This end of a request of a read (or of a write that is part of one, as a record's select)
    // of which requests had gone out before (`earlierSent`): a stop, the leaving or the port's
    // close that kept this one from going cut the read short.
    CLinkEnd CutShort(bool earlierSent) const;

    // The end of a write whose try ended so and whose next try (of the caller's own) ended `next`:
    // a try that went out unanswered may be in the drive, whatever ended the later ones, and the
    // port's close that kept them from going is its cause.
    CLinkEnd Then(const CLinkEnd &next) const;

    Kind kind() const { return m_kind; }
    Cause cause() const { return m_cause; }
    DWORD code() const { return m_code; }
    bool Ok() const { return m_kind == Kind::Done; }
    // The drive may hold the write.
    bool MayBeInDrive() const { return m_kind == Kind::Done || m_kind == Kind::Unanswered; }
    // Nothing more of a run goes after it: nothing of it could go, or the port closed under it.
    bool EndsRun() const;
    // A stop, the page's leaving, the port's close or its device's going ended it: no try after it
    // can go (a busy link or a held line is no such cut).
    bool Cut() const
    {
        return m_kind != Kind::Done && (m_cause == Cause::EmergencyStop || m_cause == Cause::PageLeft ||
                                        m_cause == Cause::PortClosed || m_cause == Cause::DeviceGone);
    }
    // The link has told the user of it already: a user's write the oscilloscope's roll held back
    // (its notice). A page that would tell only this end in a box of its own says nothing more.
    bool ToldByLink() const { return m_kind == Kind::NotSent && m_cause == Cause::Streaming; }
    bool operator==(const CLinkEnd &) const = default;

    // A write's end in one sentence (a box, a notice, a tip); a refusal with its code.
    QString WriteText() const;
    // A read's end in one sentence.
    QString ReadText() const;
    // A row's line in the result of a run of writes (code, name), without its line end: a refusal
    // and a row not confirmed. Empty for a row done, and for one not sent: the run's end says it
    // (RunCutText).
    QString RowText(const QString &code, const QString &name) const;
    // What cut a run: "串口已关闭", "急停已按下", ...
    QString CauseText() const;

private:
    Kind m_kind = Kind::Done;
    Cause m_cause = Cause::Drive;
    DWORD m_code = 0;
};

namespace linkend {

// The end of a run of writes that `cut` ended (EndsRun) before its last row: how many rows the
// drive took, how many went unanswered, how many were not written, and the first of those (its
// code or name; empty when none is left).
QString RunCutText(const CLinkEnd &cut, int written, int unanswered, int notWritten, const QString &firstNotWritten);
// The closing line of a run of writes that went to its end: `count` rows, `failures` refused or
// never sent, `unanswered` not confirmed.
QString RunSummaryText(int count, int failures, int unanswered);

}  // namespace linkend
