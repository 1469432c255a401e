/*
 * The settings dialog's pages are made in the constructor and added as tabs, then created as
 * windows in OnInitDialog. OnSize lays them out, with the close button in a row of its own below
 * the sheet. TranslateControls retranslates the caption, the close button, and each page along
 * with its tab label. A private message forces an immediate repaint and is counted.
 */
#include "DlgSysSet.h"

#include "BCGPPropertyPageEx.h"
#include "DlgSetFunction.h"
#include "DlgSetLanguage.h"
#include "DlgViewSetPage.h"
#include "LangText.h"
#include "platform/LanguageConf.h"

#include <QPushButton>

CDlgSysSet::CDlgSysSet(QWidget *pParent) : CDialogExMid(IDD, pParent)
{
    m_strLangSection = QStringLiteral("CDlgSysSet");
    m_bEscapeCloses = true;
    setWindowTitle(QStringLiteral("设置"));
    resize(MapDialogRect(QRect(0, 0, 677, 315)).size());
    m_sheet = new CBCGPPropertySheet(this);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_sheet->setDocumentMode(false);
    // The pages are made without a parent; addTab below reparents each one into the sheet, which
    // then owns it.
    m_pageView = new CDlgViewSetPage();
    m_pageLanguage = new CDlgSetLanguage();
    m_pageFunction = new CDlgSetFunction();
    for (CBCGPPropertyPageEx *page : Pages())
        m_sheet->addTab(page, page->windowTitle());
    m_btnClose = new QPushButton(TrText(QStringLiteral("关闭")), this);
    m_btnClose->setAutoDefault(false);
    connect(m_btnClose, &QPushButton::clicked, this, [this] { OnCancel(); });
}

std::array<CBCGPPropertyPageEx *, 3> CDlgSysSet::Pages() const
{
    return {m_pageView, m_pageLanguage, m_pageFunction};
}

CDlgSysSet::~CDlgSysSet() = default;

bool CDlgSysSet::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // The pages already sit in the sheet: their windows are made in place.
    const auto pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages already created are skipped, so a second initialisation does not create them
        // twice.
        if (!pages[i]->IsCreated())
            pages[i]->Create(pages[i]->m_nIDD, nullptr);
        m_sheet->setTabText(int(i), pages[i]->windowTitle());
    }
    // Lays out at the current size at once instead of waiting for a resize event.
    OnSize(width(), height());
    m_sheet->show();
    return true;
}

bool CDlgSysSet::TranslateControls()
{
    // The dialog has no controls of its own: its caption, then the pages look after theirs.
    const QString caption = windowTitle();
    if (!caption.isEmpty())
        setWindowTitle(GetSqlite()->TranslateControl(m_strLangSection, kCaptionTextKey, caption));
    if (m_btnClose) {
        m_btnClose->setText(TrText(QStringLiteral("关闭")));
        // The translated text can change the button's width, so the layout is redone.
        OnSize(width(), height());
    }
    // The sheet is checked in the loop condition, and any tab that is not a property page is
    // skipped.
    for (int i = 0; m_sheet && i < m_sheet->count(); ++i) {
        if (auto *page = qobject_cast<CBCGPPropertyPageEx *>(m_sheet->widget(i))) {
            page->TranslateControls();
            m_sheet->setTabText(i, page->windowTitle());
        }
    }
    return true;
}

void CDlgSysSet::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    // The sheet over the content, the close button in a row of its own below it (the stop's
    // strip, when the window has one, lies below both).
    const QRect area = QRect(0, 0, cx, cy).marginsRemoved(contentsMargins());
    // The button is at least 100 px wide, and its row is its height plus 10. Example: cx 600 with
    // no margins and an 80x24 hint gives a 100x24 button and a 34 px row. The sheet then gets
    // height cy - 34, and the button goes to x = 599 - 5 - 100 = 494, y = cy - 1 - 34 + 6.
    const QSize button = m_btnClose ? m_btnClose->sizeHint().expandedTo(QSize(100, 0)) : QSize();
    const int row = m_btnClose ? button.height() + 10 : 0;
    if (m_sheet)
        m_sheet->setGeometry(area.left(), area.top(), area.width(), area.height() - row);
    if (m_btnClose)
        m_btnClose->setGeometry(area.right() - 5 - button.width(), area.bottom() - row + 6, button.width(), button.height());
}

LRESULT CDlgSysSet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_SYSSET_REDRAW) {
        // The count lets the number of forced redraws be read back.
        ++m_nRedraws;
        repaint();
        return 0;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

#include "moc_DlgSysSet.cpp"
