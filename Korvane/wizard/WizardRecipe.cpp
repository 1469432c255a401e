/*
 * Holds the wizard's recipe as seven groups under fixed names, each an ordered map of entries. A
 * page stores its entries by calling RemoveEntries on its group and then AddEntry for each one.
 * GridRows flattens the groups into the overview grid and records each group's first row.
 * BuildWriteList matches entries to the parameter table by code and checks each value with
 * ParseRecipeValue, splitting them into staged records and refused ones. WriteRecipeRecords
 * reports the refused entries as failures, writes the staged records one by one through CSysParam
 * and builds the result text.
 */
#include "wizard/WizardRecipe.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "Registers.h"
#include "SYSPARAM/LinkEnd.h"
#include "SYSPARAM/SysParam.h"
#include "platform/LanguageConf.h"

namespace {

constexpr int kWriteAttempts = 10;

// Every row of the result text ends in CR LF, so each refused, failed or summary row stands on its
// own line.
QString Line(const QString &text) { return text + QStringLiteral("\r\n"); }

}

const std::array<QString, 7> &WizardGroupNames()
{
    // A function-local static is built once, so every caller compares against the same seven
    // texts.
    static const std::array<QString, 7> names = {
        QStringLiteral("编码器识别与设定"), QStringLiteral("控制方式选择"), QStringLiteral("指令输入设定"),
        QStringLiteral("分频输入设定"),     QStringLiteral("停机设定"),     QStringLiteral("制动电阻设定"),
        QStringLiteral("输入输出信号设定"),
    };
    return names;
}

CWizardRecipe::CWizardRecipe()
{
    // One empty group per fixed name, in step order; nothing here adds or removes groups later, so
    // the order of m_groups is the grid's order.
    for (const QString &name : WizardGroupNames()) {
        RecipeGroup g;
        g.strName = name;
        m_groups.push_back(std::move(g));
    }
}

const RecipeGroup *CWizardRecipe::FindGroup(const QString &name) const
{
    // Returns a pointer into m_groups, which nothing in this class resizes after construction.
    for (const RecipeGroup &g : m_groups)
        if (g.strName == name)
            return &g;
    return nullptr;
}

void CWizardRecipe::RemoveEntries(const QString &group)
{
    // Clearing the map also restarts the numbering, because AddEntry numbers a new entry by the
    // map's size.
    for (RecipeGroup &g : m_groups)
        if (g.strName == group)
            g.entries.clear();
}

void CWizardRecipe::AddEntry(const QString &group, const QString &code, const QString &text, const QString &value)
{
    for (RecipeGroup &g : m_groups) {
        if (g.strName != group)
            continue;
        // An entry whose code is already in the group keeps its number, and so its place in the
        // grid; only its text and value change.
        bool replaced = false;
        for (auto &[number, entry] : g.entries) {
            if (entry.strCode == code) {
                entry.strText = text;
                entry.strValue = value;
                replaced = true;
                break;
            }
        }
        // A new entry is stored under size(): with numbers 0..n-1 present it takes n, so map order
        // is insertion order; with entries 0 and 1 present, a third code goes under 2.
        if (!replaced)
            g.entries[int(g.entries.size())] = RecipeEntry{group, code, text, value};
    }
}

std::vector<RecipeGridRow> CWizardRecipe::GridRows(std::map<int, QString> *captions)
{
    std::vector<RecipeGridRow> rows;
    if (captions)
        captions->clear();
    int n = 0;
    for (RecipeGroup &g : m_groups) {
        // n counts rows across all groups, so groups holding 2, 0 and 3 entries start at rows 0, 2
        // and 2, and captions go only to rows 0 and 2.
        g.nFirstRow = n;
        if (captions && !g.entries.empty())
            (*captions)[n] = g.strName;
        for (const auto &[number, e] : g.entries) {
            rows.push_back({e.strCode, e.strText, e.strValue, g.strName});
            ++n;
        }
    }
    return rows;
}

bool ParseRecipeValue(const QString &text, const CDBDataParameter &record, std::int32_t *value)
{
    bool ok = false;
    // Base 10 over the trimmed whole text: " -7 " parses, while "12abc", "1.5" and "" fail. A
    // 64-bit result leaves room to compare against the unsigned 32-bit bound.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return false;
    qlonglong lo = 0, hi = 0;
    if (record.dwWidth == 16) {
        lo = record.bSign ? -32768 : 0;
        hi = record.bSign ? 32767 : 65535;
    } else if (record.dwWidth == 32) {
        // An unsigned 32-bit record accepts up to 4294967295; int32_t(v) keeps the low 32 bits, so
        // DWORD(value) at the write gives the same bits back.
        lo = record.bSign ? qlonglong(INT32_MIN) : 0;
        hi = record.bSign ? qlonglong(INT32_MAX) : qlonglong(UINT32_MAX);
    } else {
        // No register width to check against: the write itself fails without a frame.
        lo = INT32_MIN;
        hi = INT32_MAX;
    }
    // Both the width range and the record's own iMin..iMax must hold: a signed 16-bit record with
    // iMax 100 refuses 200.
    if (v < lo || v > hi || v < record.iMin || v > record.iMax)
        return false;
    *value = std::int32_t(v);
    return true;
}

RecipeWriteList CWizardRecipe::BuildWriteList(const QList<CDBDataParameter> &table) const
{
    RecipeWriteList list;
    for (const RecipeGroup &g : m_groups) {
        for (const auto &[number, e] : g.entries) {
            // First record with the code wins. An entry whose code the table lacks is skipped,
            // neither written nor refused.
            auto it = std::find_if(table.begin(), table.end(), [&](const CDBDataParameter &p) { return p.sNum == e.strCode; });
            if (it == table.end())
                continue;
            CDBDataParameter record = *it;
            // An empty value falls back to the record's default and goes through the same checks,
            // so a default outside iMin..iMax is refused too.
            const QString valueText = e.strValue.isEmpty() ? QString::number(record.iDefaultValue) : e.strValue;
            std::int32_t value = 0;
            if (!ParseRecipeValue(valueText, record, &value)) {
                list.refused.append(record);
                list.refusedValues.append(valueText);
                continue;
            }
            record.iCurValue = value;
            list.records.append(record);
        }
    }
    return list;
}

RecipeWriteOutcome WriteRecipeRecords(const RecipeWriteList &list, CSysParam *sys,
                                      const std::function<bool()> &askWordOrder,
                                      const std::atomic<bool> &stop, const driveruns::Press &press)
{
    RecipeWriteOutcome out;
    // The total includes the refused entries, so the summary counts them; with nothing in either
    // list the outcome stays empty.
    const int total = int(list.records.size() + list.refused.size());
    if (total == 0)
        return out;
    QString text;
    int failures = 0;
    // Refused entries are reported first, each counted as a failure before any write.
    for (int i = 0; i < list.refused.size(); ++i) {
        const CDBDataParameter &p = list.refused[i];
        text += Line(FillLangPlaces(platform::TrText(QStringLiteral("【值无效】【%s】【%s】【%s】")),
                                    {p.sNum, platform::TrText(p.sName), list.refusedValues.value(i)}));
        ++failures;
    }
    // An emergency stop pressed since the user's press, his leaving the page, or the port closed,
    // ends the write at the next record.
    const driveruns::PressScope pressed(press);
    int unconfirmed = 0;
    // `next`: the first record not written (a record whose answer the port's close cut off is
    // counted as not confirmed, and the count starts after it).
    const auto endAt = [&](int next, const CLinkEnd &cut) {
        out.emergency = true;
        text += Line(linkend::RunCutText(cut, int(out.acknowledged.size()), unconfirmed, int(list.records.size()) - next,
                                         next < list.records.size() ? list.records[next].sNum : QString()));
        out.text = text;
        return out;
    };
    for (int r = 0; r < list.records.size(); ++r) {
        const CDBDataParameter &p = list.records[r];
        // A stop returns with no text, though acknowledged already lists the records written.
        if (stop) {
            out.stopped = true;
            return out;
        }
        if (const DWORD dropped = driveruns::PressDropped())
            return endAt(r, CLinkEnd::NotSentFor(dropped));
        const std::int32_t value = p.iCurValue;
        const bool wordOrder = p.dwAddress == reg::kWordOrder;
        // The question is asked only when the value would change the current word order; a refusal
        // or a missing callback skips the record without counting it as failed.
        if (wordOrder && sys && (value != 0) != (sys->m_bLowWordFirst.load() != FALSE)) {
            if (!askWordOrder || !askWordOrder())
                continue;
        }
        BOOL ok = FALSE;
        // Any other width, or no CSysParam, sends nothing and ends up as a Refused/Drive row
        // below.
        if (sys && p.dwWidth == 16)
            ok = sys->WriteReg(WORD(p.dwAddress), WORD(value & 0xFFFF), CSysParam::LinkWait::Block, kWriteAttempts);
        else if (sys && p.dwWidth == 32)
            ok = sys->WriteReg32(WORD(p.dwAddress), DWORD(value), CSysParam::LinkWait::Block, kWriteAttempts);
        const CLinkEnd end = sys && (p.dwWidth == 16 || p.dwWidth == 32)
                                 ? CLinkEnd::OfWrite(ok)
                                 : CLinkEnd(CLinkEnd::Kind::Refused, CLinkEnd::Cause::Drive);
        // Nothing of it went out: the run's end says so of it and of every record after it.
        if (end.kind() == CLinkEnd::Kind::NotSent)
            return endAt(r, end);
        if (ok) {
            // Keeps the cached flag in step with the drive, so a later word order record in the
            // list is compared against the new setting.
            if (wordOrder)
                sys->m_bLowWordFirst = value != 0 ? TRUE : FALSE;
            out.acknowledged.append(p);
        } else {
            text += Line(end.RowText(p.sNum, platform::TrText(p.sName)));
            // An unanswered write counts as unconfirmed and any other failure as a failure; both
            // get a row.
            ++(end.kind() == CLinkEnd::Kind::Unanswered ? unconfirmed : failures);
        }
        // The port closed (or its close was pressed) while its answer was awaited.
        if (end.EndsRun())
            return endAt(r + 1, end);
    }
    // Reached only when no stop, dropped press or run-ending cut left the loop early.
    text += Line(linkend::RunSummaryText(total, failures, unconfirmed));
    out.text = text;
    return out;
}
