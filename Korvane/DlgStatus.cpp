/*
 * A bare status dialog holding a single placeholder label, 630 by 42 dialog units, at its top
 * left.
 */
#include "DlgStatus.h"

#include <QLabel>

CDlgStatus::CDlgStatus(QWidget *pParent) : CDialogExMid(IDD, pParent)
{
    m_strLangSection = QStringLiteral("CDlgStatus");
    auto *label = new QLabel(QStringLiteral("Static"), this);
    label->setGeometry(MapDialogRect(QRect(0, 0, 630, 42)));
}

#include "moc_DlgStatus.cpp"
