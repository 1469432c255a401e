#include "SYSPARAM/TakenFromDrive.h"

void CTakenFromDrive::Take(const QString &code, Where where)
{
    const Where now = m_now();
    std::lock_guard lock(m_lock);
    // Given on a link or content gone since: nothing of it is the drive's now. Rows of that time
    // go too.
    std::erase_if(m_rows, [&](const auto &row) { return !(row.second == now); });
    if (where == now)
        m_rows[code] = where;
}

void CTakenFromDrive::Release(const QString &code)
{
    std::lock_guard lock(m_lock);
    m_rows.erase(code);
}

bool CTakenFromDrive::Holds(const QString &code) const
{
    const Where now = m_now();
    std::lock_guard lock(m_lock);
    const auto it = m_rows.find(code);
    return it != m_rows.end() && it->second == now;
}
