#include "DlgDiDoSet.h"
#include "Registers.h"
#include "grid/TableColors.h"

#include "AppFlags.h"
#include "DriveRuns.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/DiDo/DiDoGrid.h"
#include "controls/MiniGridCtrl.h"
#include "controls/MyProgressCtrl.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QPushButton>

#include <algorithm>

namespace {

struct ButtonDef
{
    int id;
    const char *caption;
    const char *tip;
};

const ButtonDef kButtons[] = {
    {CDlgDiDoSet::IDC_DI_READ, "读取", "读取DI功能参数"},   {CDlgDiDoSet::IDC_DI_REFRESH, "刷新", nullptr},
    {CDlgDiDoSet::IDC_DI_WRITE, "写入", "写入DI功能参数"},  {CDlgDiDoSet::IDC_DO_READ, "读取", "读取DO功能参数"},
    {CDlgDiDoSet::IDC_DO_REFRESH, "刷新", nullptr},         {CDlgDiDoSet::IDC_DO_WRITE, "写入", "写入DO功能参数"},
};

}

CDlgDiDoSet::CDlgDiDoSet() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgDiDoSet");
    for (const ButtonDef &b : kButtons) {
        auto *button = new QPushButton(QString::fromUtf8(b.caption), this);
        platform::SetCtrlId(button, b.id);
        if (b.tip)
            button->setToolTip(TrSection(m_strLangSection, QString::fromUtf8(b.tip)));
        m_buttons.push_back(button);
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            switch (id) {
            case IDC_DI_READ: ReadParams(false); break;
            case IDC_DO_READ: ReadParams(true); break;
            case IDC_DI_REFRESH: RefreshParams(false); break;
            case IDC_DO_REFRESH: RefreshParams(true); break;
            case IDC_DI_WRITE: WriteParams(false); break;
            case IDC_DO_WRITE: WriteParams(true); break;
            default: break;
            }
        });
    }
}

QPushButton *CDlgDiDoSet::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (platform::GetCtrlId(b) == id)
            return b;
    return nullptr;
}

bool CDlgDiDoSet::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    m_pProgress = MakeDiDoProgress(this);
    BuildDiDoRows(ActiveParameterTable(), m_lists);
    SetConnectorLabels(m_lists, ActiveProductId());
    WarnWhenOffline(this);
    auto make = [this](int id, bool isDo) {
        return MakeDiDoGrid(this, id, m_strLangSection, {{isDo ? "Do模式" : "Di模式", 160}, {"功能", 250}, {"连接器", 160}});
    };
    m_pDiGrid = make(IDC_DI_GRID, false);
    m_pDoGrid = make(IDC_DO_GRID, true);
    FillDiGrid();
    FillDoGrid();
    OnSize(width(), height());
    return true;
}

void CDlgDiDoSet::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_pDiGrid)
        return;
    const int half = cy / 2;
    const int buttonRow = 32;
    m_pDiGrid->setGeometry(0, 0, cx, std::max(40, half - buttonRow));
    m_pDoGrid->setGeometry(0, half, cx, std::max(40, cy - half - buttonRow));
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const int y = i < 3 ? std::max(40, half - buttonRow + 4) : std::max(half + 40, cy - buttonRow + 4);
        m_buttons[i]->setGeometry(10 + int(i % 3) * 100, y, 90, 24);
    }
    if (m_pProgress)
        m_pProgress->setGeometry(QRect(QPoint(cx / 2 - 200, cy / 2 - 40), QPoint(cx / 2 + 200, cy / 2 + 30)));
}

int CDlgDiDoSet::LineOfRow(bool isDo, int row) const
{
    return DiDoLineOfRow(isDo ? m_doRowLine : m_diRowLine, row);
}

void CDlgDiDoSet::FillGrid(bool isDo)
{
    CMiniGridCtrl *grid = Grid(isDo);
    if (!grid)
        return;
    const int lacking = IsCompactProduct(ActiveProductId()) ? (isDo ? 4 : 6) : -1;  // DO5, DI7
    FillDiDoGrid(grid, isDo ? m_lists.arrDo : m_lists.arrDi, 3, lacking, isDo ? m_doRowLine : m_diRowLine,
                 [](platform::GridRow *row, int, const CDiDoItem &item) {
                     auto *label = new platform::GridItem(item.strName);
                     label->AllowEdit(false);
                     row->ReplaceItem(0, MakeDiDoChoice(item.mapModeOptions, item.nModeValue, item.bModeKnown));
                     row->ReplaceItem(1, MakeDiDoChoice(item.mapFunctionOptions, item.nFunctionValue, item.bFunctionKnown));
                     row->ReplaceItem(2, label);
                 });
}

void CDlgDiDoSet::FillDiGrid()
{
    FillGrid(false);
}

void CDlgDiDoSet::FillDoGrid()
{
    FillGrid(true);
}

// ---- reading ------------------------------------------------------------------------------

void CDlgDiDoSet::Start(std::shared_ptr<Job> job)
{
    m_bJobOut = true;
    job->lists = m_lists;
    platform::WindowRef progress;
    if (!job->bQuiet) {
        const auto &regs = job->nSide == 1 ? m_lists.regDo : m_lists.regDi;
        m_pProgress->SetRange(0, int(regs.size()));
        m_pProgress->SetPos(0);
        m_pProgress->show();
        progress = platform::WindowRef(m_pProgress);
    }
    // A write goes out only while no emergency stop was pressed after the user pressed it.
    const unsigned pressedAt = driveruns::StopGeneration();
    m_worker.Start([job, progress, pressedAt, ref = GetWindowRef()](const std::atomic<bool> &stop) {
        const auto step = [&progress](int pos) {
            if (progress)
                platform::PostMessage(progress, PBM_SETPOS, WPARAM(pos), 0);
        };
        CDiDoLists &l = job->lists;
        if (job->bWrite) {
            const driveruns::PressScope pressed(pressedAt);
            job->written = WriteSide(job->nSide == 1 ? l.regDo : l.regDi, job->nSide == 1, stop, progress);
        } else {
            if (job->nSide != 0)
                job->nFailed += ReadDiDoRegisters(l.regDo, l.arrDo, kAttempts, &stop, step);
            if (job->nSide != 1)
                job->nFailed += ReadDiDoRegisters(l.regDi, l.arrDi, kAttempts, &stop, step);
        }
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, job);
    });
}

void CDlgDiDoSet::Activate()
{
    if (m_worker.IsRunning())
        return;
    m_bReadOwed = false;
    BuildDiDoRows(ActiveParameterTable(), m_lists);
    SetConnectorLabels(m_lists, ActiveProductId());
    m_bWaitDialog = true;
    ShowProgress(TrSection(m_strLangSection, QStringLiteral("读取数据中...")), GetWindowRef(), this);
    auto job = std::make_shared<Job>();
    if (!GetAppFlags()->m_bOnline) {
        // Nothing to read: the rows as built are shown at once.
        job->lists = m_lists;
        OnJobDone(*job);
        return;
    }
    Start(job);
}

void CDlgDiDoSet::ReadAgain()
{
    if (!GetAppFlags()->m_bOnline)
        return;
    if (m_bJobOut) {
        m_bReadOwed = true;
        return;
    }
    Start(std::make_shared<Job>());
}

void CDlgDiDoSet::ReadParams(bool isDo)
{
    if (m_worker.IsRunning())
        return;
    auto job = std::make_shared<Job>();
    job->nSide = isDo ? 1 : 0;
    job->bQuiet = false;
    Start(job);
}

void CDlgDiDoSet::RefreshParams(bool isDo)
{
    if (m_worker.IsRunning() || !GetAppFlags()->m_bOnline)
        return;
    auto job = std::make_shared<Job>();
    job->nSide = isDo ? 1 : 0;
    Start(job);
}

// ---- writing ------------------------------------------------------------------------------

void CDlgDiDoSet::CollectValues(bool isDo)
{
    std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
    CMiniGridCtrl *grid = Grid(isDo);
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        const int line = LineOfRow(isDo, r);
        const platform::GridRow *row = grid->GetRow(r);
        if (line < 0 || !row)
            continue;
        CDiDoItem &item = rows[std::size_t(line)];
        // Only an option the user put in a cell is his choice: what the page showed (the drive's,
        // or the project's while there was no drive) is not, and a text that names no option
        // leaves the value as it was.
        const auto take = [](const platform::GridItem *cell, const std::map<std::int32_t, QString> &options,
                             std::int32_t &value, bool &known, bool &chosen) {
            const QString text = DiDoChoiceMade(cell);
            if (!text.isEmpty() && DiDoOptionValue(options, text, &value)) {
                known = true;
                chosen = true;
            }
        };
        take(row->GetItem(0), item.mapModeOptions, item.nModeValue, item.bModeKnown, item.bModeChosen);
        take(row->GetItem(1), item.mapFunctionOptions, item.nFunctionValue, item.bFunctionKnown, item.bFunctionChosen);
    }
    for (CDiDoRegister &reg : isDo ? m_lists.regDo : m_lists.regDi) {
        const CDiDoItem &item = rows[std::size_t(reg.nLine)];
        reg.nValue = reg.kind == DiDoKind::Mode ? item.nModeValue : item.nFunctionValue;
        reg.bChosen = reg.kind == DiDoKind::Mode ? item.bModeChosen : item.bFunctionChosen;
    }
}

CDlgDiDoSet::WriteOutcome CDlgDiDoSet::WriteSide(const std::vector<CDiDoRegister> &regs, bool isDo,
                                                 const std::atomic<bool> &stop, const platform::WindowRef &progress)
{
    WriteOutcome out;
    out.acknowledged.assign(regs.size(), false);
    const auto step = [&progress](std::size_t pos) {
        if (progress)
            platform::PostMessage(progress, PBM_SETPOS, WPARAM(pos), 0);
    };
    CSysParam *sys = GetSysParam();
    const bool anyChosen = std::any_of(regs.begin(), regs.end(), [](const CDiDoRegister &r) { return r.bChosen; });
    if (!sys || !anyChosen) {
        step(regs.size());
        return out;
    }
    const auto chosenFrom = [&regs](std::size_t j) {
        return int(std::count_if(regs.begin() + std::ptrdiff_t(j), regs.end(), [](const CDiDoRegister &r) { return r.bChosen; }));
    };
    // The drive takes input settings only behind its write-enable code: without it, nothing is sent.
    if (stop || (!isDo && !sys->WriteReg(reg::kWriteEnable, kWriteEnableCode, CSysParam::LinkWait::Block, kAttempts))) {
        out.bLeft = stop;
        out.bEnableRefused = !stop;
        out.dwError = stop ? 0 : CSysParam::LastLinkError();
        out.nSent = stop ? chosenFrom(0) : 0;
        step(regs.size());
        return out;
    }
    for (std::size_t j = 0; j < regs.size(); ++j) {
        const CDiDoRegister &reg = regs[j];
        // Only what the user chose is the drive's to be told; what it gave it has.
        if (!reg.bChosen) {
            step(j + 1);
            continue;
        }
        BOOL ok = FALSE;
        if (!stop && reg.dwWidth == 16)
            ok = sys->WriteReg(WORD(reg.dwAddress), WORD(reg.nValue), CSysParam::LinkWait::Block, kAttempts);
        else if (!stop && reg.dwWidth == 32)
            ok = sys->WriteReg32(WORD(reg.dwAddress), DWORD(reg.nValue), CSysParam::LinkWait::Block, kAttempts);
        ++out.nSent;
        if (ok) {
            out.acknowledged[j] = true;
            ++out.nAcknowledged;
        } else if (out.dwError == 0 && !out.bLeft) {
            out.bLeft = stop;
            out.dwError = stop ? 0 : CSysParam::LastLinkError();
        }
        step(j + 1);
        // A left page, a held line, an emergency stop or a drive gone refuses the rest as well.
        if (!ok && (stop || CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming ||
                    CSysParam::LastLinkError() == driveruns::kErrEmergencyStop || sys->IsDriveAbsent())) {
            out.nSent += chosenFrom(j + 1);
            step(regs.size());
            break;
        }
    }
    return out;
}

void CDlgDiDoSet::WriteParams(bool isDo)
{
    if (m_worker.IsRunning())
        return;
    CollectValues(isDo);
    auto job = std::make_shared<Job>();
    job->nSide = isDo ? 1 : 0;
    job->bWrite = true;
    job->bQuiet = false;
    Start(job);
}

namespace {

void TakeReadValues(CDiDoItem &row, const CDiDoItem &read)
{
    row.nModeValue = read.nModeValue;
    row.nFunctionValue = read.nFunctionValue;
    row.bModeKnown = read.bModeKnown;
    row.bFunctionKnown = read.bFunctionKnown;
    row.bModeChosen = read.bModeChosen;
    row.bFunctionChosen = read.bFunctionChosen;
}

}  // namespace

QString CDlgDiDoSet::WriteResultText(const Job &job) const
{
    const WriteOutcome &w = job.written;
    const bool isDo = job.nSide == 1;
    const auto tr = [this](const char *text) { return TrSection(m_strLangSection, QString::fromUtf8(text)); };
    const QString crlf = QStringLiteral("\r\n");
    if (w.nSent == 0 && !w.bEnableRefused && !w.bLeft)
        return tr(isDo ? "Do功能参数未写入" : "Di功能参数未写入") + crlf + tr("没有改动的值可写入。") + crlf;
    if (!w.bEnableRefused && w.nAcknowledged == w.nSent)
        return tr(isDo ? "Do功能参数写入成功" : "Di功能参数写入成功") + crlf +
               tr("已写入%1项。").arg(w.nAcknowledged) + crlf;
    QString why;
    if (w.bLeft)
        why = tr("页面已离开，写入未发送。");
    else if (w.dwError == CSysParam::kErrDriveStreaming)
        why = tr("示波器连续采样中，写入未发送。");
    else if (w.dwError == driveruns::kErrEmergencyStop)
        why = tr("急停已按下，写入未发送。");
    else if (w.dwError == CSysParam::kErrPortClosed)
        why = tr("串口已关闭，写入未发送。");
    else if (w.bEnableRefused)
        why = tr("驱动器未确认写使能码，参数未发送。");
    else
        why = tr("驱动器未确认写入。");
    const int notWritten = w.bEnableRefused ? int(std::count_if(job.lists.regDi.begin(), job.lists.regDi.end(),
                                                                [](const CDiDoRegister &r) { return r.bChosen; }))
                                            : w.nSent - w.nAcknowledged;
    return tr(isDo ? "Do功能参数写入失败" : "Di功能参数写入失败") + crlf +
           tr("已写入%1项，未写入%2项：").arg(w.nAcknowledged).arg(notWritten) + why + crlf;
}

void CDlgDiDoSet::OnJobDone(const Job &job)
{
    m_bJobOut = false;
    if (!job.bWrite) {
        // Reads bring values; the labels and the page's own choices elsewhere stay.
        for (std::size_t i = 0; i < m_lists.arrDi.size(); ++i)
            TakeReadValues(m_lists.arrDi[i], job.lists.arrDi[i]);
        for (std::size_t i = 0; i < m_lists.arrDo.size(); ++i)
            TakeReadValues(m_lists.arrDo[i], job.lists.arrDo[i]);
        FillDiGrid();
        FillDoGrid();
    } else {
        // What the drive acknowledged is the drive's now; what it did not stays the user's choice.
        const bool isDo = job.nSide == 1;
        const std::vector<CDiDoRegister> &regs = isDo ? job.lists.regDo : job.lists.regDi;
        std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
        for (std::size_t j = 0; j < regs.size() && j < job.written.acknowledged.size(); ++j) {
            if (!job.written.acknowledged[j] || regs[j].nLine < 0 || std::size_t(regs[j].nLine) >= rows.size())
                continue;
            CDiDoItem &row = rows[std::size_t(regs[j].nLine)];
            (regs[j].kind == DiDoKind::Mode ? row.bModeChosen : row.bFunctionChosen) = false;
        }
        FillGrid(isDo);
    }
    if (m_bWaitDialog) {
        m_bWaitDialog = false;
        SetDone();
    }
    if (std::exchange(m_bReadOwed, false) && GetAppFlags()->m_bOnline)
        Start(std::make_shared<Job>());
    if (job.bQuiet)
        return;
    m_pProgress->hide();
    QString text;
    if (job.bWrite) {
        text = WriteResultText(job);
    } else {
        const char *texts[2][2] = {{"Di功能参数读入成功", "Di功能参数读入失败"}, {"Do功能参数读入成功", "Do功能参数读入失败"}};
        text = TrSection(m_strLangSection, QString::fromUtf8(texts[job.nSide == 1][job.nFailed > 0 ? 1 : 0])) +
               QStringLiteral("\r\n");
    }
    platform::Ui().MessageBox(text, TrSection(m_strLangSection, job.bWrite ? QStringLiteral("写参数结果") : QStringLiteral("读参数结果")),
                              MB_OK, this);
}

LRESULT CDlgDiDoSet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == TableColorsRefreshMessage()) {
        m_pDiGrid->ApplyGridColors();
        m_pDoGrid->ApplyGridColors();
        return 0;
    }
    switch (msg) {
    case UM_PAGE_ACTIVATE:
        Activate();
        return 0;
    case UM_LINK_RETURNED:
        ReadAgain();
        return 0;
    case UM_STOP_TIMER:
        // Leaving the page ends its work: a write not yet on the line stays unsent, and is told.
        if (m_bJobOut)
            m_worker.RequestStop();
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    case UM_THREAD_FINISHED:
        if (auto job = Payload<Job>())
            OnJobDone(*job);
        return 1;
    case UM_PROGRESS_POLL:
        return PollFinished(BOOL(wParam));
    case UM_THEME_CHANGED:
        CDialogExMid::WindowProc(msg, wParam, lParam);
        m_pDiGrid->ApplyGridColors();
        m_pDoGrid->ApplyGridColors();
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_DlgDiDoSet.cpp"
