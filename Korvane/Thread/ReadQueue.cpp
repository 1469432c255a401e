#include "Thread/ReadQueue.h"

#include "SYSPARAM/ReadOrder.h"

#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "platform/UiServices.h"

#include <cstdint>
#include <optional>

#define READQUEUE_LOG KLOG("Thread\\ReadQueue")

namespace {
CReadQueue *g_pReadQueue = nullptr;
}

CReadQueue *GetReadQueue()
{
    return g_pReadQueue;
}

void SetReadQueue(CReadQueue *queue)
{
    g_pReadQueue = queue;
}

CReadQueue::CReadQueue(CSysParam &sysParam)
    : m_sysParam(sysParam),
      m_requests(nullptr, "read queue", [this](Queued &request, std::stop_token stop) { Read(request, stop); })
{
    // No thread while nothing is to be read: the next request starts one.
    m_requests.SetEndWhenIdle(true);
}

CReadQueue::~CReadQueue()
{
    Shutdown();
}

namespace {

// A request that asks again what one still waiting asks (same requester, flag and
// parameters) takes that one's place instead of queueing behind it.
bool SameQuestion(const CReadRequest &a, const CReadRequest &b)
{
    if (!(a.m_hPageWnd == b.m_hPageWnd) || a.m_nFlag != b.m_nFlag ||
        a.m_arrParam.size() != b.m_arrParam.size())
        return false;
    for (qsizetype i = 0; i < a.m_arrParam.size(); ++i) {
        if (a.m_arrParam[i].dwAddress != b.m_arrParam[i].dwAddress ||
            a.m_arrParam[i].dwWidth != b.m_arrParam[i].dwWidth)
            return false;
    }
    return true;
}

template <class Container>
bool ReplaceWaiting(Container &waiting, std::shared_ptr<CReadRequest> &request)
{
    for (auto &queued : waiting) {
        if (SameQuestion(*queued, *request)) {
            request->m_hMainWnd = queued->m_hMainWnd;
            queued = std::move(request);
            return true;
        }
    }
    return false;
}

}

void CReadQueue::AppendReadRequest(const CReadRequest &request)
{
    auto copy = std::make_shared<CReadRequest>(request);
    // The worker writes its results into its own list: one shared with the page's would be
    // copied apart on two threads at once.
    copy->m_arrParam.detach();
    const platform::WindowRef mainWnd(static_cast<QObject *>(platform::MainWindow()));
    if (!mainWnd.IsAlive()) {
        if (!ReplaceWaiting(m_arrPendingRequests, copy))
            m_arrPendingRequests.push_back(std::move(copy));
        return;
    }
    READQUEUE_LOG << "向读取队列中追加数据";
    const auto append = [&](std::deque<Queued> &queue) {
        for (auto &pending : m_arrPendingRequests) {
            pending->m_hMainWnd = mainWnd;
            if (!ReplaceWaiting(queue, pending))
                queue.push_back(std::move(pending));
        }
        copy->m_hMainWnd = mainWnd;
        if (!ReplaceWaiting(queue, copy))
            queue.push_back(std::move(copy));
    };
    // After the exit's stop the request stays queued, read by no one, and goes at Shutdown.
    if (!m_requests.Post(append))
        m_requests.EditQueued(append);
    m_arrPendingRequests.clear();
    READQUEUE_LOG << "追加读取数据结束";
}

void CReadQueue::SetStop()
{
    m_requests.RequestStop();
}

void CReadQueue::Shutdown()
{
    m_requests.Stop();
    m_requests.Clear();
    m_arrPendingRequests.clear();
}

bool CReadQueue::IsWorkerRunning() const
{
    return m_requests.IsWorkerRunning();
}

std::size_t CReadQueue::QueuedCount() const
{
    return m_requests.QueuedCount();
}

std::size_t CReadQueue::PendingCount() const
{
    return m_arrPendingRequests.size();
}

void CReadQueue::Read(Queued &request, std::stop_token stop)
{
    READQUEUE_LOG << "开始读取";
    std::atomic<bool> stopped{stop.stop_requested()};
    std::stop_callback onStop(stop, [&stopped] { stopped = true; });
    ReadParameters(m_sysParam, *request, &stopped);
    const LPARAM lParam = reinterpret_cast<LPARAM>(request.get());
    if (request->m_hMainWnd.IsAlive())
        platform::PostMessage(request->m_hMainWnd, UM_READ_DONE, 0, lParam, request);
    if (request->m_hPageWnd.IsAlive())
        platform::PostMessage(request->m_hPageWnd, UM_READ_DONE, 1, lParam, request);
}

void CReadQueue::ReadParameters(CSysParam &sys, CReadRequest &request,
                                const std::atomic<bool> *pStop)
{
    const qsizetype count = request.m_arrParam.size();
    request.m_arrReadOk.assign(std::size_t(count), false);
    request.m_bDriveAbsent = false;
    // Taken before anything goes out: values read across a change of link are of the old one.
    request.m_nLinkLife = sys.DriveValues().Life();
    // Periodic work: the request waits behind every command and stop, and lets one that comes
    // while it reads go first, between two reads.
    std::optional<CSysParam::LinkHold> hold(std::in_place, sys, CSysParam::LinkWait::Periodic);
    // In the read order (SYSPARAM/ReadOrder.h: a read of the other width after one that went
    // unanswered).
    CReadOrder order(request.m_arrParam);
    bool first = true;
    const auto readOne = [&](CDBDataParameter &p, int *value) {
        if (p.dwWidth == 16)
            return sys.m_ModbusRTU.ReadRegister(WORD(p.dwAddress), &sys.m_SeriesPort, sys.m_byStation, value);
        if (p.dwWidth == 32)
            return sys.m_ModbusRTU.ReadRegister32(WORD(p.dwAddress), &sys.m_SeriesPort, sys.m_byStation, value,
                                                  sys.m_bLowWordFirst);
        return FALSE;
    };
    for (qsizetype i; (i = order.Next()) >= 0;) {
        if (pStop && pStop->load())
            return;  // the rest stay failed
        if (!first)
            hold->LetWaitersIn();
        first = false;
        CDBDataParameter &p = request.m_arrParam[i];
        int value = 0;
        BOOL ok = readOne(p, &value);
        if (!ok && sys.m_ModbusRTU.m_dwLastError == CSysParam::kErrDriveStreaming) {
            // The program's own hold (a roll) refused it: no verdict on the link. A hold that
            // ends is waited out with the link let go (the roll's stop needs it); a roll that
            // streams on leaves the rest unread, for the requester's next request.
            hold.reset();
            if (!sys.AwaitHoldPassed(pStop))
                return;
            hold.emplace(sys, CSysParam::LinkWait::Periodic);
            ok = readOne(p, &value);
        }
        if (ok) {
            p.iCurValue = CSysParam::ParamValue(p, value);
            request.m_arrReadOk[std::size_t(i)] = true;
        } else if (sys.m_ModbusRTU.LastVerdict() == CModbusRTU::Verdict::DriveGone) {
            // The drive is not there: every further read would only wait out its time-out.
            request.m_bDriveAbsent = true;
            return;
        }
        order.Took(ok != FALSE, sys.m_ModbusRTU.LastVerdict());
    }
}
