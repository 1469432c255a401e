// The parameter page's reads and writes: the commands, the confirmation, the one-shot workers
// and what the page does when they end.
#include "Wnds/Params/DlgParams.h"

#include "AppFlags.h"
#include "TraceLog.h"
#include "Wnds/Params/DlgParamNote.h"
#include "Wnds/Params/DlgParamUploadList.h"
#include "SYSPARAM/LinkEnd.h"
#include "Wnds/Params/ParamTransfer.h"
#include "LangText.h"
#include "controls/MyProgressCtrl.h"
#include "database/ParamValueText.h"
#include "platform/LanguageConf.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"
#include "platform/Adjustable.h"

#include <atomic>
#include <utility>

#define TRANSFER_LOG KLOG("Wnds\\Params\\DlgParams")

using platform::TrSection;
using platform::TrText;

namespace {

const QString kTransferColValue = QStringLiteral("IDS_ParaView_3");
platform::Adjustable<UINT> g_writeTimerMs;

bool LinkUp()
{
    CSysParam *sys = GetSysParam();
    return sys && sys->m_bConnected;
}

}

// The period of the timer that StartParameterWrite sets and OnTimer uses to notice the write
// worker's end.
UINT CDlgParams::WriteTimerMs()
{
    return g_writeTimerMs.Or(kWriteTimerMs);
}

void CDlgParams::SetWriteTimerMs(UINT ms)
{
    g_writeTimerMs.Set(ms);
}

// True while this page's own worker runs or while any transfer holds the program-wide claim. A run
// started from another page therefore also blocks every command of this page.
bool CDlgParams::IsTransferRunning() const
{
    return m_pWorker->IsRunning() || IsParamTransferRunning();
}

// Rebuilds both the transfer list and the checked list from the active parameters, so afterwards
// every transferable row is ticked. The table is then redrawn to show it.
void CDlgParams::BuildAllList(bool bForWrite)
{
    m_arrTransferParameter.clear();
    QList<CDBDataParameter> *checked = CheckedParams();
    if (checked)
        checked->clear();
    if (const QList<CDBDataParameter> *params = ActiveParams()) {
        for (const CDBDataParameter &p : *params) {
            // Display-only parameters (status, identity, versions) are never written.
            if (p.nLimit != 0 || (bForWrite && p.nModify == 2))
                continue;
            // A row with a nonzero nLimit was skipped for reads as well; a row with nModify 2 is
            // skipped only when building for a write.
            if (checked)
                checked->append(p);
            m_arrTransferParameter.append(p);
        }
    }
    RefreshTable();
}

// Fills m_arrTransferParameter for one command and returns false, after telling the user, when the
// link is down or nothing is left to transfer. With bAll the checked list is rebuilt first;
// otherwise the ticked rows are copied in their order, dropping nModify 2 rows only for a write.
bool CDlgParams::PrepareTransfer(bool bWrite, bool bAll)
{
    const QString caption = TrSection(m_strLangSection, bWrite ? QStringLiteral("参数写入") : QStringLiteral("参数读取"));
    if (!LinkUp()) {
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("请连接串口！")), caption, MB_OK, this);
        return false;
    }
    if (bAll) {
        BuildAllList(bWrite);
    } else {
        m_arrTransferParameter.clear();
        if (const QList<CDBDataParameter> *checked = CheckedParams()) {
            for (const CDBDataParameter &p : *checked) {
                // Display-only parameters may be ticked (to be read or watched), never written.
                if (!bWrite || p.nModify != 2)
                    m_arrTransferParameter.append(p);
            }
        }
    }
    // Also reached for a write whose ticked rows were all display-only, or when there are no
    // active parameters.
    if (m_arrTransferParameter.isEmpty()) {
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("请选择功能码！")), caption, MB_OK, this);
        return false;
    }
    return true;
}

void CDlgParams::ReadAllParameters()
{
    // Target 0 makes ApplyReadResults store the values into the parameters themselves; FALSE
    // leaves the note pane as it is.
    if (!IsTransferRunning() && PrepareTransfer(false, true))
        StartParameterRead(0, FALSE);
}

void CDlgParams::ReadCheckedParameters()
{
    if (!IsTransferRunning() && PrepareTransfer(false, false))
        StartParameterRead(0, FALSE);
}

void CDlgParams::WriteAllParameters()
{
    if (IsTransferRunning())
        return;
    // Only the write of all parameters asks for confirmation, and it asks before the link is
    // checked. A user who confirms while the link is down gets the connect message next.
    if (platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("请确认是否需要把所有数据写入驱动器？")),
                                  TrSection(m_strLangSection, QStringLiteral("提示")), MB_OKCANCEL | MB_ICONQUESTION,
                                  this) != IDOK)
        return;
    if (PrepareTransfer(true, true))
        StartParameterWrite();
}

void CDlgParams::WriteCheckedParameters()
{
    if (!IsTransferRunning() && PrepareTransfer(true, false))
        StartParameterWrite();
}

// ---- read ----------------------------------------------------------------------------------------

void CDlgParams::StartParameterRead(int nTarget, BOOL bRefreshNote)
{
    // The target and note flag are stored before any check, so ApplyReadResults uses them once the
    // run ends. A nonzero target only collects values into m_mapDriveValue.
    TRANSFER_LOG << "读取伺服数据";
    m_nReadTarget = nTarget;
    m_bReadRefreshNote = bRefreshNote;
    if (!LinkUp()) {
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("请连接串口！")),
                                  TrSection(m_strLangSection, QStringLiteral("参数读取")), MB_OK, this);
        return;
    }
    if (IsTransferRunning())
        return;
    m_pProgress->SetRange(0, int(m_arrTransferParameter.size()));
    m_pProgress->SetPos(0);
    m_pProgress->SetWindowText(TrSection(m_strLangSection, QStringLiteral("参数读取中，请稍后...")));
    // The worker gets its own list, so later changes to m_arrTransferParameter on the GUI thread
    // do not reach the run.
    QList<CDBDataParameter> list = m_arrTransferParameter;
    // If another run took the claim after the check above, nothing starts, although the progress
    // bar has already been reset.
    if (!TryBeginParamTransfer())
        return;
    // Latched here so the apply step follows the mode the read began in, even if m_bSingleRowRead
    // changes during the run.
    m_bRunSingleRow = m_bSingleRowRead;
    // What it reads is the drive's in the link life of now, on the content of now.
    if (CSysParam *sys = GetSysParam())
        m_readWhere = sys->TakenNow();
    m_pWorker->Start([this, list](const std::atomic<bool> &stop) { ReadWorker(list, stop); });
}

void CDlgParams::ReadWorker(QList<CDBDataParameter> list, const std::atomic<bool> &stop)
{
    // Declared first, so the claim is given back on every return: the empty list, a stopped run
    // and a finished one.
    const ParamTransferClaimEnd claim;
    const platform::WindowRef page(this);
    const platform::WindowRef progress(m_pProgress);
    // An empty list returns before the progress bar is shown and posts no finish message.
    if (list.isEmpty())
        return;
    platform::SendMessage(page, m_nMsgProgressShow, 1);
    const ParamReadTexts texts{TrText(QStringLiteral("【读取失败】【%s】【%s】")),
                               TrText(QStringLiteral("【超过范围】【%s】【范围%d-%d->当前值%d】")),
                               TrText(QStringLiteral("信息提示：当前选项 %d个,读取完毕!"))};
    // A run that lost or refused values says how many, never only that it read them all.
    const ParamReadSummary summary = [](int count, int failures, int outOfRange) {
        const QString n = QString::number(count);
        if (failures && outOfRange)
            return FillLangPlaces(TrText(QStringLiteral("信息提示：选项 %d个,%d个读取失败,%d个数据超过范围!")),
                                  {n, QString::number(failures), QString::number(outOfRange)});
        // Example: 10 parameters with 2 failed reads and none out of range take this form with 10
        // and 2. The last form is used only when the out-of-range count is nonzero, because
        // RunParameterReads calls the summary only when failures or outOfRange is nonzero.
        if (failures)
            return FillLangPlaces(TrText(QStringLiteral("信息提示：选项 %d个,%d个读取失败!")), {n, QString::number(failures)});
        return FillLangPlaces(TrText(QStringLiteral("信息提示：选项 %d个,%d个数据超过范围!")), {n, QString::number(outOfRange)});
    };
    ParamReadRun run = RunParameterReads(
        list, kReadTries, texts, [&](int done) { platform::SendMessage(progress, PBM_SETPOS, WPARAM(done)); }, stop,
        summary);
    platform::SendMessage(page, m_nMsgProgressShow, 0);
    // A stopped run shows no result box and posts nothing, so the page does not apply its partial
    // results.
    if (stop)
        return;
    // Every line of the text ends in CR LF, so the last segment is empty and the second-last one
    // is the closing line. Only that line is logged.
    TRANSFER_LOG << run.text.section(QStringLiteral("\r\n"), -2, -2).toStdString();
    platform::Ui().MessageBox(run.text, TrText(QStringLiteral("读参数结果")), MB_OK, this);
    // Posted rather than sent, so the worker ends without waiting on the GUI thread. The run data
    // travels with the message in a shared pointer.
    platform::PostMessage(page, UM_THREAD_FINISHED, 0, 0, std::make_shared<QList<CRunData>>(std::move(run.runData)));
}

// Matches each successful entry of the settings object's run data with the first active parameter
// of the same code. A value out of range is dropped and leaves that parameter untouched. Returns
// FALSE when the settings object or the parameter list is missing or empty.
BOOL CDlgParams::ApplyReadResults()
{
    CSysParam *sys = GetSysParam();
    QList<CDBDataParameter> *params = ActiveParams();
    if (!sys || sys->m_arrRunData.isEmpty() || !params || params->isEmpty())
        return FALSE;
    // Cleared on every apply, including target 0, which leaves the map empty.
    m_mapDriveValue.clear();
    for (const CRunData &data : sys->m_arrRunData) {
        // A failed read leaves the parameter as it was.
        if (!data.bOk)
            continue;
        for (CDBDataParameter &p : *params) {
            if (p.sNum != data.sNum)
                continue;
            if (!IsParamValueInRange(p, data.iValue))
                break;
            if (m_nReadTarget == 0) {
                p.iCurValue = data.iValue;
                // Marks the row as showing the drive's value, taken from the link state captured
                // when the read started. TakeRecordedValues and the write run rely on this mark.
                sys->TakenFromDrive().Take(p.sNum, m_readWhere);
                UpdateCheckedList(p, TRUE);
                if (m_bReadRefreshNote)
                    m_pDlgParamNote->SetParameter(&p);
            } else {
                m_mapDriveValue[data.sNum] = data.iValue;
            }
            break;
        }
    }
    if (m_bRunSingleRow) {
        // The row read shows what it read, whichever cell is selected now.
        ShowTableValues(m_dlgGrid, kColValue, [this](int row) { return RecordOfRow(row); });
        return TRUE;
    }
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    // The selected row is taken before RefreshTable rebuilds the grid; -1 means that nothing is
    // reselected.
    const int selected = grid ? grid->GetCurSelItemID().m_nRow : -1;
    // The pane shows a record of the table; the rebuild hides it, the reselection shows it again.
    RefreshTable();
    if (selected >= 0)
        m_dlgGrid.SelectRow(selected);
    return TRUE;
}

// ---- write ---------------------------------------------------------------------------------------

void CDlgParams::StartParameterWrite()
{
    const QString caption = TrSection(m_strLangSection, QStringLiteral("参数写入"));
    if (!LinkUp()) {
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("请连接串口！")), caption, MB_OK, this);
        return;
    }
    if (IsTransferRunning())
        return;
    // Display-only parameters never reach the drive, whichever path put them in the list.
    QList<CDBDataParameter> list;
    for (const CDBDataParameter &p : m_arrTransferParameter) {
        if (p.nModify != 2)
            list.append(p);
    }
    // Rows marked as showing the drive's value take the value the settings object recorded, so the
    // confirmation list shows what will be sent.
    TakeRecordedValues(list);
    if (list.isEmpty()) {
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("请选择功能码！")), caption, MB_OK, this);
        return;
    }
    // The range counts the filtered list, so display-only rows do not hold the bar short of its
    // end.
    m_pProgress->SetRange(0, int(list.size()));
    m_pProgress->SetPos(0);
    m_pProgress->SetWindowText(TrSection(m_strLangSection, QStringLiteral("参数写入中，请稍后...")));
    CDlgParamUploadList dlg(this);
    dlg.m_arrParameter = list;
    // Cancelling the upload list starts nothing and leaves the progress bar reset. The claim is
    // taken only after OK.
    if (dlg.Run() != IDOK || !TryBeginParamTransfer())
        return;
    // The user's word is his OK: a stop pressed after it, however soon, ends what has not gone. The
    // write runs on while another page is shown (the program's close ends it at its next row): it
    // is no page's.
    const driveruns::Press press = driveruns::PressNow();
    // The flag is cleared and the timer is set before the worker starts, so OnTimer cannot act on
    // the finish flag of an earlier run.
    m_bWriteFinished = FALSE;
    SetTimer(kWriteTimerId, WriteTimerMs());
    m_bWriteRunning = true;
    m_pWorker->Start([this, list, press](const std::atomic<bool> &stop) { WriteWorker(list, stop, press); });
}

void CDlgParams::EndWriteSoon()
{
    // Only requests the stop; the run checks the flag between rows, so the row being sent still
    // finishes.
    if (m_pWorker)
        m_pWorker->RequestStop();
}

void CDlgParams::WriteWorker(QList<CDBDataParameter> list, const std::atomic<bool> &stop, const driveruns::Press &press)
{
    const ParamTransferClaimEnd claim;
    const platform::WindowRef page(this);
    const platform::WindowRef progress(m_pProgress);
    platform::SendMessage(page, m_nMsgProgressShow, 1);
    ParamWriteTexts texts;
    texts.outOfRange = TrText(QStringLiteral("【超过范围】【%s】【范围%d-%d->当前值%d】"));
    texts.wordOrderQuestion = TrText(QStringLiteral("是否改写P8006的值？此值影响Modbus读写32位参数的顺序!"));
    texts.wordOrderCaption = TrText(QStringLiteral("提示"));
    texts.summary = [](int count, int failures, int unconfirmed) {
        const QString line = linkend::RunSummaryText(count, failures, unconfirmed);
        TRANSFER_LOG << line.toStdString();
        return line + QStringLiteral("\r\n");
    };
    texts.stopped = [](int count, int written) {
        TRANSFER_LOG << FillLangPlaces(QStringLiteral("信息提示：选项%d个,参数写入中断,%d个已写入!"),
                                       {QString::number(count), QString::number(written)})
                            .toStdString();
    };
    const ParamWriteRun run = RunParameterWrites(
        list, kWriteTries, texts,
        [&](int done) { platform::SendMessage(progress, PBM_SETPOS, WPARAM(done)); },
        stop, press);
    platform::SendMessage(page, m_nMsgProgressShow, 0);
    // A stop suppresses the result box; the stopped callback above has only logged the counts.
    if (!stop)
        platform::Ui().MessageBox(run.text, TrText(QStringLiteral("写参数结果")), MB_OK);
    // These flags are set after the result box returns; OnTimer sees m_bWriteFinished on its next
    // tick.
    m_bWriteRunning = false;
    m_bWriteFinished = TRUE;
}

void CDlgParams::OnTimer(UINT_PTR id)
{
    // Other timer ids go to the base class.
    if (id != kWriteTimerId) {
        CDialogExMid::OnTimer(id);
        return;
    }
    // The first tick after the worker ends gives the grid its focus back and kills the timer, so
    // the timer stops only once a write is done.
    if (m_bWriteFinished) {
        FocusGrid();
        m_bWriteFinished = FALSE;
        KillTimer(kWriteTimerId);
    }
}

LRESULT CDlgParams::OnGridEnter(WPARAM, LPARAM)
{
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    if (!m_pDlgParamNote || !grid)
        return 0;
    const platform::GridItemID cur = grid->GetCurSelItemID();
    CAppFlags *flags = GetAppFlags();
    // Enter writes only with a selected cell in the value column, the application's enter-write
    // flag set, and the note pane visible.
    if (cur.m_nRow < 0 || cur.m_nColumn < 0 || !flags || !flags->m_bIsEnterWriteDriver
        || m_dlgGrid.GetColumnFieldId(cur.m_nColumn) != kTransferColValue || !m_pDlgParamNote->isVisibleTo(this))
        return 0;
    // Reading the flag also clears it, so only one Enter after a refusal is swallowed.
    if (std::exchange(m_bEditRefused, false)) {
        // The refusal has told the user; the cell shows the drive's value again.
        FocusGrid();
        return 0;
    }
    TRANSFER_LOG << "Do Write To Servo";
    m_pDlgParamNote->WriteValue();
    FocusGrid();
    return 0;
}

void CDlgParams::SortParametersByAddress(QList<CDBDataParameter> &list)
{
    // A selection sort, ascending by address compared as unsigned 32-bit values, so an address
    // with the top bit set sorts last. Rows with equal addresses need not keep their order.
    for (int i = 0; i + 1 < list.size(); ++i) {
        int smallest = i;
        for (int j = i + 1; j < list.size(); ++j) {
            if (std::uint32_t(list[j].dwAddress) < std::uint32_t(list[smallest].dwAddress))
                smallest = j;
        }
        if (smallest != i)
            list.swapItemsAt(i, smallest);
    }
}

void CDlgParams::TakeRecordedValues(QList<CDBDataParameter> &list)
{
    const CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    // Only rows marked as taken from the drive change. A row whose recorded value is unknown keeps
    // its own iCurValue.
    for (CDBDataParameter &p : list) {
        if (!sys->TakenFromDrive().Holds(p.sNum))
            continue;
        // Outside its range too: the run refuses it, where the value it replaced would undo the
        // drive's.
        if (const std::optional<std::int32_t> now = sys->RecordedParam(p))
            p.iCurValue = *now;
    }
}
