/*
 * Sets up the speed-loop page. A fixed table ties each edit box to its drive registers, with three
 * boxes each setting four registers at once, and the selector has a single entry whose mode 0
 * builds the speed-loop layout.
 */
#include "DlgSpeedLoop.h"

#include "Registers.h"
#include "Wnds/Controls/DiagramLayouts.h"

CDlgSpeedLoop::CDlgSpeedLoop()
    : CLoopDiagramPage(IDD, IDC_DIAGRAM, QRect(7, 7, 300, 168), new CRecvMsgSpeedLoopContainer,
                       "Wnds\\Controls\\DlgSpeedLoop", 1120)
{
    // The page is the placeholder plus its 7-unit margin on each side: 7+300+7=314 wide and
    // 7+168+7=182 high.
    resize(MapDialogRect(QRect(0, 0, 314, 182)).size());
}

const std::map<int, std::vector<WORD>> &CDlgSpeedLoop::RegisterTable()
{
    // A notch box sets its quantity on all four notch filters, three registers apart.
    static const std::map<int, std::vector<WORD>> table = {
        {1107, {0x0608}}, {1108, {0x0609}}, {1109, {0x021F}}, {1110, {reg::kIntegralTime}},
        {1111, {reg::kSpeedGain}}, {1112, {0x0206}},
        {1113, {0x0303, 0x0306, 0x0309, 0x030C}},
        {1114, {0x0304, 0x0307, 0x030A, 0x030D}},
        {1115, {0x0305, 0x0308, 0x030B, 0x030E}},
        {1116, {0x070F}}, {1117, {0x0711}}, {1118, {0x0712}}, {1119, {0x0713}},
        {1120, {0x0714}},
    };
    return table;
}

std::vector<WORD> CDlgSpeedLoop::RegistersOf(int editId) const
{
    const auto it = RegisterTable().find(editId);
    // An id missing from the table gives an empty list, which is handled like a box with no
    // registers.
    return it == RegisterTable().end() ? std::vector<WORD>{} : it->second;
}

QRectF CDlgSpeedLoop::SelectorRect() const
{
    return QRectF(QPointF(695, 10), QPointF(995, 50));
}

QStringList CDlgSpeedLoop::SelectorEntries() const
{
    return {QStringLiteral("0-速度控制")};
}

bool CDlgSpeedLoop::BuildModeDiagram(int nMode)
{
    // Any mode other than 0 builds nothing and returns false, so AfterBuild is not run.
    if (nMode != 0)
        return false;
    BuildSpeedLoopDiagram();
    return true;
}

void CDlgSpeedLoop::BuildSpeedLoopDiagram()
{
    BuildLayoutDiagram(SpeedLoopLayout(), Diagram(), m_mapEditItem, [this](int id) { return BoxUnit(id); });
}

#include "moc_DlgSpeedLoop.cpp"
