/*
 * Applies the sampling panel's rules without any window. It checks the ticked channels' source
 * widths against a 64-bit budget and orders the drive slots for the chosen layout. It places the
 * data choice's ticked items into named slots and builds the six trigger words from a dialog
 * choice and a source list read from a file. The time-per-division and scale lists are produced as
 * fixed-decimal strings through one formatter, so a lookup that formats a value the same way finds
 * its entry by prefix. DI/DO function names are read from the drive, with retries, on the caller's
 * worker.
 */
#include "Wnds/scope/ScopePanelLogic.h"

#include "LangText.h"
#include "PathHelpers.h"
#include "SYSPARAM/SysParam.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace scopepanel {

namespace {

// Lists and their lookups both format through here, so the same value always gives the same text,
// e.g. Fixed(0.5, 3) is "0.500".
QString Fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

}

int SourceWidthOfText(const QString &text)
{
    // The last dash is taken, so "Speed-Low-32" gives 32.
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return 0;
    return LeadingInt(text.mid(dash + 1));
}

ChannelBits CheckChannelBits(const bool ticked[4], const QString text[4])
{
    ChannelBits r;
    std::vector<int> list16, list32;
    for (int k = 1; k <= 4; ++k) {
        if (!ticked[k - 1] || text[k - 1] == QLatin1String("NULL"))
            continue;
        // A width other than 16 or 32 still counts toward the total and still switches the channel
        // on, but leaves its width 0.
        const int w = SourceWidthOfText(text[k - 1]);
        r.total += w;
        if (w == 16) {
            list16.push_back(k);
            r.width[k] = 16;
        } else if (w == 32) {
            list32.push_back(k);
            r.width[k] = 32;
        }
        r.turnOn[k] = true;
    }
    // Over budget, e.g. three 32-bit channels (96 bits): accepted stays false and the slots stay
    // in order, though total, width and turnOn are filled.
    if (r.total > 64)
        return r;
    r.accepted = true;
    const std::size_t a = list32.size();
    const std::size_t b = list16.size();
    if (a == 1 && (b == 1 || b == 2))
        r.layout = 1;
    else if (a == 1 && b == 0)
        r.layout = 4;
    else if (a == 2)
        r.layout = 2;
    else
        r.layout = 0;

    int *slot = r.slot;
    // Moves the first 32-bit channel into slot 1 by swapping slot 1 with the slot numbered as that
    // channel, which holds it while the slots are still in order.
    auto fixSlot1 = [&] {
        if (r.width[slot[1]] != 32 && !list32.empty())
            std::swap(slot[1], slot[list32.front()]);
    };
    switch (r.layout) {
    case 1:
        fixSlot1();
        // Layout 1 keeps slot 2 for a channel without a source. With CH2 at 32 bits and CH1 and
        // CH3 at 16, the slots go 1,2,3,4 → 2,1,3,4 → 2,4,3,1.
        if (r.width[slot[2]] != 0) {
            for (int s = 3; s <= 4; ++s) {
                if (r.width[slot[s]] == 0) {
                    std::swap(slot[2], slot[s]);
                    break;
                }
            }
        }
        break;
    case 2:
        fixSlot1();
        // The second 32-bit channel goes to slot 3. With CH3 and CH4 at 32 bits, the slots go
        // 1,2,3,4 → 3,2,1,4 → 3,2,4,1.
        if (r.width[slot[3]] != 32) {
            for (int s = 2; s <= 4; ++s) {
                if (r.width[slot[s]] == 32) {
                    std::swap(slot[3], slot[s]);
                    break;
                }
            }
        }
        fixSlot1();
        break;
    case 3:
    case 4:
        fixSlot1();
        break;
    default:
        break;
    }
    return r;
}

ChselResult AssignChselSlots(const QStringList &ticked32, const QStringList &ticked16,
                             const QString before[4], int layoutBefore)
{
    ChselResult r;
    r.layout = layoutBefore;
    for (int i = 0; i < 4; ++i)
        r.names[i] = before[i];
    const qsizetype count32 = ticked32.size();
    const qsizetype count16 = ticked16.size();
    // Refused, e.g. two 32-bit items and one 16-bit item (80 bits): the earlier names and layout
    // are returned unchanged, with stored false.
    if (32 * count32 + 16 * count16 > kChselBudgetBits)
        return r;
    // Every slot records what the user ticked or nothing: a name left from an earlier choice
    // would be recorded unasked.
    for (QString &name : r.names)
        name = QStringLiteral("NULL");
    // The slots of 16-bit data the layout has: all four without a 32-bit item, CH3 and CH4
    // beside one (CH1 carries it in two slots' room).
    std::vector<int> free16;
    if (count32 == 0) {
        r.layout = 0;
        free16 = {0, 1, 2, 3};
    } else if (count32 == 1) {
        // One 32-bit item and a 16-bit one is the layout with 16-bit CH3 and CH4, as the
        // panel's own bit check makes it.
        r.layout = count16 == 0 ? 4 : 1;
        r.names[0] = ticked32.front();
        if (count16 > 0)
            free16 = {2, 3};
    } else {
        r.layout = 2;
        r.names[0] = ticked32[0];
        r.names[2] = ticked32[1];
    }
    // DI and DO are carried by the bit traces of channels 3 and 4: they take those slots
    // first, the other 16-bit items the slots left, in list order.
    auto take = [&](int slot, const QString &name) {
        r.names[slot] = name;
        free16.erase(std::find(free16.begin(), free16.end(), slot));
    };
    // One 32-bit item with DO and a 16-bit item named Torque gives Speed, NULL, Torque, DO when
    // the 32-bit item is Speed.
    for (const QString &n : ticked16) {
        if (n == QLatin1String("DI"))
            take(2, n);
        else if (n == QLatin1String("DO"))
            take(3, n);
    }
    for (const QString &n : ticked16) {
        if (n == QLatin1String("DI") || n == QLatin1String("DO"))
            continue;
        // The budget check keeps free16 long enough: at most four 16-bit items with no 32-bit
        // item, and at most two beside one.
        take(free16.front(), n);
    }
    r.stored = true;
    return r;
}

int CapturePointCount(int sampleWords, int layout)
{
    // With fewer than 4,000 words the count is 0, because the quarter rounds down to whole
    // thousands.
    const int p = (sampleWords / 4) / 1000 * 1000;
    if (layout == 3)
        return 4 * p;
    if (layout == 4)
        return 2 * p;
    return p;
}

const TriggerSource *FindTriggerSource(const std::vector<TriggerSource> &list, const QString &text)
{
    for (const auto &e : list)
        if (e.text == text)
            return &e;
    return list.empty() ? nullptr : &list.back();
}

// Every check comes before anything is written, and the words are built in a local array, so a
// refusal leaves `words` untouched. An unused trigger (position 0) leaves its two words zero.
TriggerRefusal MakeTriggerWords(const std::vector<TriggerSource> &list, const TriggerChoice &c,
                                WORD words[6])
{
    auto inRange = [](long long v) { return v >= kTriggerLevelMin && v <= kTriggerLevelMax; };
    if (c.posA > 0 && !inRange(c.levelA))
        return TriggerRefusal::LevelA;
    if (c.posB > 0 && !inRange(c.levelB))
        return TriggerRefusal::LevelB;
    if (c.percent < 0 || c.percent > 100)
        return TriggerRefusal::Percent;
    WORD w[6] = {};
    if (c.posA > 0) {
        const TriggerSource *s = FindTriggerSource(list, c.sourceA);
        // A source text missing from the list takes the last entry's code; an empty list gives
        // code 0.
        const int code = s ? s->code : 0;
        // Source code in the high byte, condition in the low byte: code 5 with condition 2 gives
        // 0x0502. A level of -1 becomes 0xFFFF.
        w[0] = static_cast<WORD>(((code & 0xFF) << 8) | (c.condA & 0xFF));
        w[1] = static_cast<WORD>(c.levelA & 0xFFFF);
    }
    if (c.posB > 0) {
        const TriggerSource *s = FindTriggerSource(list, c.sourceB);
        const int code = s ? s->code : 0;
        w[2] = static_cast<WORD>(((code & 0xFF) << 8) | (c.condB & 0xFF));
        w[3] = static_cast<WORD>(c.levelB & 0xFFFF);
    }
    w[4] = static_cast<WORD>(c.combination);
    // The pre-trigger point count: 1,000 points at 25 % gives 250.
    const unsigned long long pre =
        static_cast<unsigned long long>(c.pointCount) * static_cast<unsigned long long>(c.percent) / 100u;
    w[5] = static_cast<WORD>(pre & 0xFFFF);
    std::copy(w, w + 6, words);
    return TriggerRefusal::None;
}

std::vector<TriggerSource> ReadTriggerFile(const QString &path)
{
    std::vector<TriggerSource> rows;
    if (path.isEmpty())
        return rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    bool header = true;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        if (header) {
            header = false;
            continue;
        }
        // simplified() turns the tabs into single spaces, so splitting on ' ' yields the fields.
        // The row "Speed<TAB>12<TAB>" gives code 12 and text "12: Speed". A code that is not a
        // number gives 0 through atoi.
        const QList<QByteArray> raw = line.simplified().split(' ');
        QList<QByteArray> fields;
        for (const QByteArray &t : raw)
            if (!t.isEmpty())
                fields << t;
        if (fields.size() < 2)
            continue;
        if (fields[0].size() > 99 || fields[1].size() > 99)
            continue;
        TriggerSource s;
        s.code = std::atoi(fields[1].constData());
        s.kind = 1;
        s.hasLevel = 0;
        s.text = AnsiToCString(fields[1].toStdString()) + QStringLiteral(": ") +
                 AnsiToCString(fields[0].toStdString());
        rows.push_back(s);
    }
    return rows;
}

QString TriggerFilePath()
{
    const QString lang = GetLangText().m_strLanguage;
    const QDir dir(GetProgramDir());
    if (lang == QLatin1String("ChineseS"))
        return dir.filePath(QStringLiteral("config/Triger.txt"));
    if (lang == QLatin1String("ChineseT"))
        return dir.filePath(QStringLiteral("config/Scope/Triger_T.txt"));
    if (lang == QLatin1String("EnglishUS"))
        return dir.filePath(QStringLiteral("config/Scope/Triger_E.txt"));
    return QString();
}

QStringList TimeDivEntries(double baseMs, unsigned n)
{
    static const int kMul[] = {10,   20,   50,   100,  200,   300,   400,   500,   600,  700,
                               800,  900,  1000, 2000, 5000, 10000, 20000, 50000, 60000};
    // Four decimals, as the list of a capture has them: the same time per division reads the
    // same before a capture and after it.
    QStringList out;
    for (int m : kMul)
        out << Fixed(baseMs * n * m, 4);
    return out;
}

int TimeDivSelection(const QStringList &entries, double baseMs, unsigned n, int &pointsPerDiv)
{
    const QString want = Fixed(baseMs * n * pointsPerDiv, 4);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(want))
            return i;
    // The fallback entry 3 is the ×100 multiplier, which is why the points per division are reset
    // to 100 with it.
    pointsPerDiv = 100;
    return 3;
}

QStringList CaptureTimeDivEntries(int points, double msPerPoint, const QString &wholeText)
{
    QStringList out{wholeText};
    // With 1,000 points 0.5 ms apart: P = 10 and k starts at 99, giving "49.5000" down to
    // "0.5000". With 1,050 points, k starts at 100.
    const int p = std::max(points / 100, 1);
    const int first = points % 100 == 0 ? 99 : 100;
    for (int k = first; k >= 1; --k)
        out << Fixed(static_cast<double>(k) * p * msPerPoint / 10.0, 4);
    return out;
}

int SamplesPerDivision(double msPerDiv, double msPerPoint)
{
    // Written as !(x > 0) so that a NaN is also caught and gives 1.
    if (!(msPerPoint > 0))
        return 1;
    const double n = std::trunc(msPerDiv / msPerPoint);
    if (!(n >= 1))
        return 1;
    return n > 1e9 ? 1000000000 : static_cast<int>(n);
}

bool IsWholeRecord(const QString &timeDiv, const QString &wholeText)
{
    const QString t = timeDiv.trimmed();
    if (t.isEmpty() || t.compare(kWholeRecord, Qt::CaseInsensitive) == 0 || t == wholeText)
        return true;
    static const char *const kFiles[] = {"chinese_S.ini", "chinese_T.ini", "english_US.ini"};
    for (const char *f : kFiles) {
        // Every call reads the whole-record text of each language's ini file, so a record saved
        // under another language still matches.
        const platform::IniFile ini(QDir(GetProgramDir()).filePath(QStringLiteral("config/") + QLatin1String(f)));
        const QString text = ini.Read(QStringLiteral("String"), QStringLiteral("IDS_NewScopeView_98"));
        if (!text.isEmpty() && t == text.trimmed())
            return true;
    }
    // Whatever is not a number cannot be a time per division either.
    bool ok = false;
    t.toDouble(&ok);
    // Any text that does not parse as a number is taken as the whole record.
    return !ok;
}

const QStringList &ScaleEntries()
{
    // The entries run 1, 2, 5 per decade from 0.01: ten decades give 30, plus two more up to
    // 200000000.000. Entry 16 (kDefaultScaleEntry) is "2000.000".
    static const QStringList entries = [] {
        QStringList l;
        double decade = 0.01;
        while (l.size() < 32) {
            for (int m : {1, 2, 5}) {
                if (l.size() < 32)
                    l << Fixed(decade * m, 3);
            }
            decade *= 10;
        }
        return l;
    }();
    return entries;
}

int FindScaleEntry(const QStringList &entries, double value)
{
    const QString want = Fixed(value, 3);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(want, Qt::CaseInsensitive))
            return i;
    return -1;
}

QStringList ReadIoFunctionNames(const CDiDoLists &lists, bool isDo, int count, const std::atomic<bool> &stop)
{
    // Filled first, so every line index up to `count` exists even when the function returns early.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString();
    CSysParam *sys = GetSysParam();
    if (!sys)
        return names;
    const std::vector<CDiDoItem> &rows = isDo ? lists.arrDo : lists.arrDi;
    // A line is named by what the drive says its function is, never by the project's value.
    for (const CDiDoRegister &reg : isDo ? lists.regDo : lists.regDi) {
        if (reg.kind != DiDoKind::Mode || reg.nLine < 0 || reg.nLine >= count || std::size_t(reg.nLine) >= rows.size())
            continue;
        if (reg.dwWidth != 16 && reg.dwWidth != 32)
            continue;
        bool ok = false;
        int value = 0;
        // Stop and drive absence are checked before each attempt, so a stop returns within one
        // read, keeping the names read so far.
        for (int attempt = 0; attempt < kIoNameAttempts && !ok; ++attempt) {
            if (stop || sys->IsDriveAbsent())
                return names;
            ok = reg.dwWidth == 16 ? sys->ReadReg(WORD(reg.dwAddress), &value, CSysParam::LinkWait::Block)
                                   : sys->ReadReg32(WORD(reg.dwAddress), &value, CSysParam::LinkWait::Block);
        }
        if (ok)
            names[reg.nLine] = DiDoOptionText(rows[std::size_t(reg.nLine)].mapModeOptions, value);
    }
    return names;
}

CDiDoLists ActiveDiDoLists()
{
    CDiDoLists lists;
    BuildDiDoRows(ActiveParameterTable(), lists);
    return lists;
}

QString BasePeriodLabel(unsigned f)
{
    switch (f) {
    case 0: return QString();
    case 16000: return LoadLangString(QStringLiteral("IDS_NewScopeView_30"));
    case 8000: return LoadLangString(QStringLiteral("IDS_NewScopeView_31"));
    case 4000: return LoadLangString(QStringLiteral("IDS_NewScopeView_32"));
    default:
        // The period in µs: f = 10,000 Hz gives "100.000".
        return FillLangPlaces(LoadLangString(QStringLiteral("IDS_NewScopeView_33")),
                              {Fixed(1000000.0 / f, 3)});
    }
}

}
