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
#include <optional>

namespace {

struct ButtonDef
{
    int id;
    const char *caption;
    const char *tip;
};

// One setting of a line: its mode or its function.
struct Setting
{
    std::int32_t &value;
    bool &known;
    bool &chosen;
    std::optional<std::int32_t> &drive;
};

Setting SettingOf(CDiDoItem &item, DiDoKind kind)
{
    if (kind == DiDoKind::Mode)
        return {item.nModeValue, item.bModeKnown, item.bModeChosen, item.driveMode};
    return {item.nFunctionValue, item.bFunctionKnown, item.bFunctionChosen, item.driveFunction};
}

// The user put `value` in a cell: his choice, unless it is what the drive holds (he turned his
// change back).
void Choose(Setting s, std::int32_t value)
{
    s.value = value;
    s.known = true;
    s.chosen = !(s.drive && *s.drive == value);
}

// A read's setting: the drive's value now, shown unless the user has a choice there not written
// yet (which the drive may hold by now).
void TakeRead(Setting s, const Setting &read)
{
    s.drive = read.drive;
    if (!s.chosen) {
        s.value = read.value;
        s.known = read.known;
    } else if (s.drive && *s.drive == s.value) {
        s.chosen = false;
    }
}

constexpr DiDoKind kKinds[] = {DiDoKind::Mode, DiDoKind::Function};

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
    // A write of one of its parameters on another page shows here at once, shown or hidden; every
    // change of link (the drive lost included) takes what the page read with it.
    m_nLife = CurrentLinkLife();
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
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
    FillDiDoGrid(grid, isDo ? m_lists.arrDo : m_lists.arrDi, 3, LackingLine(isDo), isDo ? m_doRowLine : m_diRowLine,
                 [](platform::GridRow *row, int, const CDiDoItem &item) {
                     auto *label = new platform::GridItem(item.strName);
                     label->AllowEdit(false);
                     row->ReplaceItem(0, MakeDiDoChoice(item.mapModeOptions, item.nModeValue, item.bModeKnown,
                                                        item.bModeChosen, item.driveMode));
                     row->ReplaceItem(1, MakeDiDoChoice(item.mapFunctionOptions, item.nFunctionValue,
                                                        item.bFunctionKnown, item.bFunctionChosen, item.driveFunction));
                     row->ReplaceItem(2, label);
                 });
}

int CDlgDiDoSet::LackingLine(bool isDo) const
{
    return IsCompactProduct(ActiveProductId()) ? (isDo ? 4 : 6) : -1;  // DO5, DI7
}

bool CDlgDiDoSet::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    if (m_pDiGrid && m_pDoGrid) {
        TakeChoices(false);
        TakeChoices(true);
        FillDiGrid();
        FillDoGrid();
    }
    return ok;
}

void CDlgDiDoSet::TakeChoices(bool isDo)
{
    CMiniGridCtrl *grid = Grid(isDo);
    if (!grid)
        return;
    // What the user is picking in a cell still open is his as well.
    grid->EndEditItem(true);
    std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        const int line = LineOfRow(isDo, r);
        const platform::GridRow *row = grid->GetRow(r);
        if (line < 0 || std::size_t(line) >= rows.size() || !row)
            continue;
        for (const DiDoKind kind : kKinds) {
            if (const auto value = DiDoCellChoice(row->GetItem(kind == DiDoKind::Mode ? 0 : 1)))
                Choose(SettingOf(rows[std::size_t(line)], kind), *value);
        }
    }
}

QStringList CDlgDiDoSet::CarryChoices(CDiDoLists &fresh) const
{
    QStringList dropped;
    for (const bool isDo : {false, true}) {
        const std::vector<CDiDoItem> &was = isDo ? m_lists.arrDo : m_lists.arrDi;
        std::vector<CDiDoItem> &now = isDo ? fresh.arrDo : fresh.arrDi;
        const std::vector<CDiDoRegister> &regs = isDo ? fresh.regDo : fresh.regDi;
        for (std::size_t line = 0; line < was.size() && line < now.size(); ++line) {
            CDiDoItem &item = now[line];
            const bool shown = item.nModeValue != -1 && int(line) != LackingLine(isDo);
            for (const DiDoKind kind : kKinds) {
                CDiDoItem copy = was[line];
                const Setting old = SettingOf(copy, kind);
                if (!old.chosen)
                    continue;
                const auto &options = kind == DiDoKind::Mode ? item.mapModeOptions : item.mapFunctionOptions;
                const bool written = std::any_of(regs.begin(), regs.end(), [&](const CDiDoRegister &r) {
                    return r.nLine == int(line) && r.kind == kind;
                });
                if (shown && written && options.count(old.value)) {
                    Setting s = SettingOf(item, kind);
                    s.value = old.value;
                    s.known = true;
                    s.chosen = true;
                    continue;
                }
                const char *column = kind == DiDoKind::Function ? "功能" : isDo ? "Do模式" : "Di模式";
                dropped << QStringLiteral("%1%2 %3")
                               .arg(isDo ? QStringLiteral("DO") : QStringLiteral("DI"))
                               .arg(line + 1)
                               .arg(TrSection(m_strLangSection, QString::fromUtf8(column)));
            }
        }
    }
    return dropped;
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
    job->nLife = CurrentLinkLife();
    platform::WindowRef progress;
    if (!job->bQuiet) {
        const auto &regs = job->nSide == 1 ? m_lists.regDo : m_lists.regDi;
        m_pProgress->SetRange(0, int(regs.size()));
        m_pProgress->SetPos(0);
        m_pProgress->show();
        progress = platform::WindowRef(m_pProgress);
    }
    // A write goes out only while no emergency stop was pressed after the user pressed it, and
    // while the page it was pressed on is still shown.
    const driveruns::Press press = PressOnPage();
    m_worker.Start([job, progress, press, ref = GetWindowRef()](const std::atomic<bool> &stop) {
        const auto step = [&progress](int pos) {
            if (progress)
                platform::PostMessage(progress, PBM_SETPOS, WPARAM(pos), 0);
        };
        CDiDoLists &l = job->lists;
        if (job->bWrite) {
            const driveruns::PressScope pressed(press);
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
    // The table may have changed while the page was away (another drive, another project).
    TakeChoices(false);
    TakeChoices(true);
    CDiDoLists fresh;
    BuildDiDoRows(ActiveParameterTable(), fresh);
    SetConnectorLabels(fresh, ActiveProductId());
    const QStringList dropped = CarryChoices(fresh);
    m_lists = std::move(fresh);
    FillDiGrid();
    FillDoGrid();
    if (!dropped.isEmpty()) {
        platform::Ui().MessageBox(
            TrSection(m_strLangSection, QStringLiteral("以下改动尚未写入，驱动器的参数表已不再提供，已放弃：\n%1"))
                .arg(dropped.join(QLatin1Char('\n'))),
            QString(), MB_OK | MB_ICONWARNING, this);
    }
    m_bWaitDialog = true;
    ShowProgress(TrSection(m_strLangSection, QStringLiteral("读取数据中...")), GetWindowRef(), this);
    auto job = std::make_shared<Job>();
    if (!GetAppFlags()->m_bOnline) {
        // Nothing to read: the rows as built are shown at once.
        job->lists = m_lists;
        job->nLife = CurrentLinkLife();
        OnJobDone(*job);
        return;
    }
    Start(job);
}

void CDlgDiDoSet::TakeRecordedValues()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    // The record may be of a life the page has not been told of yet.
    EnterLife(sys->DriveValues().Life());
    // A job under way brings what it read or wrote itself when it ends.
    if (m_bJobOut)
        return;
    for (const bool isDo : {false, true}) {
        const std::vector<CDiDoRegister> &regs = isDo ? m_lists.regDo : m_lists.regDi;
        std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
        // Only a value the page showed as the drive's is replaced: one it never read stays as it
        // is until the page reads it.
        const auto recordedChange = [&](const CDiDoRegister &r) -> std::optional<int> {
            if (r.nLine < 0 || std::size_t(r.nLine) >= rows.size() || (r.dwWidth != 16 && r.dwWidth != 32))
                return std::nullopt;
            const std::optional<int> recorded = sys->DriveValues().Get(WORD(r.dwAddress), r.dwWidth == 32);
            const Setting s = SettingOf(rows[std::size_t(r.nLine)], r.kind);
            if (!recorded || !s.drive || *s.drive == *recorded)
                return std::nullopt;
            return recorded;
        };
        if (std::none_of(regs.begin(), regs.end(), [&](const CDiDoRegister &r) { return recordedChange(r).has_value(); }))
            continue;
        // The cells are built anew: what the user is picking in one is his first.
        TakeChoices(isDo);
        for (const CDiDoRegister &r : regs) {
            const std::optional<int> recorded = recordedChange(r);
            if (!recorded)
                continue;
            CDiDoItem read = rows[std::size_t(r.nLine)];
            Setting fresh = SettingOf(read, r.kind);
            fresh.value = *recorded;
            fresh.known = true;
            fresh.drive = *recorded;
            TakeRead(SettingOf(rows[std::size_t(r.nLine)], r.kind), fresh);
        }
        FillGrid(isDo);
    }
}

void CDlgDiDoSet::ForgetDriveValues()
{
    // Offline a setting not known shows the project's value: never the drive's of before.
    CDiDoLists table;
    BuildDiDoRows(ActiveParameterTable(), table);
    for (const bool isDo : {false, true}) {
        TakeChoices(isDo);
        std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
        std::vector<CDiDoItem> &project = isDo ? table.arrDo : table.arrDi;
        for (std::size_t line = 0; line < rows.size(); ++line) {
            for (const DiDoKind kind : kKinds) {
                Setting s = SettingOf(rows[line], kind);
                s.drive.reset();
                if (s.chosen)
                    continue;
                s.known = false;
                if (line < project.size() && SettingOf(project[line], kind).value != -1)
                    s.value = SettingOf(project[line], kind).value;
            }
        }
        FillGrid(isDo);
    }
}

void CDlgDiDoSet::EnterLife(std::uint64_t life)
{
    if (life <= m_nLife)
        return;
    m_nLife = life;
    ForgetDriveValues();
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
    TakeChoices(isDo);
    const std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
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
    out.nChosen = int(std::count_if(regs.begin(), regs.end(), [](const CDiDoRegister &r) { return r.bChosen; }));
    const auto ended = [&](const CLinkEnd &end) {
        out.end = end;
        step(regs.size());
        return out;
    };
    // The page left (its worker stopped) before a write went: nothing more goes.
    const CLinkEnd left = CLinkEnd::NotSentFor(driveruns::kErrPageLeft);
    if (stop)
        return ended(left);
    // The drive takes input settings only behind its write-enable code: without it, nothing is sent.
    if (!isDo && !sys->WriteReg(reg::kWriteEnable, kWriteEnableCode, CSysParam::LinkWait::Block, kAttempts)) {
        out.bEnableFailed = true;
        return ended(CLinkEnd::OfWrite(false));
    }
    for (std::size_t j = 0; j < regs.size(); ++j) {
        const CDiDoRegister &reg = regs[j];
        // Only what the user chose is the drive's to be told; what it gave it has.
        if (!reg.bChosen) {
            step(j + 1);
            continue;
        }
        if (stop)
            return ended(left);
        BOOL ok = FALSE;
        if (reg.dwWidth == 16)
            ok = sys->WriteReg(WORD(reg.dwAddress), WORD(reg.nValue), CSysParam::LinkWait::Block, kAttempts);
        else if (reg.dwWidth == 32)
            ok = sys->WriteReg32(WORD(reg.dwAddress), DWORD(reg.nValue), CSysParam::LinkWait::Block, kAttempts);
        const CLinkEnd end = CLinkEnd::OfWrite(ok);
        step(j + 1);
        if (ok) {
            out.acknowledged[j] = true;
            ++out.nAcknowledged;
            continue;
        }
        out.nUnconfirmed += end.kind() == CLinkEnd::Kind::Unanswered ? 1 : 0;
        if (out.end.Ok())
            out.end = end;
        // A left page, a held line, an emergency stop, the port closed or a drive gone silent
        // refuses the rest as well: what ended it is told.
        if (end.EndsRun())
            return ended(end);
        if (sys->IsDriveAbsent())
            return ended(out.end);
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

QString CDlgDiDoSet::WriteResultText(const Job &job) const
{
    const WriteOutcome &w = job.written;
    const bool isDo = job.nSide == 1;
    const auto tr = [this](const char *text) { return TrSection(m_strLangSection, QString::fromUtf8(text)); };
    const QString crlf = QStringLiteral("\r\n");
    if (w.nChosen == 0)
        return tr(isDo ? "Do功能参数未写入" : "Di功能参数未写入") + crlf + tr("没有改动的值可写入。") + crlf;
    if (w.nAcknowledged == w.nChosen)
        return tr(isDo ? "Do功能参数写入成功" : "Di功能参数写入成功") + crlf +
               tr("已写入%1项。").arg(w.nAcknowledged) + crlf;
    const QString title = tr(isDo ? "Do功能参数写入失败" : "Di功能参数写入失败") + crlf;
    const int notWritten = w.nChosen - w.nAcknowledged - w.nUnconfirmed;
    // A stop, the page left, the port closed or the line held ended it: told as every run of
    // writes tells it.
    if (w.end.EndsRun())
        return title + linkend::RunCutText(w.end, w.nAcknowledged, w.nUnconfirmed, notWritten, QString()) + crlf;
    QString why;
    if (w.bEnableFailed)
        why = w.end.kind() == CLinkEnd::Kind::Refused ? tr("驱动器拒绝了写使能码（错误码 %1），参数未发送。")
                                                            .arg(QString::asprintf("0x%04X", unsigned(w.end.code())))
                                                      : tr("驱动器未确认写使能码，参数未发送。");
    else
        why = w.end.WriteText();
    const QString counts = w.nUnconfirmed == 0 ? tr("已写入%1项，未写入%2项：").arg(w.nAcknowledged).arg(notWritten)
                           : notWritten == 0
                               ? tr("已写入%1项，未确认%2项（驱动器可能已写入）：").arg(w.nAcknowledged).arg(w.nUnconfirmed)
                               : tr("已写入%1项，未确认%2项（驱动器可能已写入），未写入%3项：")
                                     .arg(w.nAcknowledged)
                                     .arg(w.nUnconfirmed)
                                     .arg(notWritten);
    return title + counts + why + crlf;
}

void CDlgDiDoSet::OnJobDone(const Job &job)
{
    m_bJobOut = false;
    // Begun on a link that has changed since (the drive lost, or another on the port): what it
    // read, or saw acknowledged, is not this drive's. The user's choices stay his.
    const bool ofThisLife = job.nLife == CurrentLinkLife();
    if (ofThisLife) {
        EnterLife(job.nLife);
    } else if (CSysParam *sys = GetSysParam(); sys && sys->m_bConnected && isVisible()) {
        // A drive on the link now: the page shown reads it rather than stay blank.
        m_bReadOwed = true;
    }
    if (ofThisLife && !job.bWrite) {
        // A read changes the sides it read, and of them only what the user has not chosen.
        for (const bool isDo : {false, true}) {
            if (job.nSide == (isDo ? 0 : 1))
                continue;
            TakeChoices(isDo);
            std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
            std::vector<CDiDoItem> read = isDo ? job.lists.arrDo : job.lists.arrDi;
            for (std::size_t i = 0; i < rows.size() && i < read.size(); ++i) {
                for (const DiDoKind kind : kKinds)
                    TakeRead(SettingOf(rows[i], kind), SettingOf(read[i], kind));
            }
            FillGrid(isDo);
        }
    } else if (ofThisLife) {
        // What the drive acknowledged it holds now; a choice the user made meanwhile stays his.
        const bool isDo = job.nSide == 1;
        TakeChoices(isDo);
        const std::vector<CDiDoRegister> &regs = isDo ? job.lists.regDo : job.lists.regDi;
        std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
        for (std::size_t j = 0; j < regs.size() && j < job.written.acknowledged.size(); ++j) {
            if (!job.written.acknowledged[j] || regs[j].nLine < 0 || std::size_t(regs[j].nLine) >= rows.size())
                continue;
            Setting s = SettingOf(rows[std::size_t(regs[j].nLine)], regs[j].kind);
            s.drive = regs[j].nValue;
            if (s.value == regs[j].nValue)
                s.chosen = false;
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
        // A read whose values were not taken brought the user nothing: no success.
        const bool failed = job.nFailed > 0 || !ofThisLife;
        text = TrSection(m_strLangSection, QString::fromUtf8(texts[job.nSide == 1][failed ? 1 : 0])) +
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
    case UM_DRIVE_VALUES_CHANGED:
        TakeRecordedValues();
        return 0;
    case UM_DRIVE_LINK_LIFE:
        // The drive lost, or another on the port: shown or hidden, nothing read before is the
        // drive's now. The link's return reads again.
        EnterLife(std::uint64_t(lParam));
        return 0;
    case UM_LINK_RETURNED:
        // Hidden, the page forgets the drive's values now and reads them when it is shown again
        // (its activation builds the rows anew, keeping the user's choices).
        if (wParam == kLinkReturnedHidden)
            ForgetDriveValues();
        else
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
