// Parameters read per second by the read worker against the simulated drive (answering and
// silent), the time the link lock is held for one request, and how soon a stop reaches the drive
// while the worker reads. Each figure is also a ratio to its floor: the wire (each read's
// request and reply on the line with the silence before the request) and the pause the link
// mandates per read, or for the stop one transaction of the drive at its latest.
#include "support/QtBenchmarkMain.h"
#include "SYSPARAM/SysParam.h"
#include "Thread/ReadQueue.h"
#include "platform/UiServices.h"
#include "SimDrive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <thread>
#include <benchmark/benchmark.h>

namespace {

class Receiver : public QWidget, public platform::MessageTarget {
public:
    Receiver() : MessageTarget(this) {}
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == UM_READ_DONE)
            ++done;
        return MessageTarget::WindowProc(msg, w, l);
    }
    int done = 0;
};

#include "TX/SeriesPort.h"

// Seconds the line needs for the reads of `request`: each request (8 bytes) and its reply (two
// or four data bytes in a frame of five), 11 bits a byte, and the silence before each request.
double WireSeconds(const CReadRequest &request, int baud)
{
    double s = 0;
    for (const CDBDataParameter &p : request.m_arrParam)
        s += (8.0 + 5 + (p.dwWidth == 32 ? 4 : 2)) * 11 / baud + CSeriesPort::SilenceMicros(baud) / 1e6;
    return s;
}

// The link mandates a pause per read (the request's frame-time sleep and its reply's line time):
// what a read costs at least, far above the wire.
double PauseSeconds(const CReadRequest &request, int baud)
{
    double s = 0;
    for (const CDBDataParameter &p : request.m_arrParam)
        s += (CSeriesPort::GetFrameTime(8, baud) + (p.dwWidth == 32 ? 9 : 7) * 11000.0 / baud) / 1000.0;
    return s;
}

// The time of one request over the wire of its reads and over the mandated pause (a silent
// drive's reads have no wire of their own: over the wire they would have had).
void Over(benchmark::State &state, double seconds, const CReadRequest &request, int baud)
{
    state.counters["x_wire"] = seconds / WireSeconds(request, baud);
    state.counters["x_mandated_pause"] = seconds / PauseSeconds(request, baud);
}

CReadRequest MakeRequest(int params)
{
    CReadRequest r;
    for (int i = 0; i < params; ++i) {
        CDBDataParameter p;
        p.dwAddress = 0x0600 + i;
        p.dwWidth = (i % 4 == 3) ? 32 : 16;
        r.m_arrParam.append(p);
    }
    return r;
}

struct Link {
    explicit Link(int baud, bool silent)
    {
        sim.Start();
        sim.SetBaud(baud);
        for (WORD addr = 0x0600; addr < 0x0620; ++addr)
            sim.SetRegister(addr, addr);
        if (silent) {
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::Silence;
            f.persistent = true;
            sim.InjectFault(f);
        }
        sys.m_strDevicePath = QString::fromStdString(sim.SlavePath());
        sys.m_nComBaud = baud;
        sys.OpenPortFromSettings();
    }
    SimDrive sim;
    // The default parameter database of the program tree, as the program runs.
    CSysParam sys;
};

void WorkerThroughput(benchmark::State &state, bool silent)
{
    const int baud = int(state.range(0));
    const int params = int(state.range(1));
    Link link(baud, silent);
    Receiver main;
    platform::SetMainWindow(&main);
    CReadQueue queue(link.sys);
    const CReadRequest request = MakeRequest(params);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int target = main.done + 1;
        queue.AppendReadRequest(request);
        while (main.done < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    queue.Shutdown();
    platform::SetMainWindow(nullptr);
    state.SetItemsProcessed(state.iterations() * params);
    state.counters["baud"] = baud;
    Over(state, seconds / double(state.iterations()), request, baud);
}

void BM_WorkerReads(benchmark::State &state)
{
    WorkerThroughput(state, false);
}

void BM_WorkerReadsSilentDrive(benchmark::State &state)
{
    WorkerThroughput(state, true);
}

// CReadQueue::ReadParameters holds the link lock from its start to its end.
void BM_LinkLockHeldPerRequest(benchmark::State &state)
{
    const int baud = int(state.range(0));
    const int params = int(state.range(1));
    Link link(baud, false);
    CReadRequest request = MakeRequest(params);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        CReadQueue::ReadParameters(link.sys, request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["params"] = params;
    Over(state, seconds / double(state.iterations()), request, baud);
}

// A read of all parameters with two registers that never answer (a relay drops those reads),
// against the same read with every register answering, one after the other in each iteration:
// "ratio" is the time of the first over the second.
void BM_ReadAllWithTwoSilentRegisters(benchmark::State &state)
{
    const int baud = int(state.range(0));
    constexpr int kParams = 160;
    Link link(baud, false);
    // The last parameter is a 32-bit one: its second register too.
    for (WORD addr = 0x0600; addr <= 0x0600 + kParams; ++addr)
        link.sim.SetRegister(addr, addr);
    CReadRequest request = MakeRequest(kParams);
    const auto timed = [&] {
        const auto start = std::chrono::steady_clock::now();
        CReadQueue::ReadParameters(link.sys, request);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double healthy = 0, silent = 0;
    int failed = 0;
    for (auto _ : state) {
        link.sim.ClearFaults();
        healthy += timed();
        for (const int i : {kParams / 3, 2 * kParams / 3}) {
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::Silence;
            f.persistent = true;
            f.address = int(request.m_arrParam[i].dwAddress);
            link.sim.InjectFault(f);
        }
        silent += timed();
        for (bool ok : request.m_arrReadOk)
            failed += ok ? 0 : 1;
    }
    link.sim.ClearFaults();
    state.counters["healthy_s"] = healthy / double(state.iterations());
    state.counters["silent_s"] = silent / double(state.iterations());
    state.counters["ratio"] = healthy > 0 ? silent / healthy : 0;
    // Two a run are the silent registers; any more is a register the silence cost.
    state.counters["failed_per_run"] = double(failed) / double(state.iterations());
}

// A stop written while the read worker reads a full request (80 parameters, as a data monitor with
// every row ticked) from a drive that answers 20 to 40 ms late: the time from the call to the
// stop's arrival at the drive. The worker lets a waiting stop in between two reads, so this is
// about one late transaction, not the rest of the request.
void BM_StopBehindReads(benchmark::State &state)
{
    const int baud = int(state.range(0));
    Link link(baud, false);
    for (WORD addr = 0x0600; addr < 0x0600 + 80; ++addr)
        link.sim.SetRegister(addr, addr);
    link.sim.SetRegister(0x0806, 0);
    SimDrive::LateAnswers late;
    late.minMs = 20;
    late.maxMs = 40;
    link.sim.SetLateAnswers(late);
    Receiver main;
    platform::SetMainWindow(&main);
    CReadQueue queue(link.sys);
    const CReadRequest request = MakeRequest(80);
    double worstMs = 0, totalMs = 0;
    // The floor: one transaction in flight when the stop comes, the drive at its latest (a
    // register read's request and reply, its lateness, and the silences before the request
    // and the stop).
    const double silenceMs = CSeriesPort::SilenceMicros(baud) / 1e3;
    const double oneTransactionMs = (8.0 + 9) * 11 * 1000 / baud + late.maxMs + 2 * silenceMs;
    for (auto _ : state) {
        queue.AppendReadRequest(request);
        // Well into the request.
        const std::size_t before = link.sim.Requests().size();
        while (link.sim.Requests().size() < before + 10)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto start = std::chrono::steady_clock::now();
        std::thread stop([&] { link.sys.WriteReg(0x0806, 1, CSysParam::LinkWait::Stop); });
        stop.join();
        std::chrono::steady_clock::time_point arrived{};
        for (const SimDrive::Request &r : link.sim.Requests())
            if (r.at >= start && r.bytes.size() == 8 && r.bytes[1] == 0x26 && r.bytes[2] == 0x08 && r.bytes[3] == 0x06)
                arrived = r.at;
        const double ms = std::chrono::duration<double, std::milli>(arrived - start).count();
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
        link.sys.WriteReg(0x0806, 0, CSysParam::LinkWait::Block);
        const int target = main.done + 1;
        while (main.done < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    queue.Shutdown();
    platform::SetMainWindow(nullptr);
    state.counters["mean_x_one_transaction"] = totalMs / double(state.iterations()) / oneTransactionMs;
    state.counters["worst_x_one_transaction"] = worstMs / oneTransactionMs;
}

}

BENCHMARK(BM_ReadAllWithTwoSilentRegisters)->Arg(57600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StopBehindReads)->Arg(57600)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerReads)->ArgsProduct({{57600, 115200}, {20}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerReadsSilentDrive)->ArgsProduct({{57600, 115200}, {5}})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkLockHeldPerRequest)->ArgsProduct({{57600, 115200}, {1, 20}})->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
