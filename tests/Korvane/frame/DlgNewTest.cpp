// The new-project wizard on the default database: the pages, the device list and its numbers,
// the checks of "完成" in their order, and the project the frame creates from its record.
#include "Korvane/SYSPARAM/SysParamFixture.h"

#include "DlgNew.h"
#include "SYSPARAM/SysParam.h"
#include "grid/DlgBCGGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// No simulator here; the stored device is a fixed pseudo-terminal path, so the wizard's configured
// entry is known.
class DlgNewTest : public SysParamFixture
{
protected:
    void SetUp() override
    {
        SysParamFixture::SetUp();
        m_sys = std::make_unique<CSysParam>(m_dbPath);
        ASSERT_TRUE(m_sys->Init());
        m_sys->m_strDevicePath = QStringLiteral("/dev/pts/77");
        SetSysParam(m_sys.get());
        // Boxes raised during Init are dropped, so BoxTexts sees only the wizard's.
        m_ui->ClearCalls();
    }
    void TearDown() override
    {
        SetSysParam(nullptr);
        m_sys.reset();
        SysParamFixture::TearDown();
    }
    // Runs the wizard; `act` plays the user on it.
    int Run(CDlgNew &dlg, const std::function<void(CDlgNew &)> &act)
    {
        // One fixed listed device, so the port combo holds exactly it plus the configured path.
        dlg.m_fnListDevices = [] {
            return std::vector<platform::SerialDevice>{{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("usb (ttyUSB0)")}};
        };
        // The zero-delay timer runs `act` once DoModal's loop is running. If `act` left the wizard
        // open, IDCANCEL ends the loop so the test cannot hang. DoModal returns IDOK only when
        // "完成" closed it.
        QTimer::singleShot(0, &dlg, [&dlg, act] {
            act(dlg);
            if (dlg.isVisible())
                dlg.EndDialog(IDCANCEL);
        });
        return dlg.DoModal();
    }
    static void Add(CDlgNew &d, const char *station)
    {
        // The product type and version come from the current combos; only the station is typed.
        d.m_editStation->setText(QString::fromLatin1(station));
        d.m_btnAdd->click();
    }
    // Names the project and its folder, then "完成".
    static void FinishAs(CDlgNew &d, const QString &name, const QString &folder)
    {
        d.m_editName->setText(name);
        d.m_editFolder->setText(folder);
        d.m_btnFinish->click();
    }
    // Device numbers as held in the record that "完成" fills.
    static std::vector<int> Ids(const CDlgNew &d)
    {
        std::vector<int> ids;
        for (const CDBDataDeviceList &dev : d.m_record.info.m_arrDeviceList)
            ids.push_back(dev.nDeviceID);
        return ids;
    }
    // The number column of the grid rows, in the map's key order, so it can be compared with the
    // record.
    static QStringList RowIds(const CDlgNew &d)
    {
        QStringList ids;
        for (const auto &[key, row] : d.m_mapDeviceRows)
            ids << row.at(QStringLiteral("XML_NEW_DLG_SECOND_DEVICE_ID")).m_strValue;
        return ids;
    }
    QStringList BoxTexts() const
    {
        return m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    }

    std::unique_ptr<CSysParam> m_sys;
};

TEST_F(DlgNewTest, FirstPageOffersTheSettingsTheProductsAndThePorts)
{
    CDlgNew dlg;
    // Page 0: the mode list is shown, the grid and "完成" are hidden, and the port settings are
    // preset.
    Run(dlg, [](CDlgNew &d) {
        EXPECT_EQ(d.m_nPage, 0);
        EXPECT_EQ(d.m_listMode->currentRow(), 1);
        EXPECT_TRUE(d.m_btnPage->isVisible());
        EXPECT_FALSE(d.m_btnFinish->isVisible());
        EXPECT_FALSE(d.m_pDeviceGrid->isVisible());
        ASSERT_EQ(d.m_cmbComm[1]->count(), 2);  // the listed device, then the configured one
        EXPECT_EQ(d.m_cmbComm[1]->currentData().toString(), QStringLiteral("/dev/pts/77"));
        EXPECT_EQ(d.m_cmbComm[2]->currentText(), QStringLiteral("57600"));
        EXPECT_EQ(d.m_cmbComm[3]->currentText(), QStringLiteral("8"));
        EXPECT_EQ(d.m_cmbComm[4]->currentText(), QStringLiteral("N"));
        EXPECT_EQ(d.m_cmbComm[5]->currentText(), QStringLiteral("2"));
        ASSERT_EQ(d.m_arrProductModels.size(), 1u);
        EXPECT_EQ(d.m_arrProductModels[0], QStringLiteral("DRV1"));
        EXPECT_TRUE(d.m_editName->text().startsWith(QStringLiteral("NewProjects")));
        EXPECT_TRUE(d.m_editFolder->text().endsWith(QStringLiteral("/UserDir")));
        // The page-1 layout at 927 x 525.
        EXPECT_EQ(d.size(), QSize(927, 525));
        EXPECT_EQ(d.m_listMode->geometry(), QRect(0, 0, 163, 485));
        EXPECT_EQ(d.m_cmbComm[2]->geometry(), QRect(713 + 85, 55, 100, 25));
        EXPECT_EQ(d.m_btnPage->geometry(), QRect(927 / 2 - 105, 495, 100, 25));

        // Online is greyed and cannot be picked; were it current, it could not go on.
        ASSERT_NE(d.m_listMode->item(0), nullptr);
        EXPECT_FALSE(d.m_listMode->item(0)->flags() & Qt::ItemIsEnabled);
        EXPECT_FALSE(d.m_listMode->item(0)->flags() & Qt::ItemIsSelectable);
        EXPECT_TRUE(d.m_listMode->item(1)->flags() & Qt::ItemIsEnabled);
        // Even set from code, row 0 sets mode 0 and hides the next-page button; going back to row
        // 1 shows it again.
        d.m_listMode->setCurrentRow(0);
        EXPECT_EQ(d.m_nMode, 0);
        EXPECT_FALSE(d.m_btnPage->isVisible());
        d.m_listMode->setCurrentRow(1);
        EXPECT_TRUE(d.m_btnPage->isVisible());
    });
}

TEST_F(DlgNewTest, DemoInAMissingFolderBecomesItsProjectFile)
{
    CDlgNew dlg;
    // The folder does not exist beforehand; "完成" must create it.
    const QString folder = m_tmp.filePath("P");
    EXPECT_EQ(Run(dlg,
                  [&](CDlgNew &d) {
                      d.m_btnPage->click();
                      EXPECT_EQ(d.m_nPage, 1);
                      EXPECT_TRUE(d.m_btnFinish->isVisible());
                      EXPECT_FALSE(d.m_listMode->isVisible());
                      EXPECT_EQ(d.m_cmbObjectType->currentText(), QStringLiteral("DRV1"));
                      EXPECT_EQ(d.m_btnAdd->geometry(), QRect(185, 184 - 17, 50, 25));  // h1 369, m 184
                      Add(d, "3");
                      FinishAs(d, QStringLiteral("Demo"), folder);
                  }),
              IDOK);
    // No message box may appear on the way through.
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('|').toStdString();
    const CNewProjectInfo &info = dlg.m_record.info;
    EXPECT_EQ(info.m_strFilePath, folder + QStringLiteral("/Demo.KVF"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(info.sProductModel, QStringLiteral("DRV1"));
    EXPECT_EQ(info.nBaud, 57600);
    EXPECT_EQ(info.sParity, QStringLiteral("N"));
    ASSERT_EQ(info.m_arrDeviceList.size(), 1);
    // The device number starts at 1 and is separate from the station number, 3.
    EXPECT_EQ(info.m_arrDeviceList[0].nDeviceID, 1);
    EXPECT_EQ(info.m_arrDeviceList[0].nStationNo, 3);
    EXPECT_EQ(info.m_arrDeviceList[0].nProductID, 1);
    EXPECT_EQ(info.m_arrDeviceList[0].sDeviceName, QStringLiteral("DRV1"));
    // What the frame then does with the record.
    ASSERT_TRUE(m_sys->m_ProjectDatabase.NewProject(info));
    EXPECT_TRUE(QFileInfo::exists(info.m_strFilePath));
}

TEST_F(DlgNewTest, DeviceNumbersStayUniqueThroughRemovals)
{
    CDlgNew dlg;
    Run(dlg, [&](CDlgNew &d) {
        d.m_btnPage->click();
        Add(d, "1");
        Add(d, "2");
        Add(d, "3");
        Add(d, "2");  // same station, type and version
        // The duplicate gives one box and leaves the list unchanged.
        EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("重复数据")});
        EXPECT_EQ(Ids(d), (std::vector<int>{1, 2, 3}));
        // Removing number 2 leaves 1 and 3 unrenumbered. The next add gets 4, so no number is
        // reused or doubled.
        ASSERT_TRUE(d.m_pDeviceGrid->SelectRow(1));
        d.m_btnRemove->click();
        EXPECT_EQ(Ids(d), (std::vector<int>{1, 3}));
        EXPECT_EQ(RowIds(d), (QStringList{"1", "3"}));
        Add(d, "4");
        EXPECT_EQ(Ids(d), (std::vector<int>{1, 3, 4}));
        EXPECT_EQ(RowIds(d), (QStringList{"1", "3", "4"}));
        EXPECT_EQ(d.m_pDeviceGrid->GetGrid()->GetRowCount(), 3);
        // "<<" takes out the selected number only, also when it is the last one added.
        ASSERT_TRUE(d.m_pDeviceGrid->SelectRow(2));
        d.m_btnRemove->click();
        EXPECT_EQ(Ids(d), (std::vector<int>{1, 3}));
        // Nothing typed: nothing added.
        d.m_editStation->clear();
        d.m_btnAdd->click();
        EXPECT_EQ(Ids(d).size(), 2u);
    });
}

// The project is made for the devices as they stand at "完成": with the first one removed, the
// others are numbered from 1, in the record and in the list, and the frame can make the project.
TEST_F(DlgNewTest, FinishNumbersTheDevicesLeftFromOne)
{
    // Stations 1, 2 and 5 are added and the first is removed. At "完成" the remaining two are
    // renumbered 1 and 2, while their stations stay 2 and 5.
    CDlgNew dlg;
    const QString folder = m_tmp.filePath("R");
    EXPECT_EQ(Run(dlg,
                  [&](CDlgNew &d) {
                      d.m_btnPage->click();
                      Add(d, "1");
                      Add(d, "2");
                      Add(d, "5");
                      ASSERT_TRUE(d.m_pDeviceGrid->SelectRow(0));
                      d.m_btnRemove->click();
                      FinishAs(d, QStringLiteral("Two"), folder);
                  }),
              IDOK);
    EXPECT_EQ(Ids(dlg), (std::vector<int>{1, 2}));
    EXPECT_EQ(RowIds(dlg), (QStringList{"1", "2"}));
    const CNewProjectInfo &info = dlg.m_record.info;
    ASSERT_EQ(info.m_arrDeviceList.size(), 2);
    EXPECT_EQ(info.m_arrDeviceList[0].nStationNo, 2);
    EXPECT_EQ(info.m_arrDeviceList[1].nStationNo, 5);
    ASSERT_TRUE(m_sys->m_ProjectDatabase.NewProject(info)) << BoxTexts().join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(info.m_strFilePath));
}

TEST_F(DlgNewTest, FinishChecksDevicesFolderNameThenAsksBeforeOverwriting)
{
    const QString folder = m_tmp.filePath("Q");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(folder + "/Old.KVF", "x");
    CDlgNew dlg;
    // Answers are taken in box order: three OKs for the three error boxes, then No for the first
    // overwrite question.
    for (int answer : {IDOK, IDOK, IDOK, IDNO})
        m_ui->PushAnswer(answer);
    EXPECT_EQ(Run(dlg,
                  [&](CDlgNew &d) {
                      d.m_btnPage->click();
                      // "完成" with no devices yet gives the first message; adding one moves the
                      // failure on to the folder check, then the name check.
                      d.m_btnFinish->click();
                      Add(d, "1");
                      d.m_editFolder->clear();
                      d.m_btnFinish->click();
                      d.m_editFolder->setText(folder);
                      d.m_editName->clear();
                      d.m_btnFinish->click();
                      d.m_editName->setText(QStringLiteral("Old"));
                      d.m_btnFinish->click();  // No: stays
                      EXPECT_TRUE(d.isVisible());
                      d.m_btnFinish->click();  // the next answer is Yes
                  }),
              IDOK);
    // The order of the boxes shows the order of the checks: devices, then folder, then name, then
    // the overwrite question twice.
    EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("请先添加设备对象！"), QStringLiteral("文件路径不能为空！"),
                                       QStringLiteral("文件名不能为空！"), QStringLiteral("文件已存在是否覆盖?"),
                                       QStringLiteral("文件已存在是否覆盖?")}));
    // After the second overwrite question, the record points at the existing file.
    EXPECT_EQ(dlg.m_record.info.m_strFilePath, folder + QStringLiteral("/Old.KVF"));
}

}
