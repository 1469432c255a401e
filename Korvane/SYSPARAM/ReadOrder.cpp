/*
 * Orders a run of reads: CReadOrder walks the list by a cursor and marks each index as read. After
 * an unanswered read, it slips in one read of the other width, chosen by ReadOfOtherWidth. Next
 * serves that owed read first, and Took decides from each result whether one is owed.
 */
#include "SYSPARAM/ReadOrder.h"

#include <algorithm>

qsizetype ReadOfOtherWidth(const QList<CDBDataParameter> &list, qsizetype failed, const std::vector<bool> &read)
{
    if (failed < 0 || failed >= list.size() || read.size() != std::size_t(list.size()))
        return -1;
    const std::int32_t width = list[failed].dwWidth;
    if (width != 16 && width != 32)
        return -1;
    // Once every parameter has had its turn, nothing is read a second time.
    if (std::all_of(read.begin(), read.end(), [](bool r) { return r; }))
        return -1;
    const std::int32_t other = width == 16 ? 32 : 16;
    qsizetype again = -1;
    for (qsizetype k = 0; k < list.size(); ++k) {
        if (list[k].dwWidth != other)
            continue;
        // Unread first. Example: widths [16,32,16], read {T,T,F}, failed 0: index 1 is read, so it
        // is returned as a second read.
        if (!read[std::size_t(k)])
            return k;
        if (again < 0)
            again = k;
    }
    return again;
}

CReadOrder::CReadOrder(const QList<CDBDataParameter> &list) : m_list(list), m_read(std::size_t(list.size()), false) {}

qsizetype CReadOrder::Next()
{
    m_bOtherRead = m_nOther >= 0;
    if (m_bOtherRead) {
        m_nCurrent = m_nOther;
        m_nOther = -1;
    } else {
        // Skips parameters already read early as another width's fallback.
        while (m_nCursor < m_list.size() && m_read[std::size_t(m_nCursor)])
            ++m_nCursor;
        if (m_nCursor >= m_list.size())
            return m_nCurrent = -1;
        m_nCurrent = m_nCursor++;
    }
    m_bAgain = m_read[std::size_t(m_nCurrent)];
    m_read[std::size_t(m_nCurrent)] = true;
    return m_nCurrent;
}

void CReadOrder::Took(bool ok, CModbusRTU::Verdict verdict)
{
    const bool unanswered = !ok && verdict == CModbusRTU::Verdict::NoAnswer;
    if (m_nCurrent < 0)
        return;
    // A success re-arms the fallback; a failed fallback read disarms it, so consecutive silences
    // trigger no further ones.
    if (m_bOtherRead || ok) {
        m_bFences = ok;
        return;
    }
    if (m_bFences && unanswered)
        m_nOther = ReadOfOtherWidth(m_list, m_nCurrent, m_read);
}
