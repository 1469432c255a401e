// The oscilloscope's small dialogs: DI/DO and bit choices, the data choice, the trigger and
// the recording folder; the DI/DO names against the simulated drive.
#include "ScopeLinkFixture.h"

#include "PathHelpers.h"
#include "Wnds/scope/ChBitDlg.h"
#include "Wnds/scope/DISelecDlg.h"
#include "Wnds/scope/DlgScopeChsel.h"
#include "Wnds/scope/NewScopeContiPathDlg.h"
#include "Wnds/scope/NewTrigerDlg.h"
#include "Wnds/scope/ScopeConfig.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "support/ProgramDirCopy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>

namespace {

void UseEnglish()
{
    // Points the language text at the English file beside the test binary and names the language
    // EnglishUS, so every dialog text below is compared against English strings.
    GetLangText().m_strLangFile =
        QCoreApplication::applicationDirPath() + QStringLiteral("/config/english_US.ini");
    GetLangText().m_strLanguage = QStringLiteral("EnglishUS");
}

// Dialogs with no drive at all.
class ScopeDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseEnglish();
        // With no drive set, the DI/DO dialogs have no names to wait for and label every terminal
        // "(not connected)".
        SetSysParam(nullptr);
        // The settings object is shared by every dialog and every test, so it is reset here;
        // otherwise a choice confirmed in one test would show up in the next.
        settings = CScopeSettings::GetInstance();
        settings->Reset();
    }
    // Message boxes and alerts go to this scripted object rather than the screen, and the tests
    // read them back through Calls().
    std::shared_ptr<platform::ScriptedUiServices> ui = std::make_shared<platform::ScriptedUiServices>();
    // Declared after ui, so it is destroyed before ui and the services it installs never outlive
    // the object they forward to.
    platform::ScopedUiServices uiScope{ui};
    CScopeSettings *settings = nullptr;
};

}

TEST_F(ScopeDialogs, DiChoiceWithoutDriveKeepsMaskBitsAndTerminalColours)
{
    // 0xFC05 sets bits 0 and 2 for DI1 and DI3, plus bits 10 to 15, which lie beyond the ten
    // terminals.
    CDISelecDlg dlg(nullptr, 0xFC05);
    dlg.Create(nullptr);
    EXPECT_FALSE(dlg.NamesPending());
    ASSERT_EQ(dlg.TerminalCount(), 10);
    EXPECT_EQ(dlg.Box(0)->text(), "DI1:(not connected)");
    EXPECT_EQ(dlg.Box(9)->text(), "DI10:(not connected)");
    EXPECT_TRUE(dlg.Box(0)->isChecked());
    EXPECT_FALSE(dlg.Box(1)->isChecked());
    EXPECT_TRUE(dlg.Box(2)->isChecked());
    dlg.Box(0)->setChecked(false);
    dlg.OnOK();
    // Unticking DI1 clears bit 0 only: 0xFC05 becomes 0xFC04, and the six bits with no box are
    // kept as they were.
    EXPECT_EQ(dlg.m_dwMask, 0xFC04u);
    // Only ticked terminals are listed, in terminal order, each with its own colour.
    EXPECT_EQ(dlg.m_arrSelNames, QStringList{"DI3:(not connected)"});
    EXPECT_EQ(dlg.m_arrSelColours, std::vector<COLORREF>{RGB(255, 128, 128)});
}

TEST_F(ScopeDialogs, DoChoiceHasEightTerminals)
{
    // 0x80 is bit 7, the last of the eight DO terminals, so only DO8 starts ticked.
    CDOSelecDlg dlg(nullptr, 0x80);
    dlg.Create(nullptr);
    ASSERT_EQ(dlg.TerminalCount(), 8);
    EXPECT_EQ(dlg.Box(7)->text(), "DO8:(not connected)");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_dwMask, 0x80u);
    EXPECT_EQ(dlg.m_arrSelColours, std::vector<COLORREF>{RGB(64, 128, 128)});
}

TEST_F(ScopeDialogs, BitChoiceNamesAndColoursInBitOrder)
{
    QStringList names;
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("n%1").arg(i);
    // Bits 0 and 2 fall inside the sixteen boxes; bits 16 and 17 have no box.
    const DWORD bits = 0x30005;
    CChBitDlg dlg(&bits, &names);
    dlg.Create(nullptr);
    EXPECT_EQ(dlg.Box(0)->text(), "bit0: n0");
    EXPECT_EQ(dlg.Box(15)->text(), "bit15: n15");
    EXPECT_TRUE(dlg.Box(0)->isChecked() && dlg.Box(2)->isChecked() && !dlg.Box(1)->isChecked());
    dlg.OnOK();
    EXPECT_EQ(dlg.m_dwBits, 0x30005u);
    EXPECT_EQ(dlg.m_arrSelNames, (QStringList{"n0", "n2"}));
    // The colours follow the bit index, not the position in the selected list.
    EXPECT_EQ(dlg.m_arrSelColours, (std::vector<COLORREF>{0x008B8B, 0x00FFFF}));

    CChBitDlg none(&bits, &names);
    none.Create(nullptr);
    for (int i = 0; i < 16; ++i)
        none.Box(i)->setChecked(false);
    none.OnOK();
    // With all sixteen boxes unticked, only the bits above the boxes remain: 0x30005 becomes
    // 0x30000.
    EXPECT_EQ(none.m_dwBits, 0x30000u);
    EXPECT_TRUE(none.m_arrSelNames.isEmpty());
    EXPECT_TRUE(none.m_arrSelColours.empty());
}

TEST_F(ScopeDialogs, DataChoiceKeepsTheBudgetAndPlacesDiDo)
{
    CChannelInfo speed;
    speed.nSourceCode = 160;
    speed.strName = "Speed.cmd(r/min)";
    settings->m_arrChannelInfo = {speed};
    // Earlier channel names, so the test can show that a refused OK keeps them and an accepted OK
    // replaces every slot.
    for (int i = 0; i < 4; ++i)
        settings->m_strChannelName[i] = QStringLiteral("old%1").arg(i);
    DlgScopeChsel dlg;
    dlg.Create(nullptr);
    // Items carry the source names of the running language's table.
    EXPECT_EQ(dlg.Box(1148)->text(), "Speed.cmd(r/min)");
    EXPECT_EQ(dlg.Box(2321)->text(), "DI");
    dlg.Refresh();
    // With nothing ticked, the running total of bits is zero.
    EXPECT_EQ(dlg.TotalEdit()->text(), "0");

    for (int id : {2321, 1148, 1149})  // DI and two 16-bit items: 48 bits
        dlg.Box(id)->setChecked(true);
    dlg.Refresh();
    EXPECT_EQ(dlg.TotalEdit()->text(), "48");
    // The budget is 64 bits; 48 are used, so a 32-bit item would make 80 and is disabled, while a
    // 16-bit item still fits.
    EXPECT_FALSE(dlg.Box(1134)->isEnabled()) << "a 32-bit item no longer fits";
    EXPECT_TRUE(dlg.Box(1150)->isEnabled());
    dlg.Box(1150)->setChecked(true);
    dlg.Refresh();
    // With a third 16-bit item the total reaches exactly 64, so even another 16-bit item is
    // disabled; unticking it frees the room again.
    EXPECT_FALSE(dlg.Box(1153)->isEnabled());
    dlg.Box(1150)->setChecked(false);
    dlg.Refresh();
    EXPECT_TRUE(dlg.Box(1153)->isEnabled());

    // Ticked between two refreshes: counted again on confirming, and refused.
    dlg.Box(1134)->setChecked(true);
    // OnOK counts the ticks itself instead of trusting the last Refresh: 48 plus 32 makes 80, so
    // one box is shown and the settings keep the earlier names.
    dlg.OnOK();
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, "选择内容超过64位，请重新选择");
    EXPECT_EQ(settings->m_strChannelName[0], "old0");

    dlg.Box(1134)->setChecked(false);
    dlg.OnOK();
    EXPECT_EQ(settings->m_nChselKind, 0);
    // DI on CH3, the two items in list order on the slots left; nothing of the earlier choice.
    EXPECT_EQ(settings->m_strChannelName[0], "Speed.cmd(r/min)");
    EXPECT_EQ(settings->m_strChannelName[1], QString::fromUtf8("速度反馈(r/min)"));
    EXPECT_EQ(settings->m_strChannelName[2], "DI");
    EXPECT_EQ(settings->m_strChannelName[3], "NULL");
}

TEST_F(ScopeDialogs, TriggerOpensResetAndRemembersAConfirmedChoice)
{
    TrigerObj speed;
    speed.strName = "Speed";
    speed.nLower = -6000;
    speed.nUpper = 6000;
    speed.nCode = 1;
    speed.fScale = 1.0f;
    {
        // With TRUE the dialog opens reset: source "none", and every control that depends on a
        // source is disabled.
        CNewTrigerDlg dlg({speed}, 4000, TRUE);
        dlg.Create(nullptr);
        QComboBox *a = dlg.Combo(CNewTrigerDlg::IDC_SOURCE_A);
        EXPECT_EQ(a->currentIndex(), 0);
        EXPECT_FALSE(dlg.Combo(CNewTrigerDlg::IDC_COND_A)->isEnabled());
        EXPECT_FALSE(dlg.Edit(CNewTrigerDlg::IDC_LEVEL_A)->isEnabled());
        EXPECT_FALSE(dlg.Combo(CNewTrigerDlg::IDC_COMBINATION)->isEnabled());
        EXPECT_FALSE(dlg.Edit(CNewTrigerDlg::IDC_PERCENT)->isEnabled());
        EXPECT_FALSE(dlg.Combo(CNewTrigerDlg::IDC_SOURCE_B)->isEnabled());
        // none, Speed, DI1..DI10, DO1..DO8, then the English description file.
        ASSERT_EQ(a->count(), 1 + 1 + 10 + 8 + 8);
        EXPECT_EQ(a->itemText(2), "DI1: (not connected)");
        EXPECT_EQ(a->itemText(12), "DO1: (not connected)");
        EXPECT_EQ(a->itemText(20), "48: Servo_ready");

        a->setCurrentIndex(1);
        dlg.OnSelchangeSourceA();
        EXPECT_TRUE(dlg.Edit(CNewTrigerDlg::IDC_LEVEL_A)->isEnabled());
        EXPECT_EQ(dlg.Label(CNewTrigerDlg::IDC_RANGE_A)->text(), "Range: -6000 ~ 6000");
        EXPECT_EQ(dlg.Combo(CNewTrigerDlg::IDC_COND_A)->itemText(0), "Rises through the level");
        dlg.Combo(CNewTrigerDlg::IDC_COND_A)->setCurrentIndex(2);
        // 40000 is above what a signed 16-bit word can hold, so OK refuses it with one box and
        // leaves the words at zero.
        dlg.Edit(CNewTrigerDlg::IDC_LEVEL_A)->setText("40000");
        dlg.Edit(CNewTrigerDlg::IDC_PERCENT)->setText("25");
        dlg.OnOK();  // refused: out of the 16-bit range
        EXPECT_EQ(ui->Calls().size(), 1u);
        EXPECT_EQ(dlg.m_wWords[0], 0);
        dlg.Edit(CNewTrigerDlg::IDC_LEVEL_A)->setText("-1");
        dlg.OnOK();
        EXPECT_EQ(dlg.m_wWords[0], 0x0102);
        // The level -1 is kept as its 16-bit two's complement, 0xFFFF.
        EXPECT_EQ(dlg.m_wWords[1], 0xFFFF);
        // Word 5 holds the percentage of the 4000 passed to the constructor: 25 % of 4000 is 1000.
        EXPECT_EQ(dlg.m_wWords[5], 1000);
    }
    // The first dialog has already been destroyed, so the confirmed choice is remembered outside
    // the dialog instance; with FALSE the dialog reopens with it.
    CNewTrigerDlg again({speed}, 4000, FALSE);
    again.Create(nullptr);
    EXPECT_EQ(again.Combo(CNewTrigerDlg::IDC_SOURCE_A)->currentIndex(), 1);
    EXPECT_EQ(again.Combo(CNewTrigerDlg::IDC_COND_A)->currentIndex(), 2);
    EXPECT_EQ(again.Edit(CNewTrigerDlg::IDC_LEVEL_A)->text(), "-1");
    EXPECT_EQ(again.Edit(CNewTrigerDlg::IDC_PERCENT)->text(), "25");

    // DI3 with the third bit condition.
    again.Combo(CNewTrigerDlg::IDC_SOURCE_A)->setCurrentIndex(4);
    again.OnSelchangeSourceA();
    EXPECT_FALSE(again.Edit(CNewTrigerDlg::IDC_LEVEL_A)->isEnabled());
    EXPECT_EQ(again.Combo(CNewTrigerDlg::IDC_COND_A)->itemText(0), "Rising edge (0→1)");
    again.Combo(CNewTrigerDlg::IDC_COND_A)->setCurrentIndex(2);
    again.OnOK();
    EXPECT_EQ(again.m_wWords[0], 0x1202);
    EXPECT_EQ(again.m_wWords[1], 0);
}

TEST_F(ScopeDialogs, FolderSetStoresWhatTheEditHoldsAndStaysOpen)
{
    QTemporaryDir dir;
    // The program folder is set to the temporary folder, so the scope ini is written there and not
    // into the installed configuration.
    SetProgramDir(dir.path());
    QDir().mkpath(dir.filePath("config/Scope"));
    CNewScopeContiPathDlg dlg;
    dlg.Create(nullptr);
    EXPECT_EQ(dlg.PathEdit()->text(), DefaultRecordingFolder());
    dlg.PathEdit()->setText("/no/such/folder");
    dlg.OnOK();
    // Each OK on a folder that does not exist shows a box and leaves the dialog open, yet still
    // stores what the edit holds.
    dlg.OnOK();
    EXPECT_EQ(ui->Calls().size(), 2u);
    EXPECT_TRUE(dlg.m_bStored);
    EXPECT_EQ(dlg.m_strStored, "/no/such/folder");
    EXPECT_EQ(platform::IniFile(ScopeIniPath()).Read("NewScopeFilePath", "path"), "/no/such/folder");
    // The stored text is kept as typed, but when it is checked it falls back to the default folder
    // because the typed one does not exist.
    EXPECT_EQ(CheckedRecordingFolder(dlg.m_strStored), DefaultRecordingFolder());
    // The temporary folder is deleted at the end of the test, so the program folder is cleared and
    // no later test writes into a folder that is gone.
    SetProgramDir(QString());
}

TEST_F(ScopeDialogs, FolderSetInAnUnwritableConfigFolderSaysItFailed)
{
    QTemporaryDir dir;
    SetProgramDir(dir.path());
    // A plain file where the folder should be: no writing into it, even with every right.
    QDir().mkpath(dir.filePath("config"));
    // An empty file named like the folder, so the scope ini cannot be created beneath it.
    QFile blocker(dir.filePath("config/Scope"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CNewScopeContiPathDlg dlg;
    dlg.Create(nullptr);
    dlg.PathEdit()->setText(dir.path());
    dlg.OnOK();
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, TrText(QStringLiteral("连续采样文件夹设置失败，配置文件无法写入！")));
    // The write failed, so nothing counts as stored.
    EXPECT_FALSE(dlg.m_bStored);
    SetProgramDir(QString());
}

// ---- against the simulated drive ----------------------------------------------------------

namespace {

class ScopeDialogsLink : public ScopeLinkTest {
protected:
    void SetUp() override
    {
        // The base set-up connects the simulated drive; the language file it chose is kept, and
        // only the language name is set to English.
        ScopeLinkTest::SetUp();
        GetLangText().m_strLanguage = QStringLiteral("EnglishUS");
        // DI1 "伺服使能", DI3 "报警复位"; the other lines, and the outputs, have a function the
        // table has no name for.
        GiveDriveIoFunctions(sys, sim, {1, 9, 2, 9, 9, 9, 9, 9, 9}, std::vector<int>(5, 9));
    }
    // Builds the expected label: the terminal prefix followed by the function name translated into
    // the running language.
    static QString Named(const char *line, const char *function) { return QString::fromLatin1(line) + TrText(QString::fromUtf8(function)); }
};

}

// The oscilloscope names each DI and DO line as the DI/DO pages name it: by the function the
// drive has set in the DI/DO register map, in the user's language. The notch filter's registers,
// which hold other values, name nothing; the lines the drive does not have stay unnamed.
TEST_F(ScopeDialogsLink, DiAndDoLinesAreNamedAsTheIoPagesNameThemInEveryLanguage)
{
    const ProgramDirCopy program;
    ASSERT_TRUE(program.IsValid());
    // Besides the four named DI functions and the two DO ones, the loop expects DI5 to DI9 and DO3
    // to DO5 to carry the no-function name, and DI10 and DO6 to DO8 no name at all.
    GiveDriveIoFunctions(sys, sim, {1, 2, 3, 4}, {1, 2});  // the other lines: "无功能"
    const struct {
        unsigned number;
        const char *di[4];
        const char *none;
        const char *dos[2];
    } languages[] = {
        {0, {"伺服使能", "报警复位", "正向超程", "反向超程"}, "无功能", {"伺服准备好", "故障输出"}},
        {1, {"伺服使能", "警報復位", "正向超程", "反向超程"}, "無功能", {"伺服準備完成", "故障輸出"}},
        {2, {"Servo enable", "Alarm reset", "Fwd overtravel", "Rev overtravel"}, "No function", {"Servo ready", "Fault output"}},
    };
    for (const auto &l : languages) {
        SCOPED_TRACE(l.number);
        // The numbers 0, 1 and 2 select the languages in the same order as the table's rows.
        SelectLanguage(l.number);
        QStringList di;
        QStringList dos;
        for (int i = 0; i < 10; ++i)
            di << (i < 4 ? QString::fromUtf8(l.di[i]) : i < 9 ? QString::fromUtf8(l.none) : QString());
        for (int i = 0; i < 8; ++i)
            dos << (i < 2 ? QString::fromUtf8(l.dos[i]) : i < 5 ? QString::fromUtf8(l.none) : QString());
        {
            CDISelecDlg dlg(nullptr, 0);
            dlg.Create(nullptr);
            // The names come from drive reads that complete later, so events are pumped until the
            // dialog stops waiting, for at most ten seconds.
            ASSERT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
            for (int i = 0; i < dlg.TerminalCount(); ++i)
                EXPECT_EQ(dlg.Box(i)->text(), QStringLiteral("DI%1:").arg(i + 1) + di[i]);
            // Each dialog is destroyed before the next one opens, so two dialogs never wait on the
            // drive at the same time.
            dlg.DestroyWindow();
        }
        {
            CDOSelecDlg dlg(nullptr, 0);
            dlg.Create(nullptr);
            ASSERT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
            for (int i = 0; i < dlg.TerminalCount(); ++i)
                EXPECT_EQ(dlg.Box(i)->text(), QStringLiteral("DO%1:").arg(i + 1) + dos[i]);
            dlg.DestroyWindow();
        }
        {
            CNewTrigerDlg dlg({}, 1000, TRUE);
            dlg.Create(nullptr);
            ASSERT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
            QComboBox *a = dlg.Combo(CNewTrigerDlg::IDC_SOURCE_A);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(a->itemText(1 + i), QStringLiteral("DI%1: ").arg(i + 1) + di[i]);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(a->itemText(11 + i), QStringLiteral("DO%1: ").arg(i + 1) + dos[i]);
            dlg.DestroyWindow();
        }
    }
}

TEST_F(ScopeDialogsLink, DiNamesComeFromTheDrive)
{
    CDISelecDlg dlg(nullptr, 0);
    dlg.Create(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
    EXPECT_EQ(dlg.Box(0)->text(), Named("DI1:", "伺服使能"));
    // DI2 has a function the table does not name, so the label ends at the colon.
    EXPECT_EQ(dlg.Box(1)->text(), "DI2:");
    EXPECT_EQ(dlg.Box(2)->text(), Named("DI3:", "报警复位"));
    dlg.DestroyWindow();
}

TEST_F(ScopeDialogsLink, EarlyOkKeepsTheNamesThatArriveLater)
{
    CDISelecDlg dlg(nullptr, 0x5);
    dlg.Create(nullptr);
    ASSERT_TRUE(dlg.NamesPending());
    // OK comes before the names have arrived, so the selected names are still empty here and are
    // filled in once the reads answer.
    dlg.OnOK();
    ASSERT_TRUE(PumpUntil([&] { return !dlg.m_arrSelNames.isEmpty(); }, 10000));
    EXPECT_EQ(dlg.m_arrSelNames, (QStringList{Named("DI1:", "伺服使能"), Named("DI3:", "报警复位")}));
    // The mask is taken at OK and is not changed by the names that arrive later.
    EXPECT_EQ(dlg.m_dwMask, 0x5u);
    dlg.DestroyWindow();
}

TEST_F(ScopeDialogsLink, SilentDriveLeavesTheRestUnnamed)
{
    UseProgramWindows();
    SimDrive::Fault silence;
    silence.kind = SimDrive::FaultKind::Silence;
    silence.persistent = true;
    sim.InjectFault(silence);
    CDISelecDlg dlg(nullptr, 0);
    dlg.Create(nullptr);
    // A persistently silent drive never answers, so the wait can only end because the drive is
    // counted absent; the bound is longer for that reason.
    ASSERT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 20000));
    EXPECT_EQ(dlg.Box(0)->text(), "DI1:");
    EXPECT_EQ(dlg.Box(9)->text(), "DI10:");
    std::size_t asked = 0;
    for (const auto &r : sim.Requests())
        asked += IsIoFunctionRead(r.bytes);
    // A silent drive is counted absent once it let a reply window and the late allowance pass
    // (an answer later than that could not be told from another's): as many tries as fit in that
    // time at one window each, however slowly the machine runs, and the one under way then.
    const std::size_t absentAfter = std::max<std::size_t>(
        CModbusRTU::kSilencesGone,
        (CModbusRTU::kRegisterTimeoutMs + CModbusRTU::kLateAllowanceMs) / CModbusRTU::kRegisterTimeoutMs);
    // Integer division gives the number of whole reply windows in the timeout plus the late
    // allowance; the one extra read is the one already under way when the drive was counted
    // absent.
    EXPECT_LE(asked, absentAfter + 1) << "a drive counted absent is not asked again";
    dlg.DestroyWindow();
}

TEST_F(ScopeDialogsLink, TriggerNamesDiAndDoFromTheDrive)
{
    CNewTrigerDlg dlg({}, 1000, TRUE);
    dlg.Create(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.NamesPending(); }, 10000));
    QComboBox *a = dlg.Combo(CNewTrigerDlg::IDC_SOURCE_A);
    EXPECT_EQ(a->itemText(1), Named("DI1: ", "伺服使能"));
    EXPECT_EQ(a->itemText(3), Named("DI3: ", "报警复位"));
    EXPECT_EQ(a->itemText(11), "DO1: ");
    a->setCurrentIndex(3);
    dlg.OnSelchangeSourceA();
    dlg.OnOK();
    // DI3 now sits at index 3 rather than 4, yet its high byte is the same 0x12 as before; the low
    // byte differs because a different condition was chosen.
    EXPECT_EQ(dlg.m_wWords[0], 0x1200);
    dlg.DestroyWindow();
}
