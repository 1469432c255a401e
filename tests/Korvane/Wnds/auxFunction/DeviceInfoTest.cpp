// The device information page against the simulated drive: identity and versions, a version
// that cannot be read, and the manual.
#include "DrivePageFixture.h"

#include "Wnds/auxFunction/DlgDeviceInfo.h"

#include <QDir>
#include <QLineEdit>

namespace {

class DeviceInfoTest : public DrivePageFixture
{
protected:
    void DestroyPages() override { m_page.reset(); }
    CDlgDeviceInfo &Open()
    {
        m_page = std::make_unique<CDlgDeviceInfo>();
        m_page->Create(nullptr);
        return *m_page;
    }
    std::unique_ptr<CDlgDeviceInfo> m_page;
};

TEST_F(DeviceInfoTest, ConnectedShowsIdentityAndVersionsAndAFailedVersionAsDashes)
{
    m_sim.SetRegister(0x9105, 0x0203);
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    f.address = 0x9106;
    m_sim.InjectFault(f);
    CDlgDeviceInfo &page = Open();
    ASSERT_TRUE(WaitFor([&] { return !page.IsReading() && page.Edit(5)->text() == "0000"; }));
    const char *expected[] = {"DRV1", "12345600789abc", "0101", "0203", "----", "0000"};
    for (int i = 0; i < CDlgDeviceInfo::kFieldCount; ++i)
        EXPECT_EQ(page.Edit(i)->text(), QString::fromUtf8(expected[i])) << i;
    EXPECT_TRUE(m_ui->Calls().empty());
}

// Until the drive gave a version, its field says it is not read: the page as it opens, before the
// reads' answer is taken, shows no number.
TEST_F(DeviceInfoTest, AVersionShowsDashesUntilTheDriveGaveIt)
{
    CDlgDeviceInfo &page = Open();
    // Nothing of the worker's answer is taken before the events are handled.
    EXPECT_EQ(page.Edit(0)->text(), "DRV1");
    for (int i = 2; i < CDlgDeviceInfo::kFieldCount; ++i)
        EXPECT_EQ(page.Edit(i)->text(), QString::fromLatin1(CDlgDeviceInfo::kUnreadVersion)) << i;
    ASSERT_TRUE(WaitFor([&] { return !page.IsReading() && page.Edit(5)->text() == "0000"; }));
}

// The link's return reads the versions again: opened without the link, the page fills its fields
// when the link comes; opened with it, it shows what the drive gives now.
TEST_F(DeviceInfoTest, TheLinksReturnReadsTheVersionsAgain)
{
    for (const bool openedOffline : {true, false}) {
        SCOPED_TRACE(openedOffline ? "opened offline" : "opened on line");
        m_page.reset();
        m_sim.SetRegister(0x9105, 0x0203);
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        if (openedOffline)
            GoOffline();
        CDlgDeviceInfo &page = Open();
        ASSERT_TRUE(WaitFor([&] { return !page.IsReading(); }));
        Pump();
        m_sim.SetRegister(0x9105, 0x0304);
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        platform::PostMessage(platform::WindowRef(&page), UM_LINK_RETURNED, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return !page.IsReading() && page.Edit(3)->text() == "0304"; }))
            << page.Edit(3)->text().toStdString();
        const char *expected[] = {"DRV1", "12345600789abc", "0101", "0304", "0000", "0000"};
        for (int i = 0; i < CDlgDeviceInfo::kFieldCount; ++i)
            EXPECT_EQ(page.Edit(i)->text(), QString::fromUtf8(expected[i])) << i;
    }
}

// What the page shows of a drive is of the link's life it was read in. The drive lost, the fields
// are as on a page opened offline, nothing of that drive; a version read under way when the link
// changes (another drive on the port) is not shown; and what the page read in the new life stays
// when the change's notice comes after it.
TEST_F(DeviceInfoTest, NothingOfADriveOfBeforeIsShownOnceTheLinkChanged)
{
    const auto waitRead = [&] { return WaitFor([&] { return !m_page->IsReading() && m_page->Edit(3)->text() == "0203"; }); };
    m_sim.SetRegister(0x9105, 0x0203);
    {
        SCOPED_TRACE("the drive lost");
        Open();
        ASSERT_TRUE(waitRead());
        ASSERT_NO_FATAL_FAILURE(LoseTheDrive());
        for (int i = 0; i < CDlgDeviceInfo::kFieldCount; ++i)
            EXPECT_EQ(m_page->Edit(i)->text(), QString()) << i;
        EXPECT_TRUE(CDlgDeviceInfo::ManualPath(m_page->FieldText(0)).endsWith("CommonRes/DeviceInfoRes/Vom 204718.pdf"));
    }
    SCOPED_TRACE("a read under way");
    m_page.reset();
    DriveBack();
    ASSERT_NO_FATAL_FAILURE(ChangeLinkUnderRead(0x9105, [&] { Open(); }));
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsReading(); }));
    Pump();
    for (int i = 2; i < CDlgDeviceInfo::kFieldCount; ++i)
        EXPECT_EQ(m_page->Edit(i)->text(), QString::fromLatin1(CDlgDeviceInfo::kUnreadVersion)) << i;
    // The link's return reads the drive of now; the late notice of that same life leaves it.
    platform::PostMessage(platform::WindowRef(m_page.get()), UM_LINK_RETURNED, 0, 0);
    ASSERT_TRUE(waitRead());
    platform::PostMessage(platform::WindowRef(m_page.get()), UM_DRIVE_LINK_LIFE, 0,
                          LPARAM(m_sys->DriveValues().Life()));
    Pump();
    EXPECT_EQ(m_page->Edit(3)->text(), "0203");
    EXPECT_EQ(m_page->Edit(0)->text(), "DRV1");
}

TEST_F(DeviceInfoTest, OfflineLeavesTheFieldsEmptyAndLooksForTheInitialModelsManual)
{
    GoOffline();
    CDlgDeviceInfo &page = Open();
    Pump();
    for (int i = 0; i < CDlgDeviceInfo::kFieldCount; ++i)
        EXPECT_TRUE(page.Edit(i)->text().isEmpty()) << i;
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_TRUE(CDlgDeviceInfo::ManualPath(page.FieldText(0)).endsWith("CommonRes/DeviceInfoRes/Vom 204718.pdf"));
    page.OpenDeviceManual();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], QString::fromUtf8("文件名无效!"));
}

TEST_F(DeviceInfoTest, ManualOfTheConnectedModelOpensOrSaysNoViewer)
{
    CDlgDeviceInfo &page = Open();
    ASSERT_TRUE(WaitFor([&] { return !page.IsReading(); }));
    const QString manual = m_tmp.filePath("CommonRes/DeviceInfoRes/DRV1.pdf");
    WriteFile(manual, "%PDF-1.4\n");
    page.OpenDeviceManual();
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].kind, platform::ScriptedUiServices::Kind::ShellOpen);
    EXPECT_EQ(QDir::cleanPath(m_ui->Calls()[0].text), QDir::cleanPath(manual));

    m_ui->ClearCalls();
    m_ui->SetShellOpenResult(false);
    page.OpenDeviceManual();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], QString::fromUtf8("没有相关联的应用程序!"));
}

}
