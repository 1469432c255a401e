// The communication settings dialog against the simulated drive: reopening at another baud
// rate, a silent drive, and the causes of a device that does not open.
#include "CommFixture.h"

#include "DlgCommSetting.h"
#include "DlgNew.h"
#include "DlgSysSet.h"
#include "DlgViewSetPage.h"
#include "LangText.h"
#include "TX/SeriesPort.h"
#include "support/Checkers.h"
#include "platform/LanguageConf.h"

#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace {

// Adds helpers to the shared drive fixture: opening the dialog with a chosen device list, picking
// a combo entry by its text, and running the connection check until it ends.
class CommSettingTest : public CommFixture
{
protected:
    // A dialog listing the simulated drive and the given extra devices, made as a window.
    std::unique_ptr<CDlgCommSetting> Open(std::vector<platform::SerialDevice> extra = {})
    {
        auto dlg = std::make_unique<CDlgCommSetting>();
        // Replaces the device scan with a fixed list before Create. The first test shows the port
        // list then holds these extras plus the configured simulator path: one extra gives two
        // entries.
        dlg->m_fnListDevices = [extra] { return extra; };
        dlg->Create(nullptr);
        dlg->show();
        return dlg;
    }
    static void Choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        // On a missing entry, ASSERT_GE returns only from Choose, not from the test; the text is
        // streamed so the failure names the entry that was not found.
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
    void Connect(CDlgCommSetting &dlg)
    {
        // OnOpenPort only starts the check. The dialog reports busy and greys its open button
        // until the check ends, and WaitFor keeps the event loop running so it can finish, for up
        // to 60 s.
        dlg.OnOpenPort();
        EXPECT_TRUE(dlg.IsBusy());
        EXPECT_FALSE(dlg.m_btnOpen->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsBusy(); }, 60000)) << "the check never ended";
    }
};

TEST_F(CommSettingTest, ListsTheConfiguredDeviceAndSelectsTheStoredSettings)
{
    // One extra device is given, so a count of two means the configured simulator path is listed
    // as well and selected from the stored settings.
    auto dlg = Open({{QStringLiteral("/dev/serial/by-id/usb-x"), QStringLiteral("usb-x (ttyUSB0)")}});
    ASSERT_EQ(dlg->m_cmbPort->count(), 2);
    EXPECT_EQ(dlg->m_cmbPort->currentData().toString(), SimPath());
    // These values come from the stored settings in the fixture's database: 57600 baud and 8-N-2.
    EXPECT_EQ(dlg->m_cmbBaud->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(dlg->m_cmbProtocol->currentText(), QStringLiteral("8-N-2"));
    EXPECT_EQ(dlg->m_cmbBaud->count(), 7);
    EXPECT_EQ(dlg->m_cmbProtocol->count(), 4);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("通信设置"));  // from the language file
}

TEST_F(CommSettingTest, ReopensThePortAtANewBaudRateAndTheLinkComesBack)
{
    auto dlg = Open();
    // The simulated drive is moved to 115200 too; without that, the port reopened at the new rate
    // would get no answer and the success box would not appear.
    Choose(dlg->m_cmbBaud, QStringLiteral("115200"));
    Choose(dlg->m_cmbProtocol, QStringLiteral("8-E-1"));
    m_sim.SetBaud(115200);
    Connect(*dlg);

    EXPECT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    EXPECT_EQ(m_sys->m_SeriesPort.m_nBaud, 115200);
    // As checked here, the port stores 8-E-1 as parity 2 and stop bits 0.
    EXPECT_EQ(m_sys->m_SeriesPort.m_nParity, 2);
    EXPECT_EQ(m_sys->m_SeriesPort.m_nStopBits, 0);
    EXPECT_EQ(m_sys->m_nComBaud, 115200);
    EXPECT_EQ(m_sys->m_strProtocol, QStringLiteral("8-E-1"));
    EXPECT_EQ(m_sys->m_strDevicePath, SimPath());
    EXPECT_TRUE(m_sys->m_bConnected);
    EXPECT_TRUE(m_flags.m_bOnline);
    // Exactly one box, the success text, and the dialog hides itself as if closed with OK.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadLangString(QStringLiteral("IDS_DlgCommSetting_4")));
    EXPECT_FALSE(dlg->isVisible());  // closed with OK
}

// A drive whose replies often come after the reply window: "connected" is said only because the
// drive answered, so the status polls after it find it too and the link stays up.
TEST_F(CommSettingTest, ALateDriveSaidConnectedStaysConnected)
{
    // Late answers are at most 60 ms late and every fifth one comes past the reply window. The
    // fixed seed makes the sequence repeatable from run to run.
    UseProgramWindowsAtCheckersPace(m_sys->m_ModbusRTU);
    SimDrive::LateAnswers late;
    late.maxMs = 60;
    late.pastWindowEvery = 5;
    late.seed = 3;
    m_sim.SetLateAnswers(late);
    auto dlg = Open();
    dlg->OnOpenPort();
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBusy(); }, 60000));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].text, LoadLangString(QStringLiteral("IDS_DlgCommSetting_4")));
    ASSERT_TRUE(m_sys->m_bConnected);
    // The status tick's polls, one after the other.
    for (int poll = 0; poll < 20; ++poll) {
        EXPECT_TRUE(m_sys->PollConnection()) << "poll " << poll;
        EXPECT_TRUE(m_sys->m_bConnected) << "poll " << poll;
    }
    // Clears the late answers so they do not last into teardown.
    m_sim.SetLateAnswers({});
}

TEST_F(CommSettingTest, SilentDriveGivesTheNoAnswerMessageAndKeepsThePortOpen)
{
    // Short windows keep the wait for a drive that never answers brief.
    UseProgramWindows();
    // A persistent fault, which this test expects to keep the drive silent for every request the
    // check sends.
    SimDrive::Fault silence;
    silence.persistent = true;
    m_sim.InjectFault(silence);
    // Online is set first so the test can see the failed check clear it.
    m_flags.m_bOnline = TRUE;
    auto dlg = Open();
    Connect(*dlg);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadLangString(QStringLiteral("IDS_DlgCommSetting_7")));
    EXPECT_EQ(boxes[0].caption, LoadLangString(QStringLiteral("IDS_DlgCommSetting_8")));
    EXPECT_FALSE(m_flags.m_bOnline);
    EXPECT_FALSE(m_sys->m_bConnected);
    // The port stays open, and the dialog stays up with its open button enabled again, so the user
    // can retry.
    EXPECT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->m_btnOpen->isEnabled());
}

TEST_F(CommSettingTest, DevicesThatDoNotOpenSayWhyAndKeepTheDialogOpen)
{
    // Another holder of the simulated drive's device.
    CSeriesPort holder;
    const QString missing = QStringLiteral("/dev/serial/by-id/no-such-adapter");
    // Two cases: a device path that does not exist gives message 11, and a device held by another
    // opener gives message 9.
    const struct
    {
        QString device;
        bool hold;
        const char *key;
    } cases[] = {
        {missing, false, "IDS_DlgCommSetting_11"},
        {SimPath(), true, "IDS_DlgCommSetting_9"},
    };
    for (const auto &c : cases) {
        // Each pass starts clean: the box log is emptied, the application's port is closed, and
        // the stored path points back at the simulator.
        m_ui->ClearCalls();
        m_sys->ClosePort();
        m_sys->m_strDevicePath = SimPath();
        if (c.hold) {
            // Taken before the dialog opens, so the dialog's open attempt meets a busy device.
            ASSERT_TRUE(holder.Open(c.device, 57600, 0, 2));
        }
        // Set beforehand so the test can see a failed open clear both flags.
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        // The missing path is listed as an extra so that Choose can find it in both cases.
        auto dlg = Open({{missing, missing}});
        Choose(dlg->m_cmbPort, c.device);
        Connect(*dlg);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.key;
        // The text must be the language string with the device filled in. The contains check also
        // confirms that the placeholder really took the path.
        EXPECT_EQ(boxes[0].text, FillLangPlaces(LoadLangString(QString::fromLatin1(c.key)), {c.device})) << c.key;
        EXPECT_TRUE(boxes[0].text.contains(c.device)) << c.key;
        EXPECT_EQ(boxes[0].caption, LoadLangString(QStringLiteral("IDS_DlgCommSetting_10")));
        EXPECT_FALSE(m_sys->m_bConnected) << c.key;
        EXPECT_FALSE(m_flags.m_bOnline) << c.key;
        // After a failed open, the application's port is left closed, unlike the silent-drive
        // case.
        EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen) << c.key;
        EXPECT_TRUE(dlg->isVisible()) << c.key;
        holder.Close();
    }
}

TEST_F(CommSettingTest, EachOpenFailureHasItsCause)
{
    // Maps an open error code plus errno to a message key. The same kOpenInUse code gives 9 for
    // EBUSY or EWOULDBLOCK, and 12 for EACCES or EPERM.
    const struct
    {
        DWORD error;
        int err;
        const char *key;
    } cases[] = {
        {CSeriesPort::kOpenNotFound, ENOENT, "IDS_DlgCommSetting_11"},
        {CSeriesPort::kOpenInUse, EBUSY, "IDS_DlgCommSetting_9"},
        {CSeriesPort::kOpenInUse, EWOULDBLOCK, "IDS_DlgCommSetting_9"},
        {CSeriesPort::kOpenInUse, EACCES, "IDS_DlgCommSetting_12"},
        {CSeriesPort::kOpenInUse, EPERM, "IDS_DlgCommSetting_12"},
        {CSeriesPort::kOpenSetupFailed, 0, "IDS_DlgCommSetting_13"},
        {CSeriesPort::kOpenOtherError, EIO, "IDS_DlgCommSetting_14"},
    };
    for (const auto &c : cases) {
        CDlgCommSetting::Outcome o;
        o.openError = c.error;
        o.openErrno = c.err;
        o.device = QStringLiteral("/dev/ttyUSB3");
        // Static, so each cause is checked without a dialog or a device; it returns the text and
        // caption as a pair.
        const auto [text, caption] = CDlgCommSetting::OpenFailureMessage(o);
        // Only the start is compared, so the message may carry more text after the filled
        // template.
        EXPECT_TRUE(text.startsWith(FillLangPlaces(LoadLangString(QString::fromLatin1(c.key)), {o.device})))
            << c.key << " " << text.toStdString();
    }
}

}

namespace {

// Pictures of the communication dialog listing the simulated drive's device and of the
// settings sheet, for a look by eye: written when KORVANE_SCREENSHOTS names a folder, never
// into whatever folder the suite was started from.
// The dialogs the user only sets up or looks at close with Escape, as dialogs do, and by a close
// button of their own in view, whatever the window manager gives their frames.
TEST_F(CommSettingTest, SettingsWizardAndCommDialogsCloseWithEscapeAndTheirOwnButton)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<CDialogExMid>()> make;
        const char *close;  // the text of its close button
    };
    // Each dialog is named by its window title and its close button's text, both given in Chinese.
    // TrText turns the button text into the shown language before it is compared.
    const Case cases[] = {
        {"通信设置", [] { return std::make_unique<CDlgCommSetting>(); }, "返回"},
        {"设置", [] { return std::make_unique<CDlgSysSet>(); }, "关闭"},
        {"工程向导", [] { return std::make_unique<CDlgNew>(); }, "关闭"},
    };
    for (const Case &c : cases) {
        // Each dialog is tried both ways, with a fresh instance for each, so one way of closing
        // cannot affect the other.
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (escape ? ", Escape" : ", its close button"));
            std::unique_ptr<CDialogExMid> dlg = c.make();
            dlg->Create(nullptr);
            // show() on an application-modal dialog does not block, so the test can drive it
            // afterwards.
            dlg->setWindowModality(Qt::ApplicationModal);
            dlg->show();
            QApplication::processEvents();
            ASSERT_TRUE(dlg->isVisible());
            if (escape) {
                QTest::keyClick(dlg.get(), Qt::Key_Escape);
            } else {
                QPushButton *close = nullptr;
                // If several buttons share the text, the last one found is used.
                for (QPushButton *b : dlg->findChildren<QPushButton *>())
                    if (b->text() == TrText(QString::fromUtf8(c.close)))
                        close = b;
                ASSERT_TRUE(close && close->isVisibleTo(dlg.get())) << "no close button in view";
                // The button must lie inside the dialog's own rect, so it can be reached whatever
                // frame the window manager adds.
                EXPECT_TRUE(dlg->rect().contains(close->geometry()));
                QTest::mouseClick(close, Qt::LeftButton);
            }
            QApplication::processEvents();
            EXPECT_FALSE(dlg->isVisible()) << "still open";
        }
    }
}

TEST_F(CommSettingTest, PicturesOfTheDialogAndTheSettingsSheet)
{
    // With the variable unset or empty, pictures are only taken, never written.
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    const auto picture = [&](QWidget &w, const char *name) {
        const QPixmap shot = w.grab();
        // The grab must succeed even when nothing is saved.
        EXPECT_FALSE(shot.isNull()) << name;
        if (!folder.isEmpty()) {
            EXPECT_TRUE(shot.save(QDir(folder).absoluteFilePath(QString::fromLatin1(name)))) << name;
        }
    };
    auto dlg = std::make_unique<CDlgCommSetting>();
    dlg->Create(nullptr);
    dlg->show();
    QApplication::processEvents();
    // No device list is set here, so the real scan is used; the stored simulator path must still
    // be the selection.
    EXPECT_EQ(dlg->m_cmbPort->currentData().toString(), SimPath());
    picture(*dlg, "comm_dialog.png");

    CDlgSysSet sheet;
    // The view page's colours are set before Create, so the sheet's picture shows these colours.
    sheet.m_pageView->m_clrFont = RGB(0, 0, 128);
    sheet.m_pageView->m_clrTable1 = RGB(230, 240, 255);
    sheet.m_pageView->m_clrTable2 = RGB(255, 255, 255);
    sheet.Create(nullptr);
    sheet.show();
    QApplication::processEvents();
    picture(sheet, "settings_sheet.png");
}

}
