#include "Wnds/Params/ParamTransfer.h"

#include "DriveRuns.h"
#include "SYSPARAM/LinkEnd.h"
#include "SYSPARAM/ReadOrder.h"
#include "LangText.h"
#include "Registers.h"
#include "database/ParamValueText.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

std::atomic<bool> g_bTransferClaimed{false};

QString Line(const QString &format, const QStringList &values)
{
    return FillLangPlaces(format, values) + QStringLiteral("\r\n");
}

QString OutOfRangeLine(const QString &format, const CDBDataParameter &p, std::int32_t value)
{
    return Line(format, {p.sNum, QString::number(p.iMin), QString::number(p.iMax), QString::number(value)});
}

}

ParamReadRun RunParameterReads(const QList<CDBDataParameter> &list, int tries, const ParamReadTexts &texts,
                               const std::function<void(int)> &progress, const std::atomic<bool> &stop,
                               const ParamReadSummary &summary)
{
    ParamReadRun run;
    CSysParam *sys = GetSysParam();
    struct Outcome {
        BOOL ok = FALSE;
        std::int32_t value = 0;
    };
    std::vector<Outcome> outcomes(std::size_t(list.size()));
    // In the read order (SYSPARAM/ReadOrder.h: a read of the other width after one that went
    // unanswered).
    CReadOrder order(list);
    int done = 0;
    for (qsizetype i; !stop && (i = order.Next()) >= 0;) {
        std::int32_t value = 0;
        const BOOL ok = sys ? sys->ReadParam(list[i], &value, CSysParam::LinkWait::Block, tries) : FALSE;
        Outcome &o = outcomes[std::size_t(i)];
        if (ok || !order.Again()) {
            o.ok = ok;
            o.value = value;
        }
        if (!order.Again() && progress)
            progress(++done);
        order.Took(ok != FALSE, sys ? CSysParam::LastLinkVerdict() : CModbusRTU::Verdict::Other);
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Outcome &o = outcomes[std::size_t(i)];
        if (!order.HadTurn(i))
            continue;
        const CDBDataParameter &p = list[i];
        CRunData data;
        data.sNum = p.sNum;
        if (!o.ok) {
            run.text += Line(texts.failed, {p.sNum, platform::TrText(p.sName)});
            ++run.failures;
        } else {
            if (!IsParamValueInRange(p, o.value)) {
                ++run.outOfRange;
                run.text += OutOfRangeLine(texts.outOfRange, p, o.value);
            }
            data.iValue = o.value;
            data.bOk = TRUE;
        }
        run.runData.append(data);
    }
    if (stop)
        return run;
    if ((run.failures || run.outOfRange) && summary)
        run.text += summary(int(list.size()), run.failures, run.outOfRange) + QStringLiteral("\r\n");
    else
        run.text += Line(texts.closing, {QString::number(list.size())});
    return run;
}

ParamWriteRun RunParameterWrites(const QList<CDBDataParameter> &list, int tries, const ParamWriteTexts &texts,
                                 const std::function<void(int)> &progress, const std::atomic<bool> &stop,
                                 const driveruns::Press &press)
{
    ParamWriteRun run;
    CSysParam *sys = GetSysParam();
    // An emergency stop pressed since the user's press, or his leaving the page, ends the run at
    // the next write (the link refuses every try after it).
    const driveruns::PressScope pressed(press);
    // What ended the run before its last parameter: a stop, the page left, the port closed. The
    // rows after it were never sent, so they are no refusals of the drive: one line says so.
    std::optional<CLinkEnd> cut;
    int i = 0;
    for (; i < list.size() && !stop; ++i) {
        if (const DWORD dropped = driveruns::PressDropped()) {
            cut = CLinkEnd::NotSentFor(dropped);
            break;
        }
        const CDBDataParameter &p = list[i];
        std::int32_t value = p.iCurValue;
        if (p.nModify == 2)
            continue;
        // A row that shows the drive's value goes back as the drive holds it now (another page's
        // write of it stands); one whose value the link's record no longer knows (a write of it
        // went unanswered) is read first, and is not sent when that read fails.
        if (sys && sys->TakenFromDrive().Holds(p.sNum)) {
            if (const std::optional<std::int32_t> now = sys->RecordedParam(p)) {
                value = *now;
            } else if (!sys->ReadParam(p, &value, CSysParam::LinkWait::Block, tries)) {
                // Cut by a stop, the page's leaving or the port: the run ends there, as a write's
                // would. The drive's refusal or silence: this row is not sent, and said so.
                if (const CLinkEnd read = CLinkEnd::OfRead(false); read.Cut()) {
                    cut = read;
                    break;
                }
                run.text += Line(texts.unread.isEmpty() ? platform::TrText(QStringLiteral("【未写入】【%s】【%s】：驱动器的当前值读取失败"))
                                                        : texts.unread,
                                 {p.sNum, platform::TrText(p.sName)});
                ++run.failures;
                if (progress)
                    progress(i + 1);
                continue;
            }
        }
        // Nothing out of range reaches the drive: it is listed and counted as a failure.
        if (!IsParamValueInRange(p, value)) {
            run.text += OutOfRangeLine(texts.outOfRange, p, value);
            ++run.failures;
            if (progress)
                progress(i + 1);
            continue;
        }
        const bool wordOrder = p.dwAddress == reg::kWordOrder;
        if (wordOrder && sys && value != std::int32_t(sys->m_bLowWordFirst.load())) {
            if (platform::Ui().MessageBox(texts.wordOrderQuestion, texts.wordOrderCaption, MB_YESNO | MB_ICONQUESTION)
                != IDYES)
                continue;
        }
        BOOL ok = FALSE;
        if (sys && p.dwWidth == 16)
            ok = sys->WriteReg(WORD(p.dwAddress), WORD(value & 0xFFFF), CSysParam::LinkWait::Block, tries);
        else if (sys && p.dwWidth == 32)
            ok = sys->WriteReg32(WORD(p.dwAddress), DWORD(value), CSysParam::LinkWait::Block, tries);
        const CLinkEnd end = sys ? CLinkEnd::OfWrite(ok) : CLinkEnd(CLinkEnd::Kind::Refused, CLinkEnd::Cause::Drive);
        // Nothing of it went out: the rows from here on are told by the run's end.
        if (end.kind() == CLinkEnd::Kind::NotSent) {
            cut = end;
            break;
        }
        if (ok && wordOrder && sys) {
            // Later 32-bit values of this run (and every later transfer) go in the new order.
            sys->m_bLowWordFirst = value != 0 ? TRUE : FALSE;
        }
        if (ok) {
            run.written.append({p.sNum, value});
        } else {
            // Refused by the drive, or not confirmed: it went out and its answer never came.
            run.text += end.RowText(p.sNum, platform::TrText(p.sName)) + QStringLiteral("\r\n");
            ++(end.kind() == CLinkEnd::Kind::Unanswered ? run.unconfirmed : run.failures);
        }
        if (progress)
            progress(i + 1);
        // The port closed (or its close was pressed) while the drive's answer was awaited: the
        // drive may hold the value, and nothing more goes out.
        if (end.EndsRun()) {
            cut = end;
            ++i;
            break;
        }
    }
    // A run cut short never says all were written.
    if (i < list.size() || cut) {
        run.stopped = true;
        if (cut)
            run.text += linkend::RunCutText(*cut, int(run.written.size()), run.unconfirmed, int(list.size()) - i,
                                            i < list.size() ? list[i].sNum : QString()) +
                        QStringLiteral("\r\n");
        if (texts.stopped)
            texts.stopped(int(list.size()), int(run.written.size()));
        return run;
    }
    if (texts.summary)
        run.text += texts.summary(int(list.size()), run.failures, run.unconfirmed);
    return run;
}

bool TryBeginParamTransfer()
{
    bool expected = false;
    return g_bTransferClaimed.compare_exchange_strong(expected, true);
}

void EndParamTransfer()
{
    g_bTransferClaimed = false;
}

bool IsParamTransferRunning()
{
    return g_bTransferClaimed;
}
