/*
 * Shows the live state, mode and connector label of each DI and DO line, refreshed on a timer.
 * Each tick starts a round on the page's worker. The round reads a copy of the rows (the state
 * word, each line's reference, then the function registers) and posts the copy back. OnRound takes
 * the copy only if the drive's link life is still the one the round began in; otherwise the rows
 * forget what was read. The first round shows a progress bar and reports a failed or held
 * parameter read in a box, while later rounds stay quiet. Rows keep their connector labels across
 * rounds, and the tables are rebuilt from the rows after each change.
 */
#include "DlgDiShowSet.h"
#include "Registers.h"

#include "AppFlags.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "controls/MyProgressCtrl.h"
#include "grid/DlgBCGGrid.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "grid/TableColors.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "platform/Adjustable.h"

#include <atomic>

namespace {

// Refresh period that can be set at run time; while unset, RefreshMs falls back to kRefreshMs.
platform::Adjustable<UINT> g_refreshMs;

}

UINT CDlgDiShowSet::RefreshMs()
{
    return g_refreshMs.Or(kRefreshMs);
}

void CDlgDiShowSet::SetRefreshMs(UINT ms)
{
    g_refreshMs.Set(ms);
}

CDlgDiShowSet::CDlgDiShowSet() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgDiShowSet");
}

bool CDlgDiShowSet::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    m_pProgress = new CMyProgressCtrl(this);
    platform::SetCtrlId(m_pProgress, 255);
    const QPoint c = rect().center();
    m_pProgress->setGeometry(QRect(QPoint(c.x(), c.y() - 40), QPoint(c.x() + 400, c.y() + 30)));
    m_pProgress->hide();

    m_pDiGrid = CDlgBCGGrid::CreateForTable(this, QStringLiteral("XML_DI_SHOW_SET"));
    m_pDoGrid = CDlgBCGGrid::CreateForTable(this, QStringLiteral("XML_DO_SHOW_SET"));

    BuildDiDoRows(ActiveParameterTable(), m_lists);
    ApplyConnectorLabels();
    // Every change of link (the drive lost, another on the port) takes what was read with it.
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    // The first round starts before the tables fill, so the tables show the freshly built rows
    // until that round reports back.
    StartRefresh();
    FillDiTable();
    FillDoTable();
    StartShowTimer();
    OnSize(width(), height());
    return true;
}

void CDlgDiShowSet::ApplyConnectorLabels()
{
    // The lines a product lacks keep their label.
    const int product = ActiveProductId();
    for (int i = 0; i < kDiLineCount; ++i) {
        const QString label = ConnectorLabel(false, i, product);
        // An empty label leaves the name that came from the parameter table.
        if (!label.isEmpty())
            m_lists.arrDi[std::size_t(i)].strName = label;
    }
    for (int i = 0; i < kDoLineCount; ++i) {
        const QString label = ConnectorLabel(true, i, product);
        if (!label.isEmpty())
            m_lists.arrDo[std::size_t(i)].strName = label;
    }
}

void CDlgDiShowSet::StartShowTimer()
{
    CSysParam *sys = GetSysParam();
    // The box only warns: the timer is set in either case.
    if (!sys || !sys->m_bConnected)
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_DlgSoftWarning_1")), QString(), MB_OK, this);
    // The refresh runs whatever the link was at creation: it reads only while on line, so a
    // page made before the drive came up follows it once it does.
    m_nTimerID = int(kShowTimer);
    m_nElapse = RefreshMs();
    SetTimer(kShowTimer, m_nElapse);
}

void CDlgDiShowSet::OnTimer(UINT_PTR id)
{
    CDialogExMid::OnTimer(id);
    if (id != kShowTimer)
        return;
    // StartRefresh declines only when the worker runs or the page is off line, so with no worker
    // running the page is off line here, and the tables are redrawn from rows whose states were
    // blanked.
    if (!StartRefresh() && !m_worker.IsRunning()) {
        // Off line nothing is read: no state is the drive's now.
        if (!GetAppFlags()->m_bOnline) {
            MarkStatesUnknown(m_lists.arrDi);
            MarkStatesUnknown(m_lists.arrDo);
        }
        FillDiTable();
        FillDoTable();
    }
}

void CDlgDiShowSet::ForgetDriveValues()
{
    ForgetDriveReads(m_lists);
    FillDiTable();
    FillDoTable();
}

BYTE CDlgDiShowSet::ActiveState(bool bitSet, int reference)
{
    // The state is 1 when the line's bit matches its reference, either bit set with reference 1 or
    // bit clear with reference 0. For example, bit 1 with reference 0 gives 0, and a reference
    // other than 0 or 1 always gives 0.
    return (bitSet && reference == 1) || (!bitSet && reference == 0) ? 1 : 0;
}

void CDlgDiShowSet::ReadSide(std::vector<CDiDoItem> &rows, const std::vector<CDiDoRegister> &regs, WORD stateReg,
                             WORD referenceBase, const std::atomic<bool> &stop, bool *pParamsFailed,
                             bool *pParamsHeld, bool *pStatesFailed, const platform::WindowRef &progress)
{
    int word = 0;
    // A stop before the read skips it, and the skip is not counted as a failure.
    const bool wordOk = !stop && ReadStatusRegister(stateReg, &word, kAttempts);
    if (!wordOk && !stop)
        *pStatesFailed = true;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        int reference = 0;
        // Each line's reference sits two registers after the previous one, so line k=3 reads
        // referenceBase+6. Without the state word no reference is read, and every row's state
        // becomes unknown.
        const bool refOk = wordOk && !stop && ReadStatusRegister(WORD(referenceBase + 2 * k), &reference, kAttempts);
        if (refOk) {
            rows[k].bState = ActiveState((word >> k) & 1, reference);
            rows[k].bStateKnown = true;
        } else {
            // A failure is counted only when the word was read and no stop came, so a stop or a
            // failed word read does not add a second count.
            rows[k].bStateKnown = false;
            *pStatesFailed = *pStatesFailed || (wordOk && !stop);
        }
    }
    // Function parameters are read even when the states failed; the position goes out only when a
    // progress window was given.
    const int failed = ReadDiDoRegisters(regs, rows, kAttempts, &stop, [&progress](int pos) {
        if (progress)
            platform::PostMessage(progress, PBM_SETPOS, WPARAM(pos), 0);
    });
    if (failed > 0) {
        *pParamsFailed = true;
        // A failure while the drive streams marks the read as held, which OnRound reports instead
        // of a plain failure.
        if (CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming)
            *pParamsHeld = true;
    }
}

bool CDlgDiShowSet::StartRefresh()
{
    // Returning false tells OnTimer that no round started.
    if (m_worker.IsRunning() || !GetAppFlags()->m_bOnline)
        return false;
    platform::WindowRef progress;
    // Only the first parameter read shows the progress bar; later rounds run without it, and the
    // DO side never drives it.
    if (!m_bParamsReadOnce) {
        m_pProgress->SetPos(0);
        m_pProgress->show();
        progress = platform::WindowRef(m_pProgress);
    }
    auto round = std::make_shared<Round>();
    // The worker reads into its own copy, so the page's rows change only when OnRound copies the
    // result in.
    round->lists = m_lists;
    if (CSysParam *sys = GetSysParam())
        round->nLife = sys->DriveValues().Life();
    m_worker.Start([round, progress, ref = GetWindowRef()](const std::atomic<bool> &stop) {
        CDiDoLists &l = round->lists;
        ReadSide(l.arrDi, l.regDi, reg::kDiState, reg::kDi1Function, stop, &round->bParamsFailed, &round->bParamsHeld,
                 &round->bStatesFailed, progress);
        ReadSide(l.arrDo, l.regDo, reg::kDoState, reg::kDo1Function, stop, &round->bParamsFailed, &round->bParamsHeld,
                 &round->bStatesFailed, platform::WindowRef());
        // The round is posted back even when a stop cut it short.
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, round);
    });
    return true;
}

void CDlgDiShowSet::OnRound(const Round &round)
{
    ++m_nRounds;
    // Begun on a link that has changed since: what it read may be another drive's, or none.
    CSysParam *sys = GetSysParam();
    if (sys && round.nLife != sys->DriveValues().Life()) {
        ForgetDriveValues();
        TellStatesUnread(round);
        return;
    }
    // Values and states come from the round; the rows keep their labels.
    for (std::size_t i = 0; i < m_lists.arrDi.size(); ++i) {
        // The whole row is taken from the round, then the label that ApplyConnectorLabels set is
        // put back.
        const QString label = m_lists.arrDi[i].strName;
        m_lists.arrDi[i] = round.lists.arrDi[i];
        m_lists.arrDi[i].strName = label;
    }
    for (std::size_t i = 0; i < m_lists.arrDo.size(); ++i) {
        const QString label = m_lists.arrDo[i].strName;
        m_lists.arrDo[i] = round.lists.arrDo[i];
        m_lists.arrDo[i].strName = label;
    }
    FillDiTable();
    FillDoTable();
    TellStatesUnread(round);
    // This flag flips only on a round of the current life, so a discarded first round leaves the
    // progress bar up for the next round.
    if (!m_bParamsReadOnce) {
        m_bParamsReadOnce = true;
        m_pProgress->hide();
        // Only a failure is worth a box: a read that worked shows itself in the tables.
        // A capture that holds the line is no failure of the link: the rows fill once it ends.
        if (round.bParamsHeld)
            platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_StreamHeldRead")),
                                      LoadLangString(QStringLiteral("IDS_StreamHeldReadCaption")), MB_OK, this);
        else if (round.bParamsFailed)
            platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("功能参数读入失败")) + QStringLiteral("\r\n"),
                                      TrSection(m_strLangSection, QStringLiteral("读参数结果")), MB_OK, this);
    }
}

// The first failure sets the flag and shows the notice, and repeated failures show nothing. A
// round whose states all answered sets the flag back to false, so a later failure is told again.
void CDlgDiShowSet::TellStatesUnread(const Round &round)
{
    // The states the drive left unanswered are blank: said once, until a read gives them.
    if (round.bStatesFailed && !std::exchange(m_bStateFailureTold, true))
        platform::Ui().Notice(TrText(QStringLiteral("驱动器未回答DI/DO状态的读取：状态未知，显示为空。")),
                              TrSection(m_strLangSection, QStringLiteral("提示")), this,
                              QStringLiteral("dido-show-states-unread"));
    else if (!round.bStatesFailed)
        m_bStateFailureTold = false;
}

CGridRowDataMap CDlgDiShowSet::BuildRows(const std::vector<CDiDoItem> &rows, bool isDo, int productId)
{
    const QString stateColumn = isDo ? QStringLiteral("Do状态") : QStringLiteral("Di状态");
    // Indices are zero-based; on compact products the row at this index is left out.
    const std::size_t missing = isDo ? 4 : 6;  // DO5, DI7
    CGridRowDataMap out;
    std::int64_t next = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CDiDoItem &item = rows[k];
        // Rows with a mode value of -1 are left out as well. Keys are renumbered from 0, so
        // skipping index 6 gives the eighth row the key 6.
        if (item.nModeValue == -1 || (k == missing && IsCompactProduct(productId)))
            continue;
        CGridRowData row;
        // A state the drive did not give (its read failed, the link changed, off line) is no
        // level at all: a blank cell on the stale ground, with no lamp.
        if (item.bStateKnown)
            InsertGridCellData(stateColumn, QString::number(item.bState), row, 0, 14, -1, {},
                               {TrText(QStringLiteral("无效")), TrText(QStringLiteral("有效"))}, {},
                               isDo ? std::vector<QString>{TrText(QStringLiteral("输出状态ON")), TrText(QStringLiteral("输出状态OFF"))}
                                    : std::vector<QString>{TrText(QStringLiteral("输入状态ON")), TrText(QStringLiteral("输入状态OFF"))});
        else
            InsertGridCellData(stateColumn, QString(), row, 0, 0, -1, {kStaleCellBack});
        // The mode text is blank when DiDoValueShown rejects the mode's known flag.
        AddGridCellValue(QStringLiteral("模式"), row, "%s",
                         (DiDoValueShown(item.bModeKnown) ? DiDoOptionText(item.mapModeOptions, item.nModeValue) : QString())
                             .toUtf8()
                             .constData());
        AddGridCellValue(QStringLiteral("连接器"), row, "%s", item.strName.toUtf8().constData());
        out[next++] = row;
    }
    return out;
}

void CDlgDiShowSet::FillDiTable()
{
    if (m_pDiGrid) {
        m_pDiGrid->SetRowDataMap(BuildRows(m_lists.arrDi, false, ActiveProductId()));
        m_pDiGrid->FillRows();
    }
}

void CDlgDiShowSet::FillDoTable()
{
    if (m_pDoGrid) {
        m_pDoGrid->SetRowDataMap(BuildRows(m_lists.arrDo, true, ActiveProductId()));
        m_pDoGrid->FillRows();
    }
}

void CDlgDiShowSet::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_pDiGrid || !m_pDoGrid)
        return;
    // The DI grid takes the top two thirds and the DO grid the rest after a 5-pixel gap. With cy
    // 600, DI spans 0 to 400 and DO starts at 405 with height 200.
    const int top = 2 * cy / 3;
    m_pDiGrid->setGeometry(0, 0, cx, top);
    m_pDoGrid->setGeometry(0, top + 5, cx, cy - top);
}

LRESULT CDlgDiShowSet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_PAGE_ACTIVATE:
        // Activation only reapplies the labels for the product now active; the tables show them at
        // their next fill.
        ApplyConnectorLabels();
        return 0;
    case UM_THREAD_FINISHED:
        if (auto round = Payload<Round>())
            OnRound(*round);
        return 0;
    case UM_DRIVE_LINK_LIFE:
        // A change of link life blanks what was read at once, without waiting for the next round.
        ForgetDriveValues();
        return 0;
    case UM_THEME_CHANGED:
        // The base handles the theme first, so the grids pick up its colors.
        CDialogExMid::WindowProc(msg, wParam, lParam);
        if (m_pDiGrid)
            m_pDiGrid->ApplyGridColors();
        if (m_pDoGrid)
            m_pDoGrid->ApplyGridColors();
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_DlgDiShowSet.cpp"
