/*
 * Edits one drive register value in place. CheckValue decides whether the typed text is a whole
 * number in the allowed range. CommitValue, run on Enter or Return, stores the text and writes it
 * through CSysParam, as a 16-bit register when m_nRegType is 1 and a 32-bit one otherwise; on
 * failure it puts the old text back and reports why. ReadValue fills the box from the drive, and
 * m_strValue holds the last accepted text, which a loss of focus restores.
 */
#include "EditUsability.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "SYSPARAM/LinkEnd.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/Controls/DiagramBoxWriter.h"
#include "platform/LanguageConf.h"
#include "platform/Messages.h"
#include "platform/UiServices.h"

#include <QKeyEvent>
#include <climits>

CEditUsability::CEditUsability(int address, int min, int max, int regType, QWidget *parent)
    : QLineEdit(parent), m_nMin(min), m_nMax(max), m_nAddress(address), m_nRegType(regType)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void CEditUsability::Refuse(const char *textKey, const char *captionKey, UINT type, const QStringList &places)
{
    const QString text = FillLangPlaces(LoadLangString(QString::fromLatin1(textKey)), places);
    platform::Ui().MessageBox(text, LoadLangString(QString::fromLatin1(captionKey)), type, this);
}

bool CEditUsability::CheckValue(const QString &text)
{
    // Checks run in order (empty, decimal point, not a whole number, then range), and only the
    // first failure is reported.
    if (text.isEmpty()) {
        Refuse("IDS_MyListCtrl_3", "IDS_MyListCtrl_4", MB_ICONERROR);
        return false;
    }
    if (text.contains(u'.')) {
        Refuse("IDS_MyListCtrl_5", "IDS_MyListCtrl_6", MB_ICONERROR);
        return false;
    }
    // The whole text must be the number: "12ab" is no 12. A zero must be written "0".
    long value = 0;
    // Parsing over the full long range lets a number outside the limits be reported as out of
    // range rather than as unreadable; text such as "00" or "-0" is refused because it is not
    // written "0".
    if (ParseBoxText(text, LONG_MIN, LONG_MAX, &value) != BoxText::Ok || (value == 0 && text != u"0")) {
        Refuse("IDS_EditUsability_5", "IDS_EditUsability_6", MB_OK);
        return false;
    }
    if (value < m_nMin || value > m_nMax) {
        // The placeholders get the minimum and the maximum, for example "-100" and "100".
        Refuse("IDS_MyListCtrl_1", "IDS_MyListCtrl_2", MB_ICONERROR,
               {QString::number(m_nMin), QString::number(m_nMax)});
        return false;
    }
    return true;
}

bool CEditUsability::Write(int value, int tries)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    // For a 16-bit register the value is cut to a WORD, so -5 is sent as 0xFFFB, which ReadValue
    // turns back into -5 when the minimum is negative.
    if (m_nRegType == 1)
        return sys->WriteReg(static_cast<WORD>(m_nAddress), static_cast<WORD>(value),
                             CSysParam::LinkWait::Auto, tries);
    return sys->WriteReg32(static_cast<WORD>(m_nAddress), static_cast<DWORD>(value),
                           CSysParam::LinkWait::Auto, tries);
}

void CEditUsability::CommitValue()
{
    const QString text = this->text();
    if (!CheckValue(text)) {
        // Invalid text is replaced by the last accepted value, and the editor stays shown.
        setText(m_strValue);
        return;
    }
    const QString previous = m_strValue;
    m_strValue = text;
    hide();
    if (!Write(text.toInt(), kCommitTries)) {
        // The cell must not show a value the drive does not hold.
        m_strValue = previous;
        setText(previous);
        // A refusal of the drive's names its code; any other end is told as the link tells it
        // (a roll's hold, by the link itself).
        const CLinkEnd end = CLinkEnd::OfWrite(false);
        if (end.kind() == CLinkEnd::Kind::Refused)
            Refuse("IDS_EditUsability_7", "IDS_EditUsability_8", MB_ICONERROR,
                   {QString::asprintf("0x%04X", static_cast<unsigned>(end.code()))});
        else if (!end.ToldByLink())
            platform::Ui().MessageBox(end.WriteText(), TrText(QStringLiteral("提示")), MB_ICONWARNING, this);
    }
    // The list that owns the editor: the editor sits on the list's view area.
    for (QObject *o = parent(); o; o = o->parent()) {
        // Walks up the parents to the first one with a window reference and posts, rather than
        // sends, the done message, so the list handles it after this handler returns; it is posted
        // after a failed write as well.
        const platform::WindowRef owner(o);
        if (owner) {
            platform::PostMessage(owner, UM_USABILITY_EDIT_DONE, 0, 0);
            break;
        }
    }
}

bool CEditUsability::ReadValue()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    int value = 0;
    const BOOL ok = m_nRegType == 1 ? sys->ReadReg(static_cast<WORD>(m_nAddress), &value)
                                    : sys->ReadReg32(static_cast<WORD>(m_nAddress), &value);
    if (!ok)
        return false;
    // A register of a signed parameter holds its value in two's complement.
    if (m_nRegType == 1 && m_nMin < 0 && value > 0x7FFF)
        value -= 0x10000;
    m_strValue = QString::number(value);
    setText(m_strValue);
    return true;
}

bool CEditUsability::WriteValue()
{
    // Makes one try only, where a commit uses kCommitTries.
    return Write(m_strValue.toInt(), 1);
}

void CEditUsability::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        CommitValue();
        e->accept();
        return;
    }
    // Escape is swallowed; the typed text stays until focus leaves, when focusOutEvent puts back
    // m_strValue.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CEditUsability::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    hide();
    // Anything not committed with Enter or Return is dropped here.
    setText(m_strValue);
}
