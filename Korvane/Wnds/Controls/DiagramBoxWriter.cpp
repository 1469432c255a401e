#include "DiagramBoxWriter.h"

#include "DriveRuns.h"
#include "SYSPARAM/SysParam.h"
#include "TX/ModbusRTU.h"
#include "database/DBDataParameter.h"

#include <algorithm>
#include <memory>

BoxText ParseBoxText(const QString &text, long min, long max, long *value)
{
    if (text.isEmpty())
        return BoxText::Empty;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= text.size())
        return BoxText::NotANumber;
    // Past this the number is out of every range; digits are still checked.
    constexpr long long kCap = 1'000'000'000'000LL;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return BoxText::NotANumber;
        if (magnitude < kCap)
            magnitude = magnitude * 10 + (c - u'0');
    }
    const long long v = negative ? -magnitude : magnitude;
    if (v < min || v > max)
        return BoxText::OutOfRange;
    *value = static_cast<long>(v);
    return BoxText::Ok;
}

void RecordRange(const CDBDataParameter &record, long *lo, long *hi)
{
    const long regLo = record.bSign ? -32768 : 0;
    const long regHi = record.bSign ? 32767 : 65535;
    *lo = std::max<long>(record.iMin, regLo);
    *hi = std::min<long>(record.iMax, regHi);
}

CDiagramBoxWriter::CDiagramBoxWriter(platform::MessageTarget *page)
    : m_page(page), m_jobs(page, "diagram box writer", [this](Job &job, std::stop_token stop) { Run(job, stop); })
{
}

CDiagramBoxWriter::~CDiagramBoxWriter()
{
    Stop();
}

unsigned CDiagramBoxWriter::Write(int id, unsigned generation, std::vector<WORD> registers, WORD value,
                                  const QString &text, const driveruns::Press &press)
{
    const unsigned serial = ++m_nSerial;
    m_jobs.Post([&](std::deque<Job> &jobs) {
        jobs.push_back({id, generation, std::move(registers), value, text, serial, press});
    });
    return serial;
}

std::size_t CDiagramBoxWriter::Leave()
{
    // What is queued stays: each job carries the left page's press, so the link refuses its tries
    // without sending anything, and its outcome comes back in order like any other, for its box
    // to show again what the drive has.
    return m_jobs.QueuedCount();
}

void CDiagramBoxWriter::Stop()
{
    m_jobs.Clear();
    m_jobs.Stop();
}

bool CDiagramBoxWriter::IsIdle() const
{
    return m_jobs.IsIdle();
}

CLinkEnd CDiagramBoxWriter::WriteOnce(WORD reg, WORD value)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return CLinkEnd(CLinkEnd::Kind::NotSent, CLinkEnd::Cause::PortClosed);
    return CLinkEnd::OfWrite(sys->WriteReg(reg, value, CSysParam::LinkWait::Block, 1) != FALSE);
}

void CDiagramBoxWriter::Run(Job &job, std::stop_token stop)
{
    auto outcome = std::make_shared<BoxWriteOutcome>();
    outcome->id = job.id;
    outcome->generation = job.generation;
    outcome->text = job.text;
    outcome->serial = job.serial;
    const driveruns::PressScope pressed(job.press);
    for (WORD reg : job.registers) {
        CLinkEnd end;
        // A try nothing of which went: the stream's hold (the user has been told so: another try
        // would send the value after all once the stream ends), an emergency stop pressed since
        // the box was entered, the page's leaving or the port closed refuses every try after it.
        CLinkEnd refused;
        for (int t = 0; t < kTries && refused.Ok() && !stop.stop_requested(); ++t) {
            const CLinkEnd tried = WriteOnce(reg, job.value);
            end = t == 0 ? tried : end.Then(tried);
            if (tried.Ok())
                break;
            if (tried.kind() == CLinkEnd::Kind::NotSent)
                refused = tried;
        }
        if (stop.stop_requested())
            return;
        if (!end.Ok()) {
            if (outcome->failed.empty())
                outcome->end = end;
            outcome->failed.push_back(reg);
        }
        if (outcome->cut.Ok())
            outcome->cut = end.EndsRun() ? end : refused;
    }
    if (!stop.stop_requested())
        platform::PostMessage(m_page, UM_DIAGRAM_WRITE_DONE, static_cast<WPARAM>(job.id), 0, outcome);
}
