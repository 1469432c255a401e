#include "DriveRuns.h"

#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace driveruns {

namespace {

// The stop as the user set it, and how many times it has been set: a job that began before
// the last setting ends, one that began after it goes on.
std::atomic<bool> g_stopSet{false};
std::atomic<unsigned> g_stopGeneration{0};
// How many times the user closed the port (or the program): a write pressed before his close
// that has not gone out by then never goes.
std::atomic<unsigned> g_closeGeneration{0};

enum Purpose : int { kPlain = 0, kStart = 1, kJob = 2 };
thread_local int t_purpose = kPlain;
thread_local unsigned t_jobGeneration = 0;
// The stop's generation a user's write was pressed at, plus one; 0: none.
thread_local unsigned t_pressedAt = 0;
// The close's generation that write was pressed at, plus one; 0: none.
thread_local unsigned t_pressedAtClose = 0;
// Set once the page that write was pressed on is left; null: no page's.
thread_local const std::atomic<bool> *t_pageLeft = nullptr;
// Inside an OffScope: the writes are an off's or a stop's, and no press is made for them.
thread_local bool t_off = false;

std::vector<IDriveRun *> &Runs()
{
    static std::vector<IDriveRun *> runs;
    return runs;
}

// A copy: a run may go (or come) while others are told.
std::vector<IDriveRun *> Snapshot()
{
    return Runs();
}

bool Registered(IDriveRun *run)
{
    const auto &r = Runs();
    return std::find(r.begin(), r.end(), run) != r.end();
}

struct Owed
{
    const void *owner;
    OwedWrite write;
    bool stop;
};
std::mutex g_owedLock;
std::vector<Owed> &OwedList()
{
    static std::vector<Owed> owed;
    return owed;
}

}  // namespace

void SetEmergencyStop(bool set)
{
    // Every press is a new setting: it ends the jobs begun since the last one, also while the
    // gate is still shut from it.
    if (set)
        ++g_stopGeneration;
    g_stopSet = set;
}

bool EmergencyStopSet()
{
    return g_stopSet.load();
}

unsigned StopGeneration()
{
    return g_stopGeneration.load();
}

StartScope::StartScope() : m_was(std::exchange(t_purpose, kStart)) {}

StartScope::~StartScope()
{
    t_purpose = m_was;
}

OffScope::OffScope()
    : m_was(std::exchange(t_purpose, kPlain)), m_wasPressedAt(std::exchange(t_pressedAt, 0u)),
      m_wasPressedAtClose(std::exchange(t_pressedAtClose, 0u)), m_wasOff(std::exchange(t_off, true)),
      m_wasLeft(std::exchange(t_pageLeft, nullptr))
{
}

OffScope::~OffScope()
{
    t_purpose = m_was;
    t_pressedAt = m_wasPressedAt;
    t_pressedAtClose = m_wasPressedAtClose;
    t_off = m_wasOff;
    t_pageLeft = m_wasLeft;
}

void PortClosePressed()
{
    ++g_closeGeneration;
}

Press PressNow()
{
    return {g_stopGeneration.load(), nullptr, g_closeGeneration.load()};
}

PageLife::PageLife() : m_left(std::make_shared<std::atomic<bool>>(false)) {}

Press PageLife::PressNow() const
{
    return {g_stopGeneration.load(), m_left, g_closeGeneration.load()};
}

void PageLife::Leave()
{
    // The presses made so far keep the flag set; the page's next showing starts a new life.
    m_left->store(true);
    m_left = std::make_shared<std::atomic<bool>>(false);
}

PressScope::PressScope(Press press)
    : m_was(std::exchange(t_pressedAt, press.stopGeneration + 1)),
      m_wasClose(std::exchange(t_pressedAtClose, press.closeGeneration + 1)),
      m_wasLeft(std::exchange(t_pageLeft, press.left.get())),
      m_left(std::move(press.left))
{
}

PressScope::~PressScope()
{
    t_pressedAt = m_was;
    t_pressedAtClose = m_wasClose;
    t_pageLeft = m_wasLeft;
}

AskScope::AskScope()
{
    if (t_off || t_pressedAt != 0)
        return;
    t_pressedAt = g_stopGeneration.load() + 1;
    t_pressedAtClose = g_closeGeneration.load() + 1;
    m_own = true;
}

AskScope::~AskScope()
{
    if (m_own) {
        t_pressedAt = 0;
        t_pressedAtClose = 0;
    }
}

bool PressOvertaken()
{
    return t_pressedAt != 0 && g_stopGeneration.load() + 1 != t_pressedAt;
}

DWORD PressDropped()
{
    if (PressOvertaken())
        return kErrEmergencyStop;
    if (t_pageLeft && t_pageLeft->load())
        return kErrPageLeft;
    // The user closed the port after he pressed it: what had not gone out by his click never goes,
    // though the close's own offs still have the line.
    if (t_pressedAtClose != 0 && g_closeGeneration.load() + 1 != t_pressedAtClose)
        return CSysParam::kErrPortClosed;
    return 0;
}

JobScope::JobScope() : JobScope(g_stopGeneration.load()) {}

JobScope::JobScope(unsigned givenAt)
    : m_was(std::exchange(t_purpose, kJob)), m_wasGeneration(t_jobGeneration), m_generation(givenAt + 1)
{
    // A job begun while the stop is set is the user's new word: only a later setting ends it,
    // as it ends one begun before the stop was set.
    t_jobGeneration = m_generation;
}

JobScope::~JobScope()
{
    t_purpose = m_was;
    t_jobGeneration = m_wasGeneration;
}

bool JobScope::Ended() const
{
    return g_stopGeneration.load() >= m_generation && g_stopSet.load();
}

DWORD WriteRefusal()
{
    if (const DWORD dropped = PressDropped())
        return dropped;
    switch (t_purpose) {
    case kStart: return g_stopSet.load() ? kErrEmergencyStop : 0;
    case kJob: return g_stopSet.load() && g_stopGeneration.load() >= t_jobGeneration ? kErrEmergencyStop : 0;
    default: return 0;
    }
}

QString RefusalText()
{
    return TrText(QStringLiteral("急停已按下：运行和使能命令不会发送到驱动器，请先解除急停。"));
}

void Register(IDriveRun *run)
{
    if (run && !Registered(run))
        Runs().push_back(run);
}

void Unregister(IDriveRun *run)
{
    std::erase(Runs(), run);
}

bool AnyMayRun()
{
    for (IDriveRun *run : Snapshot())
        if (Registered(run) && run->MayRun())
            return true;
    return false;
}

void EmergencyStop()
{
    for (IDriveRun *run : Snapshot())
        if (Registered(run))
            run->EndFor(IDriveRun::End::EmergencyStop);
}

QStringList EndAllBeforeClose(IDriveRun::End why, int timeoutMs, bool *motor)
{
    if (motor)
        *motor = false;
    std::vector<IDriveRun *> ending;
    for (IDriveRun *run : Snapshot()) {
        if (Registered(run) && run->MayRun()) {
            run->EndFor(why);
            ending.push_back(run);
        }
    }
    // The verdicts come back as messages to the runs' pages: they are taken here, the user's
    // clicks are not (the close is under way). The user sees what the close waits for.
    QElapsedTimer clock;
    clock.start();
    const auto pending = [&] {
        return std::any_of(ending.begin(), ending.end(), [](IDriveRun *r) { return Registered(r) && r->EndPending(); });
    };
    if (pending()) {
        // What the close waits for is its own word, said also once the program speaks no more.
        const platform::ClosingWordScope closeSays;
        QStringList waiting;
        for (IDriveRun *run : ending)
            if (Registered(run) && run->EndPending() && !waiting.contains(run->RunName()))
                waiting << run->RunName();
        platform::Ui().Notice(TrText(QStringLiteral("正在等待驱动器确认以下功能的停止命令（最多%1秒）：\n%2"))
                                  .arg(QString::number((timeoutMs + 999) / 1000), waiting.join(QLatin1Char('\n'))),
                              TrText(QStringLiteral("提示")), nullptr, CloseNoticeKey());
    }
    while (pending() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(1);
    }
    QStringList names;
    for (IDriveRun *run : ending) {
        if (!Registered(run) || !run->MayRun())
            continue;
        if (!names.contains(run->RunName()))
            names << run->RunName();
        if (motor && run->MovesTheMotor())
            *motor = true;
    }
    if (!names.isEmpty())
        KLOG("DriveRuns") << "not confirmed off before the close: " << names.join(QStringLiteral(", ")).toStdString();
    return names;
}

void Owe(const void *owner, OwedWrite write, bool stop)
{
    std::lock_guard lock(g_owedLock);
    std::erase_if(OwedList(), [owner](const Owed &o) { return o.owner == owner; });
    OwedList().push_back({owner, write, stop});
}

void Settle(const void *owner)
{
    std::lock_guard lock(g_owedLock);
    std::erase_if(OwedList(), [owner](const Owed &o) { return o.owner == owner; });
}

bool Owes(const void *owner)
{
    std::lock_guard lock(g_owedLock);
    return std::any_of(OwedList().begin(), OwedList().end(), [owner](const Owed &o) { return o.owner == owner; });
}

std::vector<std::pair<const void *, OwedWrite>> OwedWrites()
{
    std::lock_guard lock(g_owedLock);
    std::vector<std::pair<const void *, OwedWrite>> writes;
    for (bool stops : {true, false})
        for (const Owed &o : OwedList())
            if (o.stop == stops)
                writes.emplace_back(o.owner, o.write);
    return writes;
}

void Taken(const void *owner, OwedWrite write)
{
    std::lock_guard lock(g_owedLock);
    std::erase_if(OwedList(), [&](const Owed &o) { return o.owner == owner && o.write == write; });
}

QString CloseNoticeKey()
{
    return QStringLiteral("close");
}

QString UnconfirmedText(const QStringList &names, bool programCloses, bool motor)
{
    const QString list = names.join(QLatin1Char('\n'));
    if (!motor)
        return programCloses ? TrText(QStringLiteral("驱动器没有确认以下功能的停止命令，它们可能仍在运行：\n%1\n程序将退出。")).arg(list)
                             : TrText(QStringLiteral("驱动器没有确认以下功能的停止命令，它们可能仍在运行：\n%1\n端口将关闭。")).arg(list);
    return programCloses
               ? TrText(QStringLiteral("驱动器没有确认以下功能的停止命令，它们可能仍在运行：\n%1\n程序将退出，请确认电机已停止！")).arg(list)
               : TrText(QStringLiteral("驱动器没有确认以下功能的停止命令，它们可能仍在运行：\n%1\n端口将关闭，再次打开时会重发停止命令。请确认电机已停止！"))
                     .arg(list);
}

}  // namespace driveruns
