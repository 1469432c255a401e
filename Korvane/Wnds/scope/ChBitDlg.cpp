/*
 * A modal choice among the 16 bits of a channel word. Each bit gets a check box captioned with its
 * number and the name the caller passed, and is ticked from the initial word. OK folds the boxes
 * back into m_dwBits, then Chosen fills m_arrSelNames and m_arrSelColours with the chosen bits'
 * names and fixed colours in bit order, for the caller to read once the dialog has closed.
 * BitColour and Chosen are static, so other code can list and colour the same bits without opening
 * the dialog.
 */
#include "Wnds/scope/ChBitDlg.h"

#include "LangText.h"
#include "platform/ControlId.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

constexpr COLORREF kBitColours[16] = {0x008B8B, 0x32CD32, 0x00FFFF, 0x009300, 0x0000FF, 0xFFFF80,
                                      0xFF00FF, 0x808040, 0x0080FF, 0xFF2D96, 0x002AA5, 0xF04000,
                                      0x8000FF, 0x8080FF, 0xFF8000, 0x80FF00};

}

CChBitDlg::CChBitDlg(const DWORD *pBits, const QStringList *pNames)
    : CDialogExMid(IDD, nullptr), m_dwBits(pBits ? *pBits : 0)
{
    // The names are padded to 16 entries so that m_arrBitNames[i] in OnInitDialog stays in range.
    // If fewer names are passed, the remaining bits get empty names.
    if (pNames)
        m_arrBitNames = *pNames;
    while (m_arrBitNames.size() < 16)
        m_arrBitNames << QString();
    m_strLangSection = QStringLiteral("CChBitDlg");
    setWindowTitle(QStringLiteral("通道比特位选择"));
    resize(MapDialogRect(QRect(0, 0, 285, 180)).size());
    for (int i = 0; i < 16; ++i) {
        auto *box = new QCheckBox(QStringLiteral("Check1"), this);
        platform::SetCtrlId(box, kFirstBox + i);
        // The boxes form two columns of eight: bit i goes to column i/8 and row i%8. For example,
        // bit 10 sits at x 12+110 = 122 and y 8+2*18 = 44, in dialog units.
        box->setGeometry(MapDialogRect(QRect(12 + (i / 8) * 110, 8 + (i % 8) * 18, 105, 10)));
        m_boxes << box;
    }
    auto *ok = new QPushButton(QStringLiteral("确 定"), this);
    platform::SetCtrlId(ok, IDOK);
    ok->setGeometry(MapDialogRect(QRect(228, 8, 50, 14)));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取 消"), this);
    platform::SetCtrlId(cancel, IDCANCEL);
    cancel->setGeometry(MapDialogRect(QRect(228, 28, 50, 14)));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

COLORREF CChBitDlg::BitColour(int bit)
{
    // A bit outside 0..15 gives colour 0 instead of reading past the table.
    return bit >= 0 && bit < 16 ? kBitColours[bit] : 0;
}

void CChBitDlg::Chosen(DWORD bits, const QStringList &bitNames, QStringList &names, std::vector<COLORREF> &colours)
{
    names.clear();
    colours.clear();
    for (int i = 0; i < 16; ++i) {
        // bitNames.value(i) gives an empty name when the list is shorter than the bit index.
        if ((bits >> i) & 1u) {
            names << bitNames.value(i);
            colours.push_back(kBitColours[i]);
        }
    }
}

QCheckBox *CChBitDlg::Box(int bit) const
{
    return bit >= 0 && bit < m_boxes.size() ? m_boxes[bit] : nullptr;
}

bool CChBitDlg::OnInitDialog()
{
    // The boxes carry the source's bit names, not template texts.
    for (int i = 0; i < 16; ++i)
        m_setNoTranslateIds.insert(static_cast<UINT>(kFirstBox + i));
    // The box ids are added to the no-translate set before the base initialisation, and the bit
    // captions are written after it. The translation below therefore leaves them as they are.
    CDialogExMid::OnInitDialog();
    for (int i = 0; i < 16; ++i) {
        m_boxes[i]->setText(QStringLiteral("bit%1: %2").arg(i).arg(m_arrBitNames[i]));
        m_boxes[i]->setChecked((m_dwBits >> i) & 1u);
    }
    TranslateDialog(this, IDD);
    return true;
}

void CChBitDlg::OnOK()
{
    // Only bits 0..15 follow the boxes. Any higher bits of the initial word keep the values they
    // were passed with.
    for (int i = 0; i < 16; ++i) {
        if (m_boxes[i]->isChecked())
            m_dwBits |= 1u << i;
        else
            m_dwBits &= ~(1u << i);
    }
    // The names and colours are worked out from the updated word before the base OnOK closes the
    // dialog.
    Chosen(m_dwBits, m_arrBitNames, m_arrSelNames, m_arrSelColours);
    CDialogExMid::OnOK();
}

#include "moc_ChBitDlg.cpp"
