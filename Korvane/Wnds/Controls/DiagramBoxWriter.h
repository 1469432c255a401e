#pragma once
// What a parameter box sends to the drive, and the sending: the check of a box's text against
// the parameter records of its registers, and a worker that writes a box's value to its
// registers (each with up to six tries) away from the GUI thread and posts the outcome to the
// page. All drive access of the diagram pages goes through CDiagramBoxWriter::WriteOnce.
#include "DriveRuns.h"
#include "SYSPARAM/LinkEnd.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"
#include "platform/WorkQueue.h"

#include <QString>

#include <stop_token>
#include <vector>

class CDBDataParameter;

enum class BoxText {
    Empty,       // nothing to send
    Ok,          // *value holds the number
    NotANumber,  // anything but an optional sign followed by digits
    OutOfRange,  // a number outside [min, max]
};

// A box's text as a whole number within [min, max]. Never overflows, however long the text.
BoxText ParseBoxText(const QString &text, long min, long max, long *value);

// The range a box may send to a register with this record: the record's range within what its
// 16-bit register holds with the record's sign. lo > hi when nothing fits.
void RecordRange(const CDBDataParameter &record, long *lo, long *hi);

// The outcome of one box's write, posted with UM_DIAGRAM_WRITE_DONE.
struct BoxWriteOutcome
{
    int id = 0;
    unsigned generation = 0;
    QString text;              // the box's text this write sent
    unsigned serial = 0;       // the write's own number, as Write gave it
    std::vector<WORD> failed;  // registers whose every try failed, in order
    // How the first of them ended, as the link tells it (refused, not confirmed, not sent and why).
    CLinkEnd end;
    // What ended the write before all of it went (a stop, the page left, the port closed or its
    // device gone, the line held), as the first register it ended tells it; done: nothing did.
    CLinkEnd cut;
    bool Ok() const { return failed.empty(); }
};

class CDiagramBoxWriter
{
public:
    static constexpr int kTries = 6;

    // The page owns the writer; the page's DestroyWindow stops it with its other workers.
    explicit CDiagramBoxWriter(platform::MessageTarget *page);
    ~CDiagramBoxWriter();
    CDiagramBoxWriter(const CDiagramBoxWriter &) = delete;
    CDiagramBoxWriter &operator=(const CDiagramBoxWriter &) = delete;

    // Queues the value for the registers, written in this order; a register that fails all its
    // tries does not stop the ones after it. `text` is what the box showed for it: its outcome
    // carries it back with the write's serial number, which this returns. Called at the user's
    // `press` (the GUI thread): an emergency stop pressed after it, or the page's leaving, drops
    // what has not gone out.
    unsigned Write(int id, unsigned generation, std::vector<WORD> registers, WORD value, const QString &text,
                   const driveruns::Press &press);
    // The page is left: what is queued is dropped, and what is being written ends at its next try
    // (their press being the left page's); each still posts its outcome, refused with
    // driveruns::kErrPageLeft. The writer takes the page's next writes. Returns how many queued
    // writes the leave dropped.
    std::size_t Leave();
    // Ends the worker after the register it is writing; what is queued is dropped. Joins.
    void Stop();
    // True while nothing is queued or being written.
    bool IsIdle() const;
    // The serial number of the last write given (0: none yet).
    unsigned LastSerial() const { return m_nSerial; }

    // One write transaction (the link taken for it alone): how it ended.
    static CLinkEnd WriteOnce(WORD reg, WORD value);

private:
    struct Job
    {
        int id = 0;
        unsigned generation = 0;
        std::vector<WORD> registers;
        WORD value = 0;
        QString text;
        unsigned serial = 0;
        driveruns::Press press;  // where the user pressed it
    };
    void Run(Job &job, std::stop_token stop);

    platform::WindowRef m_page;
    unsigned m_nSerial = 0;  // GUI thread
    platform::WorkQueue<Job> m_jobs;
};
