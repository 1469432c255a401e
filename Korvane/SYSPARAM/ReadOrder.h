#pragma once
// Which parameter a run of reads takes next after one the drive left unanswered.
//
// The unanswered read may still be answered, later than any reply window, and a read reply names
// nothing: the next read of the same width could not tell that answer from its own, and would
// have to wait the late allowance out and ask again. A parameter of the other width is read
// first instead. Its reply has another length, so it cannot be the late one, and once it has
// come the drive, which answers in turn, has nothing older on its way: the reads after it go at
// once.
#include "database/DBDataParameter.h"

#include <QList>

#include <vector>

// The parameter to read right after list[failed] went unanswered: the first of the other width
// (16 against 32 bits) that has not had its turn, else the first of the other width read
// already (read a second time); -1 when the list has none or nothing is left to read.
// read[k]: whether list[k] has had its turn.
qsizetype ReadOfOtherWidth(const QList<CDBDataParameter> &list, qsizetype failed, const std::vector<bool> &read);
