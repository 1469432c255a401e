#include "SYSPARAM/ReadOrder.h"

#include <algorithm>

qsizetype ReadOfOtherWidth(const QList<CDBDataParameter> &list, qsizetype failed, const std::vector<bool> &read)
{
    if (failed < 0 || failed >= list.size() || read.size() != std::size_t(list.size()))
        return -1;
    const std::int32_t width = list[failed].dwWidth;
    if (width != 16 && width != 32)
        return -1;
    if (std::all_of(read.begin(), read.end(), [](bool r) { return r; }))
        return -1;
    const std::int32_t other = width == 16 ? 32 : 16;
    qsizetype again = -1;
    for (qsizetype k = 0; k < list.size(); ++k) {
        if (list[k].dwWidth != other)
            continue;
        if (!read[std::size_t(k)])
            return k;
        if (again < 0)
            again = k;
    }
    return again;
}
