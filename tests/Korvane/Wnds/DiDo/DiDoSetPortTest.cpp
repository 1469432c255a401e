// The DI/DO settings page's write after the user closed the port: nothing reaches the drive, and
// the box says the port is closed, not that the drive did not acknowledge.
#include "DrivePageFixture.h"

#include "LangText.h"
#include "SYSPARAM/SysParam.h"

#include "Wnds/DiDo/DlgDiDoSet.h"
#include "controls/MiniGridCtrl.h"

#include <QPushButton>

namespace {

class DiDoSetPortTest : public DrivePageTest<CDlgDiDoSet>
{
};

}  // namespace

TEST_F(DiDoSetPortTest, AWriteAfterThePortWasClosedSaysThePortIsClosed)
{
    Open();
    Activate();
    const struct
    {
        int button;
        bool isDo;
        const char *choice;
        const char *box;
    } cases[] = {
        {CDlgDiDoSet::IDC_DI_WRITE, false, "报警复位", "Di功能参数写入失败\r\n已写入0项，未写入1项：串口已关闭，写入未发送。\r\n"},
        {CDlgDiDoSet::IDC_DO_WRITE, true, "故障输出", "Do功能参数写入失败\r\n已写入0项，未写入1项：串口已关闭，写入未发送。\r\n"},
    };
    m_sys->ClosePort();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        m_page->Grid(c.isDo)->GetRow(0)->GetItem(0)->SetValue(QString::fromUtf8(c.choice));
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        m_page->Button(c.button)->click();
        Settle();
        EXPECT_TRUE(m_sim.Requests().empty());
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8(c.box)});
    }
}
