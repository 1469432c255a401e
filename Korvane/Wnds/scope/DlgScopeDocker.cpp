/*
 * Lays out a tab bar along the docker's bottom edge, six tool buttons along its top, and the tab
 * pages in the rectangle between them. OnInitDialog fills the tab captions and places the sampling
 * panel inside a scroll area. The scope-set and cursor pages are created the first time their tab
 * is shown, and so is the history page. Every tab change, reselection or resize goes through
 * ShowTab, which gives each page PageRect, hides the others and shows the current one. Button
 * clicks come back to WindowProc as WM_COMMAND: four ids are forwarded to the scope page and the
 * two zoom ids are handled here.
 */
#include "Wnds/scope/DlgScopeDocker.h"

#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgScopeSet.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/NewScopeCursorDlg.h"
#include "Wnds/scope/VScope.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"
#include "platform/LanguageConf.h"

#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>

namespace {

// Pages fill the space between a 30-pixel top strip, which holds the 25-pixel buttons placed 2
// pixels down, and a 40-pixel bottom strip, which holds the 25-pixel tab bar.
constexpr int kTabHeight = 25;
constexpr int kButtonSize = 25;
constexpr int kPageTop = 30;
constexpr int kPageBottom = 40;

}

// Without an explicit parent, the docker is parented to the scope page it serves.
CDlgScopeDocker::CDlgScopeDocker(CDlgScope *pScope, QWidget *pParent)
    : CDialogExMid(IDD, pParent ? pParent : pScope), m_pScope(pScope)
{
    m_strLangSection = QStringLiteral("CDlgScopeDocker");
    m_pTab = new QTabBar(this);
    platform::SetCtrlId(m_pTab, IDC_TAB);
    m_pTab->setShape(QTabBar::RoundedSouth);
    m_pTab->setExpanding(false);
    m_pTab->setDrawBase(false);
    // Any index change, by click or by setCurrentIndex, re-lays out the pages. ShowTab does
    // nothing until the dialog is created.
    connect(m_pTab, &QTabBar::currentChanged, this, [this] { ShowTab(); });
    // m_pButtons[i] always matches kButtons[i]; ToolButtonById and InitButton rely on that
    // pairing.
    for (int i = 0; i < 6; ++i) {
        m_pButtons[i] = new QPushButton(this);
        platform::SetCtrlId(m_pButtons[i], kButtons[i].id);
        const int id = kButtons[i].id;
        connect(m_pButtons[i], &QPushButton::clicked, this,
                [this, id] { platform::SendMessage(this, WM_COMMAND, WPARAM(id), 0); });
    }
    // The generic translation skips the tab bar; TranslateControls sets its captions itself from
    // kTabCaptions.
    m_setNoTranslateIds.insert(UINT(IDC_TAB));
}

CDlgScopeDocker::~CDlgScopeDocker()
{
    if (IsCreated())
        DestroyWindow();
}

QPushButton *CDlgScopeDocker::ToolButtonById(int id) const
{
    // Linear search over the six buttons; an id missing from kButtons gives nullptr.
    for (int i = 0; i < 6; ++i)
        if (kButtons[i].id == id)
            return m_pButtons[i];
    return nullptr;
}

// The order must match the Tab enum, because a caption's index is used as the tab index.
const char *const kTabCaptions[] = {"设置", "参数", "坐标设置", "历史数据"};

void CDlgScopeDocker::InitButton(QPushButton *button, const ToolButton &t)
{
    button->setToolTip(TrText(QString::fromUtf8(t.tip)));
    button->setText(QString());
    // The icon comes from the picture number, e.g. png 232 gives ":/res/232.png"; the text is
    // cleared so only the icon shows.
    button->setIcon(QIcon(QStringLiteral(":/res/%1.png").arg(t.png)));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
}

bool CDlgScopeDocker::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // Cleared so that a repeated initialisation rebuilds the map rather than keeping stale
    // entries.
    m_mapTabs.clear();
    for (int i = 0; i < 6; ++i)
        InitButton(m_pButtons[i], kButtons[i]);
    {
        // Blocks currentChanged while the tabs are rebuilt, so ShowTab cannot run against a
        // half-filled tab bar or an empty page map.
        const QSignalBlocker block(m_pTab);
        while (m_pTab->count() > 0)
            m_pTab->removeTab(0);
        for (const char *caption : kTabCaptions)
            m_pTab->addTab(TrText(QString::fromUtf8(caption)));
        m_pTab->setCurrentIndex(kTabSampling);
    }
    m_pSamplingScroll = new QScrollArea(this);
    m_pSamplingScroll->setFrameShape(QFrame::NoFrame);
    m_pSamplingScroll->setWidgetResizable(true);
    m_pScopeParam = new CDlgSocpeParam(this);
    m_pScopeParam->SetDocker(this);
    // Its controls stand where its template puts them: the panel is never shorter than that,
    // and the area scrolls when the docker is.
    m_pScopeParam->setMinimumHeight(m_pScopeParam->height());
    // The panel is created as a child of the scroll area, then handed to it as its scrolled
    // widget.
    m_pScopeParam->Create(m_pSamplingScroll);
    m_pSamplingScroll->setWidget(m_pScopeParam);
    // The theme's picture shows through the panel as through every page; its texts are drawn
    // for it.
    m_pSamplingScroll->viewport()->setAutoFillBackground(false);
    m_pScopeParam->setAutoFillBackground(false);
    m_pScopeParam->show();
    m_mapTabs[kTabSampling] = m_pScopeParam;
    // Null entries stand for pages not yet made; ShowTab creates them when their tab first becomes
    // current.
    m_mapTabs[kTabScopeSet] = nullptr;
    m_mapTabs[kTabCursor] = nullptr;
    m_mapTabs[kTabHistory] = &m_dlgHistory;
    // Places the tab bar and buttons and shows the current tab with the final geometry.
    OnSize(width(), height());
    return true;
}

bool CDlgScopeDocker::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    // Bounded by the four captions, so a tab bar with more tabs never reads past kTabCaptions.
    for (int i = 0; i < m_pTab->count() && i < 4; ++i)
        m_pTab->setTabText(i, TrText(QString::fromUtf8(kTabCaptions[i])));
    return ok;
}

void CDlgScopeDocker::OnDestroy()
{
    // Skips null placeholders and pages never created, including the history member.
    for (auto &[index, page] : m_mapTabs)
        if (page && page->IsCreated())
            page->DestroyWindow();
    CDialogExMid::OnDestroy();
}

// ---- layout and tabs -------------------------------------------------------------------------------

void CDlgScopeDocker::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_pTab)
        return;
    const QRect rc = rect();
    // Bottom-aligned: on a 300-pixel-high docker the bar spans y 275 to 299.
    m_pTab->setGeometry(rc.left(), rc.bottom() + 1 - kTabHeight, rc.width(), kTabHeight);
    for (int i = 0; i < 6; ++i)
        m_pButtons[i]->setGeometry(rc.left() + i * kButtonSize, rc.top() + 2, kButtonSize, kButtonSize);
    ShowTab();
}

QRect CDlgScopeDocker::PageRect() const
{
    QRect rc = rect();
    // On a 400-pixel-high docker the page rectangle runs from y 30 to 359.
    rc.setTop(rc.top() + kPageTop);
    rc.setBottom(rc.bottom() - kPageBottom);
    return rc;
}

QWidget *CDlgScopeDocker::Holder(QWidget *page) const
{
    // Only the sampling panel is wrapped; every other page is placed directly.
    return page && page == m_pScopeParam && m_pSamplingScroll ? m_pSamplingScroll : page;
}

QWidget *CDlgScopeDocker::TabPage(int index) const
{
    const auto it = m_mapTabs.find(index);
    // Null both for an unknown index and for a tab whose page has not been created.
    return it == m_mapTabs.end() ? nullptr : it->second;
}

void CDlgScopeDocker::SelectTab(int index)
{
    // setCurrentIndex emits nothing when the index is unchanged, so the explicit call still
    // refreshes a reselected tab, e.g. its history list.
    m_pTab->setCurrentIndex(index);
    ShowTab();
}

void CDlgScopeDocker::ShowTab()
{
    if (!m_pTab || !IsCreated())
        return;
    const QRect rc = PageRect();
    m_nCurTab = m_pTab->currentIndex();
    for (auto &[index, page] : m_mapTabs) {
        // Hidden pages are sized as well, so a later switch needs no resize.
        if (page)
            Holder(page)->setGeometry(rc);
        if (index != m_nCurTab) {
            if (page)
                Holder(page)->hide();
            continue;
        }
        // page is a reference into the map, so the new pointer is stored there as well as used
        // below.
        if (index == kTabCursor && !page) {
            CreateCursorPage();
            page = m_pCursorDlg;
            // This overrides the move done in CreateCursorPage.
            page->setGeometry(rc);
        } else if (index == kTabScopeSet && !page) {
            CreateScopeSetPage();
            page = m_pScopeSet;
            page->setGeometry(rc);
        }
        if (!page)
            continue;
        // The cursor table is refreshed each time its tab is shown.
        if (page == m_pCursorDlg)
            platform::SendMessage(page, UM_SCOPE_CURSOR_REFRESH, 0, 0);
        if (page == &m_dlgHistory) {
            if (!m_dlgHistory.IsCreated()) {
                CreateHistoryPage();
                m_dlgHistory.setGeometry(rc);
            }
            // Captures saved since the last look show up.
            m_dlgHistory.ClearFileList();
            m_dlgHistory.FillFileList();
        }
        Holder(page)->show();
    }
}

void CDlgScopeDocker::CreateCursorPage()
{
    m_pCursorDlg = new CNewScopeCursorDlg(GetScopeView(), this);
    CDlgSocpeParam *panel = m_pScopeParam;
    // Captures the panel pointer at creation; with no panel, each name comes back empty.
    m_pCursorDlg->m_fnGetChannelSourceName = [panel](int channel) {
        return panel ? panel->GetChannelSourceName(channel) : QString();
    };
    m_pCursorDlg->Create(this);
    m_pCursorDlg->move(330, 5);
    m_pCursorDlg->show();
    m_mapTabs[kTabCursor] = m_pCursorDlg;
}

void CDlgScopeDocker::CreateScopeSetPage()
{
    m_pScopeSet = new CDlgScopeSet(this);
    m_pScopeSet->Create(this);
    m_pScopeSet->show();
    // The scope-set page stops sampling before a write and restarts it afterwards through these
    // bindings, which reach the sampling panel.
    m_pScopeSet->m_fnStartSampling = [this] { return StartSampling(); };
    m_pScopeSet->m_fnStopSampling = [this] { return StopSampling(); };
    m_mapTabs[kTabScopeSet] = m_pScopeSet;
}

void CDlgScopeDocker::CreateHistoryPage()
{
    m_dlgHistory.Create(this);
    m_dlgHistory.m_fnLoadFile = [this](const QString &path) { return LoadHistoryFile(path); };
    // Parameters taken from a history file are applied through the scope-set page, see
    // ApplyHistoryParams.
    m_dlgHistory.m_fnApplyParams = [this] { return ApplyHistoryParams(); };
    m_dlgHistory.show();
}

// ---- forwarding --------------------------------------------------------------------------------------

CScopePanelPage *CDlgScopeDocker::GetPage()
{
    return m_pScope;
}

QWidget *CDlgScopeDocker::GetCursorDialog()
{
    // Null until the cursor tab has been shown once.
    return m_pCursorDlg && m_pCursorDlg->IsCreated() ? m_pCursorDlg : nullptr;
}

int CDlgScopeDocker::StartSampling()
{
    return m_pScopeParam ? m_pScopeParam->StartSampling() : 0;
}

int CDlgScopeDocker::StopSampling()
{
    return m_pScopeParam ? m_pScopeParam->StopSampling() : 0;
}

CVScope *CDlgScopeDocker::GetScopeView() const
{
    return m_pScope ? m_pScope->GetScopeView() : nullptr;
}

int CDlgScopeDocker::OpenWaveFile(const QString &path)
{
    return m_pScopeParam ? m_pScopeParam->OpenWaveFile(m_pScopeParam, path) : 0;
}

int CDlgScopeDocker::OpenCompareFile(const QString &path)
{
    return m_pScopeParam ? m_pScopeParam->OpenCompareFile(path) : 0;
}

int CDlgScopeDocker::SaveWaveFile(const QString &path, int nKind, platform::FileFault *fault)
{
    // The panel's boolean result becomes 1 or 0.
    return m_pScopeParam && m_pScopeParam->SaveWaveFile(path, nKind, fault) ? 1 : 0;
}

int CDlgScopeDocker::LoadHistoryFile(const QString &path)
{
    return m_pScope ? m_pScope->LoadWaveFile(path) : 0;
}

int CDlgScopeDocker::ApplyHistoryParams()
{
    // Gives 0 when the scope-set tab was never visited or its rows cannot be filled, 1 when the
    // write starts, and -1 otherwise.
    if (!m_pScopeSet || !m_pScopeSet->FillScopeParamRows())
        return 0;
    return m_pScopeSet->WriteParamsWithValues(m_dlgHistory.ApplyValues()) ? 1 : -1;
}

void CDlgScopeDocker::OnZoom(bool in)
{
    CVScope *view = GetScopeView();
    if (!view)
        return;
    const vscope::Rect &r = view->m_rcPlot;
    // Zooms about the plot rectangle's centre, e.g. left 10 and right 410 give x 210, then mapped
    // to screen coordinates.
    const QPoint centre = view->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    if (in)
        view->ZoomInAt(centre);
    else
        view->ZoomOutAt(centre);
}

// ---- messages ------------------------------------------------------------------------------------------

LRESULT CDlgScopeDocker::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Activation reaches the sampling panel and, once created, the scope-set page, which refills
    // its rows on it.
    case UM_PAGE_ACTIVATE:
        if (m_pScopeParam)
            platform::SendMessage(m_pScopeParam, UM_PAGE_ACTIVATE, wParam, lParam);
        // count() is checked first so operator[] never inserts a missing key; an existing entry
        // may still be null.
        if (CDialogExMid *set = m_mapTabs.count(kTabScopeSet) ? m_mapTabs[kTabScopeSet] : nullptr)
            platform::SendMessage(set, UM_PAGE_ACTIVATE, wParam, lParam);
        return 0;
    case WM_COMMAND:
        switch (int(LOWORD(wParam))) {
        // These are the four non-zoom tool-button ids, passed on unchanged to the scope page.
        case 1005:
        case 1006:
        case 1181:
        case 1183:
            if (m_pScope)
                platform::SendMessage(m_pScope, WM_COMMAND, WPARAM(LOWORD(wParam)), 0);
            return 0;
        case 1187: OnZoom(true); return 0;
        case 1193: OnZoom(false); return 0;
        default: break;
        }
        // Other commands fall through to the base dialog.
        break;
    default: break;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

#include "moc_DlgScopeDocker.cpp"
