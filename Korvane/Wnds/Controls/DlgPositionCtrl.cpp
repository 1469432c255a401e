/*
 * Sets up the position-control loop page. A fixed table ties each edit box id to the drive
 * registers it shows and writes, and the selector offers two entries, whose mode numbers pick one
 * of two diagram layouts to build. After a build, the model-gain box, which has no registers, is
 * made read-only and greyed.
 */
#include "DlgPositionCtrl.h"

#include "Registers.h"
#include "Wnds/Controls/DiagramLayouts.h"

#include <QLineEdit>

CDlgPositionCtrl::CDlgPositionCtrl()
    : CLoopDiagramPage(IDD, IDC_DIAGRAM, QRect(7, 7, 302, 168), new CRecvMsgPositionCtrlContainer,
                       "Wnds\\Controls\\DlgPositionCtrl", 1128)
{
    // The page is the placeholder plus its 7-unit margin on each side: 7+302+7=316 wide and
    // 7+168+7=182 high.
    resize(MapDialogRect(QRect(0, 0, 316, 182)).size());
}

const std::map<int, std::vector<WORD>> &CDlgPositionCtrl::RegisterTable()
{
    // kModelGainEditId maps to an empty list, so that box gets no unit, shows no drive value and
    // never writes.
    static const std::map<int, std::vector<WORD>> table = {
        {1107, {0x0329}}, {1108, {0x032A}}, {1109, {0x032B}}, {1110, {0x0320}},
        {1111, {0x0321}}, {1112, {0x0203}}, {1113, {0x0610}}, {1114, {0x0612}},
        {1115, {0x0614}}, {1116, {reg::kIntegralTime}}, {1117, {0x021F}}, {1118, {reg::kSpeedGain}},
        {1119, {0x0206}}, {1120, {0x0303}}, {1121, {0x0304}}, {1122, {0x0305}},
        {1123, {0x070F}}, {1124, {0x0711}}, {1125, {0x0712}}, {1126, {0x0713}},
        {1127, {0x0714}}, {kModelGainEditId, {}},
    };
    return table;
}

std::vector<WORD> CDlgPositionCtrl::RegistersOf(int editId) const
{
    const auto it = RegisterTable().find(editId);
    // An id missing from the table gives an empty list, which is handled like a box with no
    // registers.
    return it == RegisterTable().end() ? std::vector<WORD>{} : it->second;
}

QRectF CDlgPositionCtrl::SelectorRect() const
{
    return QRectF(QPointF(870, 10), QPointF(1170, 50));
}

QStringList CDlgPositionCtrl::SelectorEntries() const
{
    return {QStringLiteral("0-位置控制"), QStringLiteral("1-模型位置控制")};
}

bool CDlgPositionCtrl::BuildModeDiagram(int nMode)
{
    // Modes 0 and 1 build their layouts; any other mode builds nothing and returns false, so
    // AfterBuild is skipped.
    if (nMode == 0)
        BuildPositionControlDiagram();
    else if (nMode == 1)
        BuildModelPositionControlDiagram();
    else
        return false;
    return true;
}

void CDlgPositionCtrl::BuildPositionControlDiagram()
{
    // The layout gets each box's unit through BoxUnit, called with the box id.
    BuildLayoutDiagram(PositionControlLayout(), Diagram(), m_mapEditItem, [this](int id) { return BoxUnit(id); });
}

void CDlgPositionCtrl::BuildModelPositionControlDiagram()
{
    BuildLayoutDiagram(ModelPositionControlLayout(), Diagram(), m_mapEditItem, [this](int id) { return BoxUnit(id); });
}

void CDlgPositionCtrl::AfterBuild()
{
    // If the built layout has no such box, BoxEdit gives null and nothing changes.
    if (QLineEdit *gain = BoxEdit(kModelGainEditId)) {
        gain->setReadOnly(true);
        // Greyed, so that it does not look like a box that takes a value.
        gain->setStyleSheet(QStringLiteral("QLineEdit { background: #ececec; }"));
    }
}

#include "moc_DlgPositionCtrl.cpp"
