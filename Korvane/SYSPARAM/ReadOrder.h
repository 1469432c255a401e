#pragma once
// The order in which a run of reads takes a list of parameters, and the one place that says the
// rule of the other width, which the codec and the runs of reads follow.
//
// In list order, but for one thing: a read the drive left unanswered may still be answered,
// later than any reply window, and a read reply names nothing, so the next read of the same
// width could not tell that answer from its own and would have to wait the late allowance out
// and ask again. A parameter of the other width is read first instead. Its reply has another
// length, so it cannot be the late one, and once it has come the drive, which answers in turn,
// has nothing older on its way: the reads after it go at once. One that goes unanswered as
// well ends this until a read succeeds again, so a drive that answers nothing gets no more
// requests than it would in list order.
//
// What it asks of the others:
// - Unanswered is the codec's NoAnswer verdict only (Took): a damaged or foreign reply says the
//   drive is there and answering, and the drive gone ends the run at its caller.
// - The codec (CModbusRTU::IsDriveAbsent) calls the drive gone on two silences in a row only when
//   both registers have answered before on this opening, else on three (kSilencesGone): a
//   silent register and the read of the other width after it may both be silent, and the run
//   goes on past them.
// - A parameter read a second time, as the read of the other width, keeps what its first read
//   brought unless the second brings a value (Again).
#include "TX/ModbusRTU.h"
#include "database/DBDataParameter.h"

#include <QList>

#include <vector>

// The parameter to read right after list[failed] went unanswered: the first of the other width
// (16 against 32 bits) that has not had its turn, else the first of the other width read
// already (read a second time); -1 when the list has none or nothing is left to read.
// read[k]: whether list[k] has had its turn.
qsizetype ReadOfOtherWidth(const QList<CDBDataParameter> &list, qsizetype failed, const std::vector<bool> &read);

class CReadOrder
{
public:
    // The list must outlive the order.
    explicit CReadOrder(const QList<CDBDataParameter> &list);
    // The next parameter to read, or -1 once every one has had its turn.
    qsizetype Next();
    // Whether the parameter Next() gave had had its turn before (it is read a second time, as
    // the read of the other width).
    bool Again() const { return m_bAgain; }
    // What the read of the parameter Next() gave came to, with the codec's verdict on it.
    void Took(bool ok, CModbusRTU::Verdict verdict);
    // Whether list[k] has had its turn.
    bool HadTurn(qsizetype k) const { return m_read[std::size_t(k)]; }

private:
    const QList<CDBDataParameter> &m_list;
    std::vector<bool> m_read;
    qsizetype m_nCursor = 0;    // the first parameter in list order not yet given
    qsizetype m_nCurrent = -1;  // the one Next() gave last
    qsizetype m_nOther = -1;    // the read of the other width owed next, if any
    bool m_bOtherRead = false;  // whether m_nCurrent is such a read
    bool m_bAgain = false;
    bool m_bFences = true;      // whether an unanswered read calls for one of the other width
};
