/*
 * Builds a fixed grid of twelve signal rows, each with a caption label in column 0 and two combo
 * boxes in columns 1 and 2. When the dialog is initialised, every combo is reset to a single
 * selected item "1". The combos are kept in m_combos in row-major order, so the boxes of row r are
 * at indices 2r and 2r+1.
 */
#include "wizard/DlgSetUpWizardChild7A.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

CDlgSetUpWizardChild7A::CDlgSetUpWizardChild7A(QWidget *pParent) : CDialogExMid(IDD, pParent)
{
    m_strLangSection = QStringLiteral("CDlgSetUpWizardChild7A");
    auto *grid = new QGridLayout(this);
    const QStringList rows = {
        QStringLiteral("DI1 9"),          QStringLiteral("DI2 10"),         QStringLiteral("DI3 34"),
        QStringLiteral("DI4 8"),          QStringLiteral("DI5 33"),         QStringLiteral("DI8 30"),
        QStringLiteral("DI9 12"),         QStringLiteral("7 DO1+\n6 DO1-"), QStringLiteral("5 DO1+\n4 DO1-"),
        QStringLiteral("3 DO1+\n2 DO1-"), QStringLiteral("1 DO4+\n26 DO4-"), QStringLiteral("28 DO5+\n27 DO5-"),
    };
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows[r], this), r, 0);
        for (int c = 0; c < 2; ++c) {
            auto *combo = new QComboBox(this);
            grid->addWidget(combo, r, 1 + c);
            m_combos.append(combo);
        }
    }
}

bool CDlgSetUpWizardChild7A::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    // Clearing first means repeated initialisation leaves exactly one item in each combo instead
    // of appending duplicates.
    for (QComboBox *c : m_combos) {
        c->clear();
        c->addItem(QStringLiteral("1"));
        c->setCurrentIndex(0);
    }
    return true;
}

#include "moc_DlgSetUpWizardChild7A.cpp"
