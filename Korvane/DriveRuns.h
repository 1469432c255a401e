#pragma once
// Everything the program has running in the drive at the user's command: a motor held to run
// (jog, inertia identification), a frequency sweep, forced digital inputs and outputs. Each
// registers itself here, so that the commands that end them all reach every one: the emergency
// stop, closing the port and closing the program. Closing writes every off first, while the
// port is still open, and waits for the drive's answers; what the drive did not confirm is
// named to the user before the port closes or the program ends.
//
// The registry also keeps the emergency stop the user set, as the one gate every way into the
// drive passes (the link's write path asks it): while the stop is set, a write that starts
// motion or switches something on is refused, and a writing job that was under way when it was
// set ends at its next write. What the user starts after the stop (a parameter write) is his new
// word and goes out. Every write takes its place among the stops where the user pressed it (a
// Press, carried to the link by a PressScope), or else where it is asked of the link: a stop
// pressed since, or the leaving of the page it was pressed on, refuses each try not yet made.
// The gate may be asked from any thread; everything else is for the GUI thread only.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class IDriveRun
{
public:
    enum class End { EmergencyStop, PortClose, ProgramClose };

    virtual ~IDriveRun() = default;
    // How the user knows it ("试运转", "DI/DO强制"), in the current language.
    virtual QString RunName() const = 0;
    // Something of it may still be on in the drive (on, or an off not yet acknowledged).
    virtual bool MayRun() const = 0;
    // Ends it: the off goes out (on the run's worker; never waits here). For a close, with a few
    // tries only (kCloseTries): the close waits for them, and an off not taken stays owed.
    virtual void EndFor(End why) = 0;
    // An off is on its way; its verdict has not come back yet.
    virtual bool EndPending() const = 0;
    // What it runs may move the motor: one the drive did not confirm off asks the user to make
    // sure the motor has stopped (a stream of samples does not).
    virtual bool MovesTheMotor() const { return true; }
};

namespace driveruns {

// The error of a write the gate refused (LastLinkError of the link).
constexpr DWORD kErrEmergencyStop = 0x1011;
// The error of a write the gate refused because the page it was pressed on was left.
constexpr DWORD kErrPageLeft = 0x1012;

// The stop the user set (or found set in the drive), or its release.
void SetEmergencyStop(bool set);
bool EmergencyStopSet();
// How many times the stop has been set so far: a command or a write takes it where the user gave
// it (the GUI thread, at the press), so that its worker, however late it starts, knows the stops
// after it.
unsigned StopGeneration();

// What the writes of the calling thread are for, while the scope lives.
class StartScope  // they start motion or switch something on: refused while the stop is set
{
public:
    StartScope();
    ~StartScope();
    StartScope(const StartScope &) = delete;
    StartScope &operator=(const StartScope &) = delete;

private:
    int m_was;
};
// An off's, a stop's or a register's return to rest, inside one of the others: never refused,
// and the link makes no press of its own for its writes.
class OffScope
{
public:
    OffScope();
    ~OffScope();
    OffScope(const OffScope &) = delete;
    OffScope &operator=(const OffScope &) = delete;

private:
    int m_was;
    unsigned m_wasPressedAt;
    unsigned m_wasPressedAtClose;
    bool m_wasOff;
    const std::atomic<bool> *m_wasLeft;
};
class JobScope  // a writing job's: refused once a stop was set after the job began
{
public:
    JobScope();
    // The job was given when the stop's generation was `givenAt` (StopGeneration() at the
    // press): a stop set after that ends it, also one set before its worker got to run.
    explicit JobScope(unsigned givenAt);
    ~JobScope();
    JobScope(const JobScope &) = delete;
    JobScope &operator=(const JobScope &) = delete;
    // A stop has been set since the job began: it ends.
    bool Ended() const;

private:
    int m_was;
    unsigned m_wasGeneration;
    unsigned m_generation;
};
// Where a user's press stands among the stops and in the life of the page it was made on, taken
// on the GUI thread at the press and carried by the writes it starts to the link, however late
// their worker gets to them.
struct Press
{
    unsigned stopGeneration = 0;
    // Set once the page the press was made on is left; null: no page's.
    std::shared_ptr<const std::atomic<bool>> left;
    // How many closes of the port the user had made by then (PortClosePressed).
    unsigned closeGeneration = 0;
};
// The user closed the port (or the program), at his click: every write pressed before it that
// has not gone out is dropped (PressDropped: the link's kErrPortClosed), whatever the close's own
// offs still send meanwhile.
void PortClosePressed();
// The press of now, on no page.
Press PressNow();
// A page's life as its presses carry it (GUI thread): leaving the page drops every write pressed
// on it that has not gone out; a press after the page's return is a new one.
class PageLife
{
public:
    PageLife();
    Press PressNow() const;
    void Leave();

private:
    std::shared_ptr<std::atomic<bool>> m_left;
};
// The writes of the calling thread, while the scope lives, are the ones of the user's `press`
// (on its page, when it has one): a stop pressed since refuses them
// (set or released again), and so does the page's leaving; the waits of the link for them end.
// An OffScope inside lets its writes through.
class PressScope
{
public:
    explicit PressScope(Press press);
    ~PressScope();
    PressScope(const PressScope &) = delete;
    PressScope &operator=(const PressScope &) = delete;

private:
    unsigned m_was;
    unsigned m_wasClose;
    const std::atomic<bool> *m_wasLeft;
    std::shared_ptr<const std::atomic<bool>> m_left;
};
// A write that comes to the link without a press of its own takes its place among the stops
// where it is asked for (the link makes one for every write but the stop's own and those under
// an OffScope): a stop pressed while it waits, or between its tries, refuses what has not gone.
class AskScope
{
public:
    AskScope();
    ~AskScope();
    AskScope(const AskScope &) = delete;
    AskScope &operator=(const AskScope &) = delete;

private:
    bool m_own = false;
};
// A stop has been pressed since the calling thread's PressScope began (false outside one).
bool PressOvertaken();
// Why the calling thread's press is dropped: kErrEmergencyStop (a stop pressed since),
// kErrPageLeft (its page left), the link's kErrPortClosed (the user closed the port since), or 0
// (it stands; also outside a press).
DWORD PressDropped();
// The write path's question: 0 when a write of the calling thread may go out, else why not.
DWORD WriteRefusal();
// The refusal's text for the user, in the current language.
QString RefusalText();

void Register(IDriveRun *run);
void Unregister(IDriveRun *run);

// Something registered may still be on in the drive.
bool AnyMayRun();
// The emergency stop was pressed (or found set): every run ends as the drive ends it.
void EmergencyStop();
// The tries each write of an off has at a close.
constexpr int kCloseTries = 2;
// How long a close waits at most for the drive's answers to the offs.
constexpr int kCloseWaitMs = 3000;
// Ends every run that may be on and waits, the GUI running meanwhile, until every off has its
// verdict (at most `timeoutMs`); while it waits, a notice names what it waits for. Returns the
// names of what may still be on; *motor (when given) tells whether one of them moves the motor.
QStringList EndAllBeforeClose(IDriveRun::End why, int timeoutMs = kCloseWaitMs, bool *motor = nullptr);
// The key of the close's notice: the close's outcome replaces the waiting text in it.
QString CloseNoticeKey();
// The text that tells the user what may still be on, for a close of the port (or the program);
// `motor`: one of them moves the motor, and the user is asked to make sure it has stopped.
QString UnconfirmedText(const QStringList &names, bool programCloses, bool motor = true);

// What the drive is owed for when the port opens again: a stop or an off that could not reach it.
// Whoever opens the port sends these before anything else, the stops first, and tells the
// owner's entry taken; the owner also settles it himself (taken on his own way, or replaced by the
// user's new word). May be used from any thread.
struct OwedWrite
{
    WORD reg = 0;
    WORD value = 0;
    bool operator==(const OwedWrite &) const = default;
};
// `owner` owes `write` (one entry per owner: a new one replaces his last); a stop goes before
// every off.
void Owe(const void *owner, OwedWrite write, bool stop = false);
void Settle(const void *owner);
bool Owes(const void *owner);
// The owed writes, stops first, each with its owner.
std::vector<std::pair<const void *, OwedWrite>> OwedWrites();
// The drive took `write`: the owner's entry goes, unless he owes something else by now.
void Taken(const void *owner, OwedWrite write);

}  // namespace driveruns
