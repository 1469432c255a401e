/*
 * Top-level setup wizard. Seven step buttons switch a single hosted step page, created fresh by
 * MakeStepPage, while a recipe grid lists m_recipe and the Save and Write buttons sit alongside. A
 * posted UM_WIZARD_NEXT_PAGE moves to the step that wizard::NextStepAfterApply picks. Write first
 * checks for an active axis and a connection, lets the user confirm the list, then runs the write
 * on a PageWorker; acknowledged records come back as UM_WIZARD_WRITTEN and update the axis's
 * current values. Geometry for all parts comes from wizard::ComputeWizardLayout.
 */
#include "wizard/DlgSetupWizard.h"

#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/Params/DlgParamUploadList.h"
#include "database/DataProject.h"
#include "grid/ColorGridCtrl.h"
#include "platform/ControlId.h"
#include "platform/InputRules.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "wizard/DlgSetUpWizardChildFive.h"
#include "wizard/DlgSetUpWizardChildFour.h"
#include "wizard/DlgSetUpWizardChildOne.h"
#include "wizard/DlgSetUpWizardChildSeven.h"
#include "wizard/DlgSetUpWizardChildSix.h"
#include "wizard/DlgSetUpWizardChildThree.h"
#include "wizard/DlgSetUpWizardChildTwo.h"
#include "wizard/WizardPictures.h"

#include <QPushButton>

#include <algorithm>

namespace {

// Maps a step index from 0 to 6 to its page class; any other index yields nullptr, which
// SwitchToPage treats as no page.
CWizardStepPage *MakeStepPage(int step, QWidget *parent)
{
    switch (step) {
    case 0: return new CDlgSetUpWizardChildOne(parent);
    case 1: return new CDlgSetUpWizardChildTwo(parent);
    case 2: return new CDlgSetUpWizardChildThree(parent);
    case 3: return new CDlgSetUpWizardChildFour(parent);
    case 4: return new CDlgSetUpWizardChildFive(parent);
    case 5: return new CDlgSetUpWizardChildSix(parent);
    case 6: return new CDlgSetUpWizardChildSeven(parent);
    default: return nullptr;
    }
}

}

CDlgSetupWizard::CDlgSetupWizard() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgSetupWizard");
    setWindowTitle(QStringLiteral("安装向导"));
    for (int k = 0; k < 7; ++k) {
        m_btnSteps[k] = new QPushButton(this);
        platform::SetCtrlId(m_btnSteps[k], kStepButtonIds[k]);
        // Each button captures its own index k, so a click opens that step's page.
        connect(m_btnSteps[k], &QPushButton::clicked, this, [this, k] { SwitchToPage(k); });
    }
    m_btnSave = new QPushButton(QStringLiteral("保存"), this);
    platform::SetCtrlId(m_btnSave, IDC_SAVE);
    m_btnWrite = new QPushButton(QStringLiteral("写入"), this);
    platform::SetCtrlId(m_btnWrite, IDC_WRITE);
    platform::MarkMotionToggle(m_btnWrite);
    connect(m_btnWrite, &QPushButton::clicked, this, [this] { OnWriteRecipe(); });
}

CDlgSetupWizard::~CDlgSetupWizard()
{
    // Running writes are told to stop before the dialog goes away.
    for (auto &w : m_workers)
        w->Stop();
    delete m_pPage;
    m_pPage = nullptr;
}

bool CDlgSetupWizard::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // The grid must exist before SwitchToPage, because RepositionControls does nothing while
    // m_pGrid is null.
    InitRecipeGrid();
    for (int k = 0; k < 7; ++k) {
        SetWizardIcon(m_btnSteps[k], 294 + k);
        // Each button's icon size is the size of its own image, icons 294 to 300.
        m_btnSteps[k]->setIconSize(WizardImage(294 + k).size());
    }
    SwitchToPage(0);
    RepositionControls();
    return true;
}

bool CDlgSetupWizard::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    RedrawWizardImages(this);
    // Rebuilding the grid reruns TrText on codes, texts, groups and group names, so the recipe
    // shows in the new language.
    RefreshRecipeGrid();
    return ok;
}

void CDlgSetupWizard::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    RepositionControls();
}

void CDlgSetupWizard::SwitchToPage(int step)
{
    // The old page is destroyed before the new one is made, so at most one page exists at a time.
    if (m_pPage) {
        m_pPage->DestroyWindow();
        delete m_pPage;
        m_pPage = nullptr;
    }
    // m_nStep is updated even when no page is made, in which case m_pPage stays null.
    m_nStep = step;
    if (CWizardStepPage *page = MakeStepPage(step, this)) {
        m_pPage = page;
        page->Create(this);
        page->show();
    }
    RepositionControls();
    // The keyboard goes on in the new page, on the page itself: left to itself, the focus falls
    // from the button of the page that went to the first step button, and the user's next
    // Return jumps back there. No list of the page gets it unasked (the wheel would turn it).
    if (m_pPage && isActiveWindow())
        m_pPage->setFocus(Qt::OtherFocusReason);
}

void CDlgSetupWizard::RepositionControls()
{
    // Layout waits until both the page and the grid exist, so before OnInitDialog nothing is
    // placed or shown.
    if (!m_pPage || !m_pGrid)
        return;
    const wizard::WizardLayout l = wizard::ComputeWizardLayout(rect());
    for (int k = 0; k < 7; ++k) {
        m_btnSteps[k]->setGeometry(l.stepButtons[size_t(k)]);
        m_btnSteps[k]->show();
    }
    m_pPage->setGeometry(l.page);
    m_pPage->show();
    m_pGrid->setGeometry(l.grid);
    m_pGrid->show();
    m_btnSave->setGeometry(l.save);
    m_btnSave->show();
    m_btnWrite->setGeometry(l.write);
    m_btnWrite->show();
}

void CDlgSetupWizard::InitRecipeGrid()
{
    // The grid is created once and kept hidden until RepositionControls places it.
    if (!m_pGrid) {
        m_pGrid = new CColorGridCtrl(this);
        platform::SetCtrlId(m_pGrid, 1);
        m_pGrid->hide();
    }
    m_pGrid->EnableHeader(true);
    m_pGrid->EnableRowHeader(true);
    m_pGrid->RemoveAll();
    static const char16_t *const kColumns[] = {u"参数编号", u"参数名称", u"参数值", u"类型"};
    // Columns are inserted only on first use, so calling this again does not duplicate them; each
    // column is at least 80 wide.
    if (m_pGrid->GetColumnCount() == 0)
        for (int c = 0; c < 4; ++c) {
            const QString caption = platform::TrText(QString::fromUtf16(kColumns[c]));
            m_pGrid->InsertColumn(c, caption, std::max(80, m_pGrid->CaptionWidth(caption)));
        }
    // Column 3 holds the group text and stays hidden.
    m_pGrid->SetColumnVisible(3, false);
    RefreshRecipeGrid();
    m_pGrid->AdjustLayout();
}

void CDlgSetupWizard::RefreshRecipeGrid()
{
    if (!m_pGrid)
        return;
    m_pGrid->RemoveAllGroupColumns();
    m_pGrid->RemoveAll();
    // GridRows fills the grid's group-name map as well as returning the rows.
    const std::vector<RecipeGridRow> rows = m_recipe.GridRows(&m_pGrid->m_mapGroupNames);
    // The recipe keeps its groups, texts and the code of a setting without a parameter as the
    // steps name them (the source texts): shown in the current language.
    for (auto &[first, name] : m_pGrid->m_mapGroupNames)
        name = platform::TrText(name);
    for (const RecipeGridRow &r : rows) {
        platform::GridRow *row = m_pGrid->CreateRow(4);
        // The value cell is shown as stored; the other three cells are translated into the current
        // language.
        const QString cells[4] = {platform::TrText(r.code), platform::TrText(r.text), r.value,
                                  platform::TrText(r.group)};
        for (int c = 0; c < 4; ++c)
            row->GetItem(c)->SetValue(cells[c], false);
        m_pGrid->AddRow(row, false);
    }
    // Each shown column as wide as its caption and its longest cell in the language in use.
    for (int c = 0; c < 3; ++c)
        m_pGrid->SetColumnWidth(c, std::max({80, m_pGrid->CaptionWidth(m_pGrid->GetColumnName(c)),
                                             m_pGrid->ColumnWidthShowingCells(c)}));
    m_pGrid->InsertGroupColumn(0, 3);
    m_pGrid->AdjustLayout();
}

void CDlgSetupWizard::RemoveRecipeEntries(const QString &group)
{
    // Does not refresh the grid; the removal shows up at the next AddRecipeEntry or
    // RefreshRecipeGrid.
    m_recipe.RemoveEntries(group);
}

void CDlgSetupWizard::AddRecipeEntry(const QString &group, const QString &code, const QString &text, const QString &value)
{
    m_recipe.AddEntry(group, code, text, value);
    RefreshRecipeGrid();
}

LRESULT CDlgSetupWizard::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_WIZARD_NEXT_PAGE: {
        // A negative result means there is no next step, and the current page stays.
        const int next = wizard::NextStepAfterApply(m_nStep);
        if (next >= 0)
            SwitchToPage(next);
        return 0;
    }
    case UM_WIZARD_WRITTEN:
        // The payload is the acknowledged record list posted by the write worker; a missing
        // payload is ignored.
        if (auto records = Payload<QList<CDBDataParameter>>())
            ApplyAcknowledged(*records);
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

void CDlgSetupWizard::OnWriteRecipe()
{
    // Cleared first so that an early return below leaves an empty list rather than the previous
    // one.
    m_writeList = RecipeWriteList();
    CSysParam *sys = GetSysParam();
    CDataAxisParameter *axis = sys ? sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID) : nullptr;
    if (!axis) {
        platform::Ui().MessageBox(platform::TrText(QStringLiteral("当前设备没有参数表，无法写入。")),
                                  platform::TrText(QStringLiteral("参数写入")), MB_OK | MB_ICONWARNING, this);
        return;
    }
    // The write list is built against the parameter table of the active axis.
    m_writeList = m_recipe.BuildWriteList(axis->m_arrParameter);
    StartRecipeWrite();
}

void CDlgSetupWizard::StartRecipeWrite()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected) {
        platform::Ui().MessageBox(platform::TrText(QStringLiteral("请连接串口！")), platform::TrText(QStringLiteral("参数写入")),
                                  MB_OK, this);
        return;
    }
    CDlgParamUploadList dlg(this);
    dlg.m_arrParameter = m_writeList.records;
    // Nothing is written unless the user confirms the list in the dialog.
    if (dlg.Run() != IDOK)
        return;
    // The user's word is his OK: a stop pressed after it, however soon, ends what has not gone.
    const driveruns::Press press = PressOnPage();
    // Finished workers are let go; a write still running goes on beside the new one.
    std::erase_if(m_workers, [](const std::unique_ptr<platform::PageWorker> &w) { return !w->IsRunning(); });
    auto worker = std::make_unique<platform::PageWorker>(this, "wizard recipe write");
    // The worker gets its own copy of the list, so a later write or a change to m_writeList does
    // not alter a write in progress.
    const RecipeWriteList list = m_writeList;
    const platform::WindowRef self(this);
    worker->Start([list, self, sys, press](const std::atomic<bool> &stop) {
        auto ask = [] {
            return platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_DlgParamUpload_11")), QString(),
                                             MB_YESNO | MB_ICONQUESTION) == IDYES;
        };
        const RecipeWriteOutcome out = WriteRecipeRecords(list, sys, ask, stop, press);
        // A stopped write posts nothing and shows no result.
        if (out.stopped)
            return;
        // Acknowledged records are posted back to the dialog through its WindowRef rather than
        // applied here; ApplyAcknowledged runs from WindowProc.
        if (!out.acknowledged.isEmpty())
            platform::PostMessage(self, UM_WIZARD_WRITTEN, 0, 0, std::make_shared<QList<CDBDataParameter>>(out.acknowledged));
        if (!out.text.isEmpty())
            platform::Ui().MessageBox(out.text, platform::TrText(QStringLiteral("写参数结果")), MB_OK);
    });
    m_workers.push_back(std::move(worker));
}

bool CDlgSetupWizard::IsWriting() const
{
    // True while any worker is still running, including workers kept from earlier writes.
    return std::any_of(m_workers.begin(), m_workers.end(), [](const auto &w) { return w->IsRunning(); });
}

void CDlgSetupWizard::ApplyAcknowledged(const QList<CDBDataParameter> &records)
{
    CSysParam *sys = GetSysParam();
    CDataAxisParameter *axis = sys ? sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID) : nullptr;
    if (!axis)
        return;
    // Each acknowledged record updates the first parameter with the same sNum; records with no
    // match are skipped, and nothing changes when no axis is active.
    for (const CDBDataParameter &done : records)
        for (CDBDataParameter &p : axis->m_arrParameter)
            if (p.sNum == done.sNum) {
                p.iCurValue = done.iCurValue;
                break;
            }
}

#include "moc_DlgSetupWizard.cpp"
