/*
 * A property-page widget that re-texts its caption and child controls through the language
 * library. Create records the template id, may reparent the page as a plain child widget, marks it
 * created and runs OnInitDialog. That translates only when the language number differs from the
 * one last applied, when the page has never been translated, or when a translation is forced.
 */
#include "BCGPPropertyPageEx.h"

#include "DialogExMid.h"
#include "platform/LanguageConf.h"

CBCGPPropertyPageEx::CBCGPPropertyPageEx(int nIDTemplate, QWidget *pParent)
    : QWidget(pParent), MessageTarget(this), m_nIDD(nIDTemplate)
{
}

bool CBCGPPropertyPageEx::Create(int nIDTemplate, QWidget *pParent)
{
    m_nIDD = nIDTemplate;
    if (pParent)
        setParent(pParent, Qt::Widget);
    m_bCreated = true;
    OnInitDialog();
    return true;
}

bool CBCGPPropertyPageEx::OnInitDialog()
{
    const int language = int(CDialogExMid::CurrentLanguage());
    if (!m_bForceTranslate && language == m_nAppliedLanguage && m_bTranslated)
        return true;
    m_bTranslated = true;
    TranslateControls();
    m_nAppliedLanguage = language;
    return true;
}

bool CBCGPPropertyPageEx::TranslateControls()
{
    if (!m_bTranslateEnabled)
        return true;
    // Used for the caption and, through the lambda, for every child control.
    ISqlite *translator = GetSqlite();
    const QString caption = windowTitle();
    if (!caption.isEmpty() && m_bTranslateCaption) {
        // A caption to translate with no section ends the pass with false before any child control
        // is re-texted.
        if (m_strLangSection.isEmpty())
            return false;
        setWindowTitle(translator->TranslateControl(m_strLangSection, kCaptionTextKey, caption));
    }
    TranslateChildControls(this, m_setNoTranslateIds, [this, translator](int key, const QString &text) {
        return translator->TranslateControl(m_strLangSection, key, text);
    });
    return true;
}

#include "moc_BCGPPropertyPageEx.cpp"
