/*
 * Language page with a combo box of three languages and an Apply button. Opening the page selects
 * the language in use, taken from the application when there is one and otherwise from the
 * language configuration. Apply switches the language, copies the new language file and name into
 * the application, and retranslates the main frame and the enclosing settings dialog.
 */
#include "DlgSetLanguage.h"

#include "DialogExMid.h"
#include "DlgSysSet.h"
#include "KorvaneApp.h"
#include "LangText.h"
#include "MainFrame.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

CDlgSetLanguage::CDlgSetLanguage(QWidget *pParent) : CBCGPPropertyPageEx(IDD, pParent)
{
    m_strLangSection = QStringLiteral("CDlgSetLanguage");
    m_setNoTranslateIds = {IDC_LANGUAGE};
    setWindowTitle(QStringLiteral("语言设置"));
    auto *label = new QLabel(QStringLiteral("当前语言"), this);
    platform::SetCtrlId(label, IDC_LABEL);
    // Wide enough for "Current Language" as well.
    label->setGeometry(CDialogExMid::MapDialogRect(QRect(14, 16, 90, 10)));
    m_cmbLanguage = new QComboBox(this);
    platform::SetCtrlId(m_cmbLanguage, IDC_LANGUAGE);
    m_cmbLanguage->setGeometry(CDialogExMid::MapDialogRect(QRect(108, 14, 120, 14)));
    m_btnApply = new QPushButton(QStringLiteral("应用"), this);
    platform::SetCtrlId(m_btnApply, IDC_APPLY);
    m_btnApply->setGeometry(CDialogExMid::MapDialogRect(QRect(236, 13, 50, 16)));
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
}

bool CDlgSetLanguage::OnInitDialog()
{
    CBCGPPropertyPageEx::OnInitDialog();
    // The languages are named in their own writing, in every language.
    m_cmbLanguage->clear();
    m_cmbLanguage->addItems({QStringLiteral("简体中文"), QStringLiteral("繁體中文"), QStringLiteral("English")});
    const int current = HasKorvaneApp() ? theApp.m_nLanguage : int(CLanguageConf::GetTheOne()->Get());
    // Any index outside 0 to 2, such as a stored 5, leaves the box with no selection instead of
    // showing a wrong language.
    m_cmbLanguage->setCurrentIndex(current >= 0 && current < 3 ? current : -1);
    return true;
}

void CDlgSetLanguage::OnApply()
{
    const int selected = m_cmbLanguage->currentIndex();
    // The application's index is stored before the checks below, so it is set even when nothing is
    // selected (-1) or the language is unchanged.
    if (HasKorvaneApp())
        theApp.m_nLanguage = selected;
    // Returns here when nothing is selected or the choice is already the configured language, so
    // nothing is retranslated.
    if (selected < 0 || unsigned(selected) == CLanguageConf::GetTheOne()->Get())
        return;
    SelectLanguage(unsigned(selected));
    if (HasKorvaneApp()) {
        theApp.m_strLangFile = GetLangText().m_strLangFile;
        theApp.m_strLanguage = GetLangText().m_strLanguage;
    }
    // Both windows are found by cast; if the page sits outside the main frame or outside the
    // settings dialog, that step is skipped.
    if (auto *frame = qobject_cast<CMainFrame *>(platform::MainWindow()))
        frame->RetranslateAll();
    if (auto *dlg = qobject_cast<CDlgSysSet *>(window()))
        dlg->TranslateControls();
}

#include "moc_DlgSetLanguage.cpp"
