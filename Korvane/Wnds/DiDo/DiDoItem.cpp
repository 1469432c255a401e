/*
 * Builds the DI/DO pages' row records from the active axis's parameter table, labels the lines for
 * the product, and reads the lines' states and parameters from the drive. BuildDiDoRows sends each
 * P01 parameter through DiDoLineOfCode to get a line and a kind, fills that row's options and
 * value, and appends a register element that keeps the same line and kind. ReadDiDoRegisters later
 * uses that pair to write each read value back into the matching field. The status word is read
 * with a frame built by hand and checked by ParseStatusReply, and ApplyStateWord and ForcedWord
 * convert between that word and the rows' states. Without a system object the lookups return null
 * or 0 and the reads fail.
 */
#include "DiDoItem.h"
#include "Registers.h"

#include "AppFlags.h"
#include "SYSPARAM/SysParam.h"
#include "TX/ModbusRTU.h"
#include "platform/LanguageConf.h"

namespace {

// One line's connector label for each product family; null where that family lacks the line.
struct LabelRow
{
    const char *compact;  // products 4 and 5
    const char *small;    // products 1 and 2
    const char *other;
};

// Indexed by DI line. The null compact entry on the seventh line matches IsCompactProduct's lack
// of DI7.
const LabelRow kDiLabels[kDiLineCount] = {
    {"6(GDI1)", "39(GDI1)", "30(GDI1)"},  {"5(GDI2)", "37(GDI2)", "43(GDI2)"},
    {"8(GDI3)", "36(GDI3)", "42(GDI3)"},  {"27(GDI4)", "35(GDI4)", "40(GDI4)"},
    {"12(GDI5)", "41(GDI5)", "38(GDI5)"}, {"31(GDI6)", "43(GDI6)", "37(GDI6)"},
    {nullptr, "45(GDI7)", "36(GDI7)"},    {"7(HDI1)", "21(HDI1)", "20(HDI1)"},
    {"10(HDI2)", "19(HDI2)", "19(HDI2)"},
};

const LabelRow kDoLabels[kDoLineCount] = {
    {"3/4(DO1+/-)", "6/7(DO1+/-)", "11/27(DO1+/-)"},     {"1/2(DO2+/-)", "4/5(DO2+/-)", "13/12(DO2+/-)"},
    {"21/22(DO3+/-)", "9/8(DO3+/-)", "10/41(DO3+/-)"},   {"19/20(DO4+/-)", "32/31(DO4+/-)", "15/14(DO4+/-)"},
    {nullptr, "30/29(DO5+/-)", "9/25(DO5+/-)"},
};

}

// Only five-character codes beginning with P01 are mapped.
bool DiDoLineOfCode(const QString &code, bool *pIsDo, int *pLine, DiDoKind *pKind)
{
    if (code.size() != 5 || !code.startsWith(QLatin1String("P01")))
        return false;
    bool ok = false;
    // The last four characters are parsed as hex, e.g. "P0107" gives "0107", which is 0x0107.
    const int n = code.mid(1).toInt(&ok, 16);
    // The round trip through "%04X" rejects any spelling other than four upper-case digits:
    // "P010a" parses, but it formats as "010A" and fails.
    if (!ok || code.mid(1) != QString::asprintf("%04X", n))
        return false;
    int first = 0;
    int count = 0;
    if (n >= reg::kDi1Mode && n < reg::kDi1Mode + 2 * kDiLineCount) {
        first = reg::kDi1Mode;
        count = kDiLineCount;
        *pIsDo = false;
    } else if (n >= reg::kDo1Mode && n < reg::kDo1Mode + 2 * kDoLineCount) {
        first = reg::kDo1Mode;
        count = kDoLineCount;
        *pIsDo = true;
    } else {
        return false;
    }
    (void)count;
    *pLine = (n - first) / 2;
    *pKind = (n - first) % 2 == 0 ? DiDoKind::Mode : DiDoKind::Function;
    return true;
}

// The lists are reset first, so a null table leaves nine fresh DI rows, five fresh DO rows and no
// register elements.
void BuildDiDoRows(const QList<CDBDataParameter> *table, CDiDoLists &lists)
{
    lists = CDiDoLists{};
    if (!table)
        return;
    // Parameters outside group P01, and codes DiDoLineOfCode does not map, are skipped. A later
    // duplicate code replaces the row's options and value and appends another register element.
    for (const CDBDataParameter &p : *table) {
        if (p.sGroupNO != QLatin1String("P01"))
            continue;
        bool isDo = false;
        int line = -1;
        DiDoKind kind = DiDoKind::Mode;
        if (!DiDoLineOfCode(p.sNum, &isDo, &line, &kind))
            continue;
        // The index is in range because the reset sizes the arrays to kDiLineCount and
        // kDoLineCount.
        CDiDoItem &row = (isDo ? lists.arrDo : lists.arrDi)[std::size_t(line)];
        auto &options = kind == DiDoKind::Mode ? row.mapModeOptions : row.mapFunctionOptions;
        options.clear();
        for (const CDBDataSelects &s : p.m_arrSelects)
            options.emplace(s.iValue, s.sDescription);
        (kind == DiDoKind::Mode ? row.nModeValue : row.nFunctionValue) = p.iCurValue;
        // nValue starts at the record's current value. The line and kind let a read land in its
        // own field even when other parameters are absent.
        CDiDoRegister reg;
        reg.dwWidth = DWORD(p.dwWidth);
        reg.dwAddress = DWORD(p.dwAddress);
        reg.nValue = p.iCurValue;
        reg.nLine = line;
        reg.kind = kind;
        (isDo ? lists.regDo : lists.regDi).push_back(reg);
    }
}

// Null when there is no system object, or no active axis for the current device id.
const QList<CDBDataParameter> *ActiveParameterTable()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return nullptr;
    CDataAxisParameter *axis = sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID);
    return axis ? &axis->m_arrParameter : nullptr;
}

int ActiveProductId()
{
    CSysParam *sys = GetSysParam();
    return sys ? sys->m_ProjectDatabase.m_nProductID : 0;
}

bool IsCompactProduct(int productId)
{
    return productId == 4 || productId == 5;
}

// An out-of-range line gives an empty label. Products 4 and 5 use the compact column, 1 and 2 the
// small one, and every other id uses the last column, including the 0 that ActiveProductId returns
// without a system.
QString ConnectorLabel(bool isDo, int line, int productId)
{
    const int count = isDo ? kDoLineCount : kDiLineCount;
    if (line < 0 || line >= count)
        return QString();
    const LabelRow &row = (isDo ? kDoLabels : kDiLabels)[line];
    const char *text = IsCompactProduct(productId) ? row.compact
                       : (productId == 1 || productId == 2) ? row.small
                                                             : row.other;
    return text ? QString::fromLatin1(text) : QString();
}

void SetConnectorLabels(CDiDoLists &lists, int productId)
{
    for (int i = 0; i < kDiLineCount; ++i) {
        const QString label = ConnectorLabel(false, i, productId);
        lists.arrDi[std::size_t(i)].strName = label.isEmpty() ? QString(8, QLatin1Char(' ')) : label;
    }
    for (int i = 0; i < kDoLineCount; ++i) {
        const QString label = ConnectorLabel(true, i, productId);
        lists.arrDo[std::size_t(i)].strName = label.isEmpty() ? QString(13, QLatin1Char(' ')) : label;
    }
}

// A value with no option gives an empty text; otherwise the option's source text is translated.
QString DiDoOptionText(const std::map<std::int32_t, QString> &options, std::int32_t value)
{
    const auto it = options.find(value);
    return it == options.end() ? QString() : TrText(it->second);
}

// Bit i goes to row i. With nine or five rows, only the low bits are used.
void ApplyStateWord(std::vector<CDiDoItem> &rows, WORD word)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].bState = (word >> i) & 1u ? 1 : 0;
        rows[i].bStateKnown = true;
    }
}

void MarkStatesUnknown(std::vector<CDiDoItem> &rows)
{
    for (CDiDoItem &row : rows)
        row.bStateKnown = false;
}

// Only the known flags are cleared. Values, chosen flags and the remembered drive values stay as
// they were.
void ForgetDriveReads(CDiDoLists &lists)
{
    for (std::vector<CDiDoItem> *rows : {&lists.arrDi, &lists.arrDo}) {
        MarkStatesUnknown(*rows);
        for (CDiDoItem &item : *rows)
            item.bModeKnown = item.bFunctionKnown = false;
    }
}

// At most 16 rows count. For example, rows 0 and 2 on give 0x0005.
WORD ForcedWord(const std::vector<CDiDoItem> &rows)
{
    unsigned word = 0;
    for (std::size_t i = 0; i < rows.size() && i < 16; ++i)
        if (rows[i].bState)
            word |= 1u << i;
    return WORD(word & 0xFFFF);
}

// Bit 0 enables DI forcing and bit 1 DO forcing, so both together give 3.
WORD ForceEnableWord(bool bForceDi, bool bForceDo)
{
    return WORD((bForceDi ? 1 : 0) + (bForceDo ? 2 : 0));
}

bool ParseStatusReply(const BYTE *reply, DWORD count, BYTE station, int *pValue, DWORD *pError)
{
    // The whole reply, or behind one stray leading byte when that is what makes the CRC good.
    DWORD skip = 0;
    // A Modbus CRC taken over a frame that includes its own CRC bytes comes to zero. The one-byte
    // skip is tried only for an even count, e.g. a seven-byte reply plus one stray byte makes
    // eight.
    if (count == 0 || CModbusRTU::CRC16(reply, count) != 0) {
        if (count < 2 || count % 2 != 0 || CModbusRTU::CRC16(reply + 1, count - 1) != 0) {
            *pError = CModbusRTU::kErrBadReply;
            return false;
        }
        skip = 1;
    }
    const BYTE *f = reply + skip;
    const DWORD n = count - skip;
    // This error form carries its code big-endian in bytes 4 and 5.
    if (n >= 8 && f[2] == 0x80 && f[3] == 0x01) {
        *pError = DWORD(f[4]) * 256 + f[5];
        return false;
    }
    // The exception bit in the function byte puts the error code in byte 2.
    if (n >= 5 && (f[1] & 0x80)) {
        *pError = f[2];
        return false;
    }
    // A good reply is exactly seven bytes: station, 0x23, byte count 2, two value bytes and two
    // CRC bytes.
    if (n != 7 || f[0] != station || f[1] != 0x23 || f[2] != 2) {
        *pError = CModbusRTU::kErrBadReply;
        return false;
    }
    *pValue = int(f[3]) * 256 + f[4];
    return true;
}

// Offline, or with no flags, every value is shown; online, only known ones.
bool DiDoValueShown(bool known)
{
    const CAppFlags *flags = GetAppFlags();
    return known || !(flags && flags->m_bOnline);
}

bool ReadStatusRegister(WORD address, int *pValue, int attempts)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    const BYTE station = sys->m_byStation;
    // Station, function 0x23, the address high byte first, a register count of 1, then the CRC
    // with its low byte first.
    BYTE frame[8] = {station, 0x23, BYTE(address >> 8), BYTE(address & 0xFF), 0x00, 0x01, 0, 0};
    const WORD crc = CModbusRTU::CRC16(frame, 6);
    frame[6] = BYTE(crc & 0xFF);
    frame[7] = BYTE(crc >> 8);
    // A count of zero or fewer attempts makes no exchange and returns false.
    for (int i = 0; i < attempts; ++i) {
        BYTE reply[100] = {};
        // A one-register reply: the codec's window for one, and the time an answer may still come
        // late after it. A slow drive's late answer is its answer; given up before it, the read
        // would have nothing to show.
        const DWORD got = sys->RawTransaction(frame, 8, reply, sizeof reply, 7,
                                              sys->m_ModbusRTU.RegisterTimeoutMs() + sys->m_ModbusRTU.LateAllowanceMs());
        DWORD error = 0;
        if (got > 0 && ParseStatusReply(reply, got, station, pValue, &error))
            return true;
        // The transaction waited for a roll's ending hold already: another try would wait again.
        if (got == 0 && CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming)
            return false;
        // A drive that has stopped answering is not asked again: its states stay unknown, and the
        // link hears at once that it is silent.
        if (got == 0 && sys->IsDriveAbsent())
            return false;
    }
    return false;
}

int ReadDiDoRegisters(const std::vector<CDiDoRegister> &regs, std::vector<CDiDoItem> &rows, int attempts,
                      const std::atomic<bool> *pStop, const std::function<void(int)> &progress)
{
    CSysParam *sys = GetSysParam();
    int failed = 0;
    for (std::size_t j = 0; j < regs.size(); ++j) {
        const CDiDoRegister &reg = regs[j];
        int value = 0;
        bool ok = false;
        // With no system, a stop, or a line outside the rows, the element is counted as failed
        // without an exchange. A stop does not end the loop, so progress is still reported for
        // each remaining element.
        if (sys && !(pStop && *pStop) && reg.nLine >= 0 && std::size_t(reg.nLine) < rows.size()) {
            // Widths other than 16 and 32 are never read and count as failed.
            if (reg.dwWidth == 16)
                ok = sys->ReadReg(WORD(reg.dwAddress), &value, CSysParam::LinkWait::Auto, attempts);
            else if (reg.dwWidth == 32)
                ok = sys->ReadReg32(WORD(reg.dwAddress), &value, CSysParam::LinkWait::Auto, attempts);
        }
        if (ok) {
            CDiDoItem &row = rows[std::size_t(reg.nLine)];
            (reg.kind == DiDoKind::Mode ? row.nModeValue : row.nFunctionValue) = value;
            (reg.kind == DiDoKind::Mode ? row.bModeKnown : row.bFunctionKnown) = true;
            (reg.kind == DiDoKind::Mode ? row.bModeChosen : row.bFunctionChosen) = false;
            (reg.kind == DiDoKind::Mode ? row.driveMode : row.driveFunction) = value;
        } else {
            ++failed;
            // A drive that has stopped answering is not asked for the rest of the list.
            if (sys && sys->IsDriveAbsent()) {
                // Every element after this one is counted as failed, and progress jumps straight
                // to the full count. For example, with 10 elements and the drive absent at j = 3,
                // six more failures are added.
                failed += int(regs.size() - j - 1);
                if (progress)
                    progress(int(regs.size()));
                break;
            }
        }
        if (progress)
            progress(int(j) + 1);
    }
    return failed;
}
