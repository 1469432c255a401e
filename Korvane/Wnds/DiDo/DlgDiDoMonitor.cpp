#include "DlgDiDoMonitor.h"
#include "Registers.h"
#include "grid/TableColors.h"

#include "AppFlags.h"
#include "LangText.h"
#include "SYSPARAM/LinkEnd.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "Wnds/DiDo/DiDoGrid.h"
#include "controls/MiniGridCtrl.h"
#include "controls/MyProgressCtrl.h"
#include "platform/ControlId.h"
#include "platform/InputRules.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "platform/Adjustable.h"

#include <QCheckBox>
#include <QTableView>

#include <atomic>
#include <utility>
#include <optional>
#include <chrono>
#include <thread>

namespace {

platform::Adjustable<int> g_forcePauseMs;

// UM_THREAD_FINISHED's wParam when a job's writes are over and its read-back follows.
constexpr WPARAM kWritesOverMsg = 1;

// Up to `budget` attempts at one write; answers whether it went through, spends the budget.
// `reached` learns whether a try may have reached the drive (one it did not answer may have).
bool WriteWithin(CSysParam &sys, WORD addr, WORD value, int &budget, bool *reached = nullptr)
{
    while (budget > 0) {
        --budget;
        const bool ok = sys.WriteReg(addr, value);
        if (reached && CLinkEnd::OfWrite(ok).kind() != CLinkEnd::Kind::NotSent)
            *reached = true;
        if (ok)
            return true;
        // The user's press was dropped: no try of it goes any more.
        if (driveruns::PressDropped() != 0)
            return false;
    }
    return false;
}

}

int CDlgDiDoMonitor::ForcePauseMs()
{
    return g_forcePauseMs.Or(kForcePauseMs);
}

void CDlgDiDoMonitor::SetForcePauseMs(int ms)
{
    g_forcePauseMs.Set(ms);
}

CDlgDiDoMonitor::CDlgDiDoMonitor() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgDiDoMonitor");
    m_pForceDi = new QCheckBox(QStringLiteral("强制Di输入"), this);
    platform::SetCtrlId(m_pForceDi, IDC_FORCE_DI);
    m_pForceDi->setToolTip(TrSection(m_strLangSection, QStringLiteral("允许强制DI输入")));
    m_pForceDo = new QCheckBox(QStringLiteral("强制Do输出"), this);
    platform::SetCtrlId(m_pForceDo, IDC_FORCE_DO);
    m_pForceDo->setToolTip(TrSection(m_strLangSection, QStringLiteral("允许强制DO输出")));
    // A burst of clicks on a switch is the first click's word: one that switches forcing off is
    // never dropped, one that would switch it on again only after a quiet interval.
    for (QCheckBox *box : {m_pForceDi, m_pForceDo}) {
        platform::MarkOneClick(box);
        platform::SetPressKind(box, [box](const QPoint &) {
            return box->isChecked() ? platform::PressKind::TowardStop : platform::PressKind::Undo;
        });
    }
    connect(m_pForceDi, &QCheckBox::clicked, this, [this] { OnForceSwitch(false); });
    connect(m_pForceDo, &QCheckBox::clicked, this, [this] { OnForceSwitch(true); });
    connect(&m_owedRetry, &QTimer::timeout, this, [this] {
        if (!m_bOffOwed) {
            m_owedRetry.stop();
            return;
        }
        // The port's opening sent it, and the drive took it.
        if (!driveruns::Owes(this)) {
            ForcingEnded();
            return;
        }
        // A closed port is waited for: the off goes as soon as it is open again.
        CSysParam *sys = GetSysParam();
        if (sys && sys->m_SeriesPort.m_bOpen && !m_worker.IsRunning() && !m_bEnding)
            SendForceOff();
    });
    driveruns::Register(this);
}

CDlgDiDoMonitor::~CDlgDiDoMonitor()
{
    driveruns::Settle(this);
    driveruns::Unregister(this);
}

void CDlgDiDoMonitor::ForcingEnded()
{
    m_bOffOwed = false;
    driveruns::Settle(this);
    m_owedRetry.stop();
    m_bForceDi = m_bForceDo = false;
    m_pForceDi->setChecked(false);
    m_pForceDo->setChecked(false);
}

QString CDlgDiDoMonitor::RunName() const
{
    return TrText(QStringLiteral("DI/DO强制"));
}

void CDlgDiDoMonitor::EndFor(End why)
{
    // The emergency stop ends motion; forced inputs are the user's to end.
    if (why == End::EmergencyStop || !MayRun() || m_bEnding)
        return;
    SendForceOff();
}

void CDlgDiDoMonitor::SendForceOff()
{
    m_bEnding = true;
    auto job = std::make_shared<Job>();
    job->bEndForcing = true;
    job->lists = m_lists;
    m_job = job;
    m_worker.Start([job, ref = GetWindowRef()](const std::atomic<bool> &) {
        // The off is forcing's return to rest: never dropped.
        const driveruns::OffScope off;
        if (CSysParam *sys = GetSysParam()) {
            int budget = kForceBudget;
            job->bEnded = WriteWithin(*sys, reg::kForceEnable, ForceEnableWord(false, false), budget);
        }
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, job);
    });
}

bool CDlgDiDoMonitor::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    m_pProgress = MakeDiDoProgress(this);
    auto make = [this](int id, bool isDo) {
        return MakeDiDoGrid(this, id, m_strLangSection,
                            {{isDo ? "Do状态" : "Di状态", 160}, {"名称", 160}, {"执行", 160}, {"模式", 160}});
    };
    m_pDiGrid = make(IDC_DI_GRID, false);
    m_pDoGrid = make(IDC_DO_GRID, true);
    // A press on a row's "执行" forces or frees a terminal, and turns the cell over: a burst of
    // presses is its first press, whichever way that went (the later ones meant the same cell
    // the user saw before).
    for (CMiniGridCtrl *grid : {m_pDiGrid, m_pDoGrid}) {
        for (int v = 0; v < 3; ++v) {
            QTableView *view = grid->View(v);
            if (!view)
                continue;
            QWidget *port = view->viewport();
            platform::MarkOneClick(port, [grid, port](const QPoint &p) {
                const platform::GridItemID hit = grid->HitTest(port->mapTo(grid, p));
                return !hit.IsNull() && hit.m_nColumn == 2;
            });
        }
    }
    BuildDiDoRows(ActiveParameterTable(), m_lists);
    // Every change of link (the drive lost too) takes what was read with it.
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    WarnWhenOffline(this);
    InitDiData();
    InitDoData();
    OnSize(width(), height());
    return true;
}

void CDlgDiDoMonitor::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_pDiGrid)
        return;
    // Inputs take the upper half with their switch under them, outputs the lower half with
    // theirs. The grids give up height first: however low the page, both switches stay on it.
    constexpr int kSwitchRow = 30, kSwitchHeight = 24;
    const int gridHeight = std::max(0, (cy - 2 * kSwitchRow) / 2);
    m_pDiGrid->setGeometry(0, 0, cx, gridHeight);
    m_pForceDi->setGeometry(10, gridHeight + 3, 200, kSwitchHeight);
    m_pDoGrid->setGeometry(0, gridHeight + kSwitchRow, cx, std::max(0, cy - 2 * kSwitchRow - gridHeight));
    m_pForceDo->setGeometry(10, cy - kSwitchRow + 3, 200, kSwitchHeight);
    if (m_pProgress)
        m_pProgress->setGeometry(QRect(QPoint(cx / 2, cy / 2 - 40), QPoint(cx / 2 + 400, cy / 2 + 30)));
}

int CDlgDiDoMonitor::LineOfRow(bool isDo, int row) const
{
    return DiDoLineOfRow(isDo ? m_doRowLine : m_diRowLine, row);
}

void CDlgDiDoMonitor::FillGrid(bool isDo)
{
    CMiniGridCtrl *grid = Grid(isDo);
    if (!grid)
        return;
    const int lacking = isDo && IsCompactProduct(ActiveProductId()) ? 4 : -1;  // DO5
    FillDiDoGrid(grid, isDo ? m_lists.arrDo : m_lists.arrDi, 4, lacking, isDo ? m_doRowLine : m_diRowLine,
                 [&](platform::GridRow *row, int line, const CDiDoItem &item) {
                     // A state not read (or whose read failed) is no level at all: the cell stays
                     // blank on the stale ground, with no lamp.
                     platform::GridItem *state = nullptr;
                     if (item.bStateKnown) {
                         state = new CMiniRadioItem(TrText(QStringLiteral("低电平")), TrText(QStringLiteral("高电平")),
                                                    item.bState);
                     } else {
                         state = new platform::GridItem(QString());
                         state->SetReadOnly(true);
                         state->SetBackgroundColor(kStaleCellBack, false);
                     }
                     row->ReplaceItem(0, state);
                     row->ReplaceItem(1, new platform::GridItem(TrSection(m_strLangSection,
                                                                          QString::fromUtf8(isDo ? "输出%1" : "输入%1"))
                                                                    .arg(line + 1)));
                     row->ReplaceItem(2, new platform::GridCheckItem(item.bState != 0));
                     // The page shows the mode and never writes it: a choice made here would go nowhere.
                     platform::GridItem *mode = MakeDiDoChoice(item.mapModeOptions, item.nModeValue, item.bModeKnown);
                     mode->SetReadOnly(true);
                     row->ReplaceItem(3, mode);
                 });
}

bool CDlgDiDoMonitor::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    if (m_pDiGrid && m_pDoGrid) {
        FillGrid(false);
        FillGrid(true);
    }
    return ok;
}

void CDlgDiDoMonitor::InitDiData()
{
    FillGrid(false);
}

void CDlgDiDoMonitor::InitDoData()
{
    FillGrid(true);
}

// ---- the worker ---------------------------------------------------------------------------

void CDlgDiDoMonitor::ReadAll(Job &job, const std::atomic<bool> &stop)
{
    const auto side = [&stop, &job](std::vector<CDiDoItem> &rows, const std::vector<CDiDoRegister> &regs, WORD stateReg) {
        int word = 0;
        if (!stop && ReadStatusRegister(stateReg, &word, kAttempts)) {
            ApplyStateWord(rows, WORD(word));
        } else {
            MarkStatesUnknown(rows);
            job.bStateReadFailed = job.bStateReadFailed || !stop;
        }
        ReadDiDoRegisters(regs, rows, kAttempts, &stop);
    };
    side(job.lists.arrDi, job.lists.regDi, reg::kDiState);
    side(job.lists.arrDo, job.lists.regDo, reg::kDoState);
    job.bStatesRead = !job.bStateReadFailed && !stop;
    // The switches show what the drive forces, not what this page last asked: forcing set
    // before a restart (or by another program) is still on in the drive.
    CSysParam *sys = GetSysParam();
    for (int i = 0; sys && !stop && !job.bEnableRead && i < kAttempts; ++i) {
        int enable = 0;
        if (sys->ReadReg(reg::kForceEnable, &enable)) {
            job.bEnableRead = true;
            job.wEnable = WORD(enable);
        }
    }
}

void CDlgDiDoMonitor::Force(Job &job, const std::atomic<bool> &stop)
{
    CSysParam *sys = GetSysParam();
    if (!sys || stop) {
        job.bWritesOver = true;
        return;
    }
    const WORD enable = ForceEnableWord(job.bForceDi, job.bForceDo);
    // The click's writes: an emergency stop pressed after it, or the page's leaving, drops what
    // has not gone out.
    const driveruns::PressScope pressed(job.press);
    // The emergency stop's gate knows a start by what the write does: one that sets an input, an
    // output or a side's forcing the drive did not have drives something and is refused; one
    // that only takes forcing away goes out.
    const auto write = [&](WORD addr, WORD value, WORD had, int &budget) {
        std::optional<driveruns::StartScope> starts;
        if ((value & ~had) != 0)
            starts.emplace();
        const bool ok = WriteWithin(*sys, addr, value, budget, addr == reg::kForceEnable ? &job.bEnableReached : nullptr);
        if (!ok && (job.dropped = driveruns::PressDropped()) == 0 &&
            CSysParam::LastLinkError() == driveruns::kErrEmergencyStop)
            job.bRefused = true;
        return ok;
    };
    if (job.nForceSide >= 0) {
        const bool isDo = job.nForceSide == 1;
        std::vector<CDiDoItem> &rows = isDo ? job.lists.arrDo : job.lists.arrDi;
        const WORD word = ForcedWord(rows);
        // One budget serves both writes: the enable word only follows a forced word that arrived.
        int budget = kForceBudget;
        if (write(isDo ? reg::kForcedDo : reg::kForcedDi, word, job.wPrevForced, budget)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ForcePauseMs()));
            write(reg::kForceEnable, enable, job.wPrevEnable, budget);
        } else if (job.nForceLine >= 0 && std::size_t(job.nForceLine) < rows.size()) {
            // Not written: the row shows what the drive has, not what was asked.
            CDiDoItem &item = rows[std::size_t(job.nForceLine)];
            item.bState = item.bState ? 0 : 1;
        }
    }
    if (job.nSwitchSide >= 0) {
        int budget = kForceBudget;
        write(reg::kForceEnable, enable, job.wPrevEnable, budget);
    }
    job.bWritesOver = true;
    if (job.nSwitchSide >= 0) {
        if (job.nSwitchSide == 1)
            ReadDiDoRegisters(job.lists.regDo, job.lists.arrDo, kAttempts, &stop);
        else
            ReadDiDoRegisters(job.lists.regDi, job.lists.arrDi, kAttempts, &stop);
    }
}

void CDlgDiDoMonitor::ForgetDriveValues()
{
    ForgetDriveReads(m_lists);
    InitDiData();
    InitDoData();
}

void CDlgDiDoMonitor::Run(std::shared_ptr<Job> job)
{
    job->nLinkLife = m_nLinkLife;
    job->lists = m_lists;
    job->bForceDi = m_bForceDi;
    job->bForceDo = m_bForceDo;
    job->bOnline = GetAppFlags()->m_bOnline;
    job->press = PressOnPage();
    m_job = job;
    m_worker.Start([job, ref = GetWindowRef()](const std::atomic<bool> &stop) {
        Force(*job, stop);
        // The read-back of a slow drive takes seconds: the page shows the writes' outcome first.
        if (job->nForceSide >= 0 || job->nSwitchSide >= 0)
            platform::PostMessage(ref, UM_THREAD_FINISHED, kWritesOverMsg, 0,
                                  std::make_shared<WritesOutcome>(WritesOutcome::Of(*job)));
        // A page left reads nothing more: it reads again when it is shown.
        if (job->bOnline && job->dropped != driveruns::kErrPageLeft)
            ReadAll(*job, stop);
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, job);
    });
}

// ---- user actions -------------------------------------------------------------------------

void CDlgDiDoMonitor::StartRead()
{
    if (m_worker.IsRunning())
        return;
    m_bWaitDialog = true;
    ShowProgress(TrSection(m_strLangSection, QStringLiteral("读取数据中...")), GetWindowRef(), this);
    Run(std::make_shared<Job>());
}

void CDlgDiDoMonitor::OnGridClick(bool isDo, int row, int column)
{
    // One drive action at a time: a click while one runs is not taken, and the user is told.
    if (m_worker.IsRunning()) {
        if (column == 2 && LineOfRow(isDo, row) >= 0)
            TellBusy();
        return;
    }
    auto job = std::make_shared<Job>();
    job->wPrevEnable = ForceEnableWord(m_bForceDi, m_bForceDo);
    const int line = LineOfRow(isDo, row);
    if (column == 2 && line >= 0) {
        job->wPrevForced = ForcedWord(isDo ? m_lists.arrDo : m_lists.arrDi);
        bool &forcing = isDo ? m_bForceDo : m_bForceDi;
        bool yes = forcing;
        if (!yes && platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("是否强制执行")),
                                              TrSection(m_strLangSection, QStringLiteral("提示")),
                                              MB_YESNO | MB_ICONINFORMATION, this) == IDYES) {
            ForceBox(isDo)->setChecked(true);
            forcing = true;
            yes = true;
        }
        if (yes) {
            m_bOffOwed = false;
            driveruns::Settle(this);
            CDiDoItem &item = (isDo ? m_lists.arrDo : m_lists.arrDi)[std::size_t(line)];
            item.bState = item.bState ? 0 : 1;
            job->nForceSide = isDo ? 1 : 0;
            job->nForceLine = line;
        }
    }
    Run(job);
}

void CDlgDiDoMonitor::OnForceSwitch(bool isDo)
{
    QCheckBox *box = ForceBox(isDo);
    if (m_worker.IsRunning()) {
        // Not taken: the box goes back to what the drive was told, and the user learns why.
        box->setChecked(isDo ? m_bForceDo : m_bForceDi);
        TellBusy();
        return;
    }
    // Switching forcing on (a click or Space on the box) re-applies the forced word: the same
    // question as a click on a cell asks first.
    if (box->isChecked() && !(isDo ? m_bForceDo : m_bForceDi) &&
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("是否强制执行")),
                                  TrSection(m_strLangSection, QStringLiteral("提示")), MB_YESNO | MB_ICONINFORMATION,
                                  this) != IDYES) {
        box->setChecked(false);
        return;
    }
    auto job = std::make_shared<Job>();
    job->wPrevEnable = ForceEnableWord(m_bForceDi, m_bForceDo);
    (isDo ? m_bForceDo : m_bForceDi) = box->isChecked();
    // The user's new word replaces an off still owed.
    m_bOffOwed = false;
    driveruns::Settle(this);
    job->nSwitchSide = isDo ? 1 : 0;
    Run(job);
}

void CDlgDiDoMonitor::TellBusy()
{
    platform::Ui().Notice(TrSection(m_strLangSection, QStringLiteral("正在读写驱动器，本次点击未执行，请稍后再试。")),
                          TrSection(m_strLangSection, QStringLiteral("提示")), this, QStringLiteral("dido-busy"));
}

CDlgDiDoMonitor::WritesOutcome CDlgDiDoMonitor::WritesOutcome::Of(const Job &job)
{
    WritesOutcome o;
    o.bEnableReached = job.bEnableReached;
    o.wPrevEnable = job.wPrevEnable;
    o.nForceSide = job.nForceSide;
    o.nForceLine = job.nForceLine;
    o.bRefused = job.bRefused;
    o.dropped = job.dropped;
    if (job.nForceSide >= 0 && job.nForceLine >= 0) {
        const std::vector<CDiDoItem> &done = job.nForceSide == 1 ? job.lists.arrDo : job.lists.arrDi;
        if (std::size_t(job.nForceLine) < done.size()) {
            o.bForcedRowKnown = true;
            o.bForcedRowState = done[std::size_t(job.nForceLine)].bState;
        }
    }
    return o;
}

void CDlgDiDoMonitor::OnWritesOver(const WritesOutcome &outcome)
{
    // Left while they were on their way: forcing goes off after the job (and the user was told).
    if ((m_job && m_job->bLeftWriting) || outcome.dropped == driveruns::kErrPageLeft)
        return;
    // The switches go back only where the drive surely has the word of before: a try it left
    // unanswered may have set it, and then forcing stays a run the close ends.
    if (!outcome.bEnableReached) {
        m_bForceDi = (outcome.wPrevEnable & ForceEnableWord(true, false)) != 0;
        m_bForceDo = (outcome.wPrevEnable & ForceEnableWord(false, true)) != 0;
        m_pForceDi->setChecked(m_bForceDi);
        m_pForceDo->setChecked(m_bForceDo);
    }
    if (outcome.bForcedRowKnown) {
        const bool isDo = outcome.nForceSide == 1;
        std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
        if (std::size_t(outcome.nForceLine) < rows.size()) {
            rows[std::size_t(outcome.nForceLine)].bState = outcome.bForcedRowState;
            FillGrid(isDo);
        }
    }
    // Told over rows that already show what the drive has, not what was refused. A click
    // dropped by the page's leaving was told at the leave.
    if (outcome.bRefused || outcome.dropped == driveruns::kErrEmergencyStop)
        platform::Ui().MessageBox(outcome.bRefused ? driveruns::RefusalText()
                                                     : CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop).WriteText(),
                                  TrSection(m_strLangSection, QStringLiteral("提示")), MB_OK | MB_ICONWARNING, this);
}

void CDlgDiDoMonitor::Leave()
{
    // A force click whose writes are still on their way is dropped by the leave (its press is the
    // left page's) and told; forcing is switched off once it has ended, so that nothing of it
    // stays forced with no page showing it. A click whose writes are over drops nothing: only its
    // read-back is left, and the forcing the user set and saw set stays, as a run the port's or
    // the program's close ends.
    if (m_worker.IsRunning() && !m_bEnding && m_job && m_job->WritesPending()) {
        m_job->bLeftWriting = true;
        platform::Ui().Notice(CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText(), TrSection(m_strLangSection, QStringLiteral("提示")), this,
                              QStringLiteral("press-dropped"));
    }
}

void CDlgDiDoMonitor::OnDestroy()
{
    // The page's worker has been stopped by now (the exit stops every page's worker first).
    CSysParam *sys = GetSysParam();
    if ((m_bForceDi || m_bForceDo) && sys && sys->m_SeriesPort.m_bOpen) {
        const driveruns::OffScope off;
        int budget = kForceBudget;
        if (WriteWithin(*sys, reg::kForceEnable, ForceEnableWord(false, false), budget)) {
            m_bForceDi = m_bForceDo = false;
        } else {
            KLOG("Wnds\\DiDo\\DlgDiDoMonitor") << "forcing could not be switched off at the end";
        }
    }
    CDialogExMid::OnDestroy();
}

LRESULT CDlgDiDoMonitor::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == TableColorsRefreshMessage()) {
        m_pDiGrid->ApplyGridColors();
        m_pDoGrid->ApplyGridColors();
        return 0;
    }
    switch (msg) {
    case UM_PAGE_ACTIVATE:
        StartRead();
        return 0;
    case UM_DRIVE_LINK_LIFE:
        // The drive lost, or another on the port: nothing read before is the drive's now, and a
        // read under way may have asked the drive of before. The link's return reads again.
        ++m_nLinkLife;
        ForgetDriveValues();
        return 0;
    case UM_LINK_RETURNED:
        // What it shows was read before the link went, or is the project's: it goes at once, and a
        // read under way asked the drive of before. The page shown reads again now, a hidden one
        // at its activation.
        ++m_nLinkLife;
        ForgetDriveValues();
        if (wParam != kLinkReturnedHidden && !m_worker.IsRunning())
            Run(std::make_shared<Job>());
        return 0;
    case UM_STOP_TIMER:
        Leave();
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    case UM_THREAD_FINISHED:
        if (wParam == kWritesOverMsg) {
            if (auto outcome = Payload<WritesOutcome>())
                OnWritesOver(*outcome);
            return 1;
        }
        if (m_job == Payload<Job>())
            m_job.reset();
        if (auto job = Payload<Job>(); job && job->bEndForcing) {
            m_bEnding = false;
            if (job->bEnded) {
                ForcingEnded();
            } else {
                m_bOffOwed = true;
                driveruns::Owe(this, {reg::kForceEnable, ForceEnableWord(false, false)});
                if (!m_owedRetry.isActive())
                    m_owedRetry.start(kOwedRetryMs);
            }
            return 1;
        }
        {
            auto job = Payload<Job>();
            if (job && job->nLinkLife != m_nLinkLife) {
                // Begun before the link's return: what it read may be the drive's of before.
                job->bEnableRead = false;
                job->lists.arrDi = m_lists.arrDi;
                job->lists.arrDo = m_lists.arrDo;
                job->bStateReadFailed = false;
                m_bReadAgain = isVisible();
            }
            if (job) {
                // Values and states come from the round; the forcing choices stay the page's.
                m_lists.arrDi = job->lists.arrDi;
                m_lists.arrDo = job->lists.arrDo;
                if (job->bEnableRead) {
                    m_bForceDi = (job->wEnable & ForceEnableWord(true, false)) != 0;
                    m_bForceDo = (job->wEnable & ForceEnableWord(false, true)) != 0;
                    m_pForceDi->setChecked(m_bForceDi);
                    m_pForceDo->setChecked(m_bForceDo);
                }
            }
            InitDiData();
            InitDoData();
            if (m_bWaitDialog) {
                m_bWaitDialog = false;
                SetDone();
            }
            // Left while its writes were on their way: forcing goes off now, after it.
            if (job && (job->bLeftWriting || job->dropped == driveruns::kErrPageLeft) && MayRun() && !m_bEnding)
                SendForceOff();
            // The states the drive left unanswered are blank: said once, until a read gives them.
            if (job && job->bStateReadFailed && !std::exchange(m_bStateFailureTold, true))
                platform::Ui().Notice(TrText(QStringLiteral("驱动器未回答DI/DO状态的读取：状态未知，显示为空。")),
                                      TrSection(m_strLangSection, QStringLiteral("提示")), this,
                                      QStringLiteral("dido-states-unread"));
            else if (job && job->bStatesRead)
                m_bStateFailureTold = false;
            if (std::exchange(m_bReadAgain, false) && !m_worker.IsRunning())
                Run(std::make_shared<Job>());
        }
        return 1;
    case UM_PROGRESS_POLL:
        return PollFinished(BOOL(wParam));
    case UM_MINIGRID_CLICK: {
        if (const auto *click = reinterpret_cast<const MiniGridClick *>(wParam))
            OnGridClick(lParam == IDC_DO_GRID, click->nRow, click->nColumn);
        return 0;
    }
    case UM_THEME_CHANGED:
        CDialogExMid::WindowProc(msg, wParam, lParam);
        m_pDiGrid->ApplyGridColors();
        m_pDoGrid->ApplyGridColors();
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_DlgDiDoMonitor.cpp"
