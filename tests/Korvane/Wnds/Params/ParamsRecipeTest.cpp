// The parameter page's recipe commands on the simulated drive: loads that apply, loads that
// change nothing, the one-key import's writes, and saves.
#include "ParamsFixture.h"

#include "PathHelpers.h"
#include "Wnds/Params/RecipeFile.h"

#include <QDir>
#include <QFile>

namespace {

// Fixture for the page's recipe commands: recipe files go under the fixture's temporary folder,
// and the scripted UI hands their paths to the page's file dialog.
class ParamsRecipeTest : public ParamsFixture
{
protected:
    // The loading test expects the page to keep this folder, with a trailing "/", as its recipe
    // path.
    QString RecipeDir() const { return m_tmp.filePath("recipes"); }
    QString Recipe(const char *name, const QByteArray &bytes) const
    {
        // The file is written before its path is returned, so a test can queue the path for the
        // dialog straight away.
        const QString path = RecipeDir() + "/" + QString::fromLatin1(name);
        WriteFile(path, bytes);
        return path;
    }
    // Sends a command id through the same handler the recipe menu uses, not through a direct
    // method.
    void Command(UINT id) { m_page->OnRecipeCompareCommand(id); }
    QStringList Checked() const
    {
        // Codes come out in the order of the page's checked list, so tests can check order as well
        // as contents.
        QStringList codes;
        for (const CDBDataParameter &p : *CDlgParams::CheckedParams())
            codes << p.sNum;
        return codes;
    }
    QStringList Alerts() const
    {
        // Desktop alerts and message boxes are recorded separately, so each test can tell which
        // kind a failure used.
        return m_ui->Texts(platform::ScriptedUiServices::Kind::DesktopAlert);
    }
    QStringList BoxTexts() const
    {
        return m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    }
};

TEST_F(ParamsRecipeTest, ALoadPutsItsValuesInTheTableTheCheckedListAndTheRecipeList)
{
    CDlgParams &page = Page();
    // P7777 names no parameter in the table and is skipped, so only two records are loaded.
    const QString path = Recipe("r.txt", "DRV1\r\nP0608 1500\r\nP0107 2\r\nP7777 3\r\n");
    m_ui->PushFile(path);
    // A return of 1 means the file was applied and 0 means it was refused.
    EXPECT_EQ(page.LoadRecipeFile(), 1);
    EXPECT_EQ(CellText("P0608", "IDS_ParaView_3"), QStringLiteral("1500"));
    // The value 2 of P0107 is shown as its option text, not as the number.
    EXPECT_EQ(CellText("P0107", "IDS_ParaView_3"), QString::fromUtf8("报警复位"));
    EXPECT_EQ(Record("P0608")->iCurValue, 1500);
    EXPECT_EQ(Checked(), (QStringList{"P0608", "P0107"}));
    ASSERT_EQ(m_sys->m_arrRecipeParameter.size(), 2);
    EXPECT_EQ(m_sys->m_strRecipePath, RecipeDir() + "/");
    BOOL ticked = FALSE;
    page.Grid()->GetRowCheck(&ticked, page.FindRowByCode("P0608"));
    EXPECT_TRUE(ticked);
    // The first recorded call is the open-file dialog, which starts in the default recipe folder
    // and offers CSV files.
    const auto calls = m_ui->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].file.initialDir, CSysParam::DefaultRecipePath());
    EXPECT_TRUE(calls[0].file.filter.contains("*.csv"));
}

// A first good load sets a known state (P0608 at 1500 and checked), which every refused case below
// must leave as it was.
TEST_F(ParamsRecipeTest, ARefusedLoadChangesNothing)
{
    CDlgParams &page = Page();
    m_ui->PushFile(Recipe("first.txt", "DRV1\r\nP0608 1500\r\n"));
    ASSERT_EQ(page.LoadRecipeFile(), 1);
    // The alert names the cause on a line of its own.
    const char *wrongFormat = "读取失败!\n文件格式不对或已损坏";
    const struct {
        const char *name;
        QByteArray bytes;  // empty: the file does not exist; "cancel": the dialog is cancelled;
                           // "folder": a folder has the name
        const char *alert;  // nullptr: none
    } cases[] = {
        {"cancel", "", nullptr},
        {"missing.txt", "", "读取失败!\n文件或文件夹不存在"},
        {"folder.txt", "folder", "读取失败!\n该名称是一个文件夹"},
        {"hex.txt", "DRV1\r\nP0609 100\r\nP0608 0x10\r\n", wrongFormat},
        {"blank-value.txt", "DRV1\r\nP0609 100\r\nP0608 \r\n", wrongFormat},
        {"fields.csv", "DRV1\r\nIDS_ParaView_1,IDS_ParaView_3\r\na,b\r\nP0609,100\r\nP0608\r\n", wrongFormat},
        {"nothing-known.txt", "DRV1\r\nP7777 1\r\n", wrongFormat},
        {"empty.txt", "\r\n", wrongFormat},
        {"junk.csv", "\x01\x02junk", wrongFormat},
    };
    for (const auto &c : cases) {
        // Cleared on each pass, so the alert check sees only this case's messages.
        m_ui->ClearCalls();
        if (QByteArray(c.name) == "cancel") {
            // An empty result stands for a cancelled dialog, which must refuse quietly.
            m_ui->PushFile(std::nullopt);
        } else if (c.bytes.isEmpty()) {
            // The path is queued without the file ever being written.
            m_ui->PushFile(RecipeDir() + "/" + c.name);
        } else if (c.bytes == "folder") {
            // A folder of the same name makes the chosen path exist but not be readable as a file.
            ASSERT_TRUE(QDir().mkpath(RecipeDir() + "/" + c.name));
            m_ui->PushFile(RecipeDir() + "/" + c.name);
        } else {
            m_ui->PushFile(Recipe(c.name, c.bytes));
        }
        EXPECT_EQ(page.LoadRecipeFile(), 0) << c.name;
        EXPECT_EQ(Alerts(), c.alert ? QStringList{QString::fromUtf8(c.alert)} : QStringList{}) << c.name;
        EXPECT_EQ(CellText("P0608", "IDS_ParaView_3"), QStringLiteral("1500")) << c.name;
        // Several bad files set P0609 to 100 before the bad line, so a P0609 still at 0 shows the
        // file was refused as a whole and not in part.
        EXPECT_EQ(Record("P0609")->iCurValue, 0) << c.name;
        EXPECT_EQ(Checked(), QStringList{"P0608"}) << c.name;
        ASSERT_EQ(m_sys->m_arrRecipeParameter.size(), 1) << c.name;
        EXPECT_EQ(m_sys->m_arrRecipeParameter[0].sNum, QStringLiteral("P0608"));
    }
}

TEST_F(ParamsRecipeTest, OneKeyImportWritesItsValuesButNotTheOutOfRangeOne)
{
    Page();
    // A marker value in the register shows later whether anything was written to P0608.
    m_sim.SetRegister(0x0608, 777);
    m_ui->PushFile(Recipe("one-key.txt", "DRV1\r\nP0609 321\r\nP0608 -20\r\n"));
    // The command loads the file and writes the values it holds to the drive.
    Command(CDlgParams::IDC_RECIPE_LOAD_WRITE);
    // The range message for P0608, then the list, then the result.
    ASSERT_TRUE(WaitForResult("写参数结果"));
    const QStringList boxes = BoxTexts();
    ASSERT_FALSE(boxes.isEmpty());
    // -20 lies outside P0608's range, so the first box must name both the code and the value.
    EXPECT_TRUE(boxes[0].contains("P0608")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("-20"));
    EXPECT_EQ(m_sim.GetRegister(0x0609), 321);
    EXPECT_EQ(m_sim.GetRegister(0x0608), 777);
    // The value out of range is not sent to the drive at all, not just sent and then refused.
    for (const auto &[address, value] : Writes())
        EXPECT_NE(address, 0x0608);
    // The value loaded is shown all the same.
    EXPECT_EQ(CellText("P0608", "IDS_ParaView_3"), QStringLiteral("-20"));
}

TEST_F(ParamsRecipeTest, SaveWritesTheCheckedParametersAndSaysSoOnlyWhenComplete)
{
    CDlgParams &page = Page();
    // Nothing checked: refused before any dialog.
    page.SaveRecipeFile();
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8("没有选择功能码,请重新选择!")});
    EXPECT_EQ(m_ui->Calls().size(), 1u);

    Record("P0609")->iCurValue = 250;
    // P0609 is checked before P0608.
    page.UpdateCheckedList(*Record("P0609"), TRUE);
    Record("P0608")->iCurValue = 1500;
    page.UpdateCheckedList(*Record("P0608"), TRUE);
    m_ui->ClearCalls();
    const QString chosen = m_tmp.filePath("saved");  // no extension: ".txt" added
    m_ui->PushFile(chosen);
    page.SaveRecipeFile();
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8("配方文件保存成功!")});
    // The file lists P0608 before P0609 although they were checked in the other order, so the
    // lines follow address order.
    EXPECT_EQ(ReadFile(chosen + ".txt"), QByteArray("DRV1\r\nP0608 1500\r\nP0609 250\r\n"));
    ASSERT_FALSE(m_ui->Calls().empty());
    // The suggested file name ends with the model in brackets.
    EXPECT_TRUE(m_ui->Calls()[0].file.initialName.endsWith("[DRV1]"));

    m_ui->ClearCalls();
    // The path's parent folders do not exist, so the write fails.
    m_ui->PushFile(m_tmp.filePath("no/such/folder/r.txt"));
    page.SaveRecipeFile();
    // The failure says why.
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8("配方文件保存失败!\n文件或文件夹不存在")});
}

TEST_F(ParamsRecipeTest, CsvSaveAndLoadOnThePageGiveBackTheValues)
{
    CDlgParams &page = Page();
    Record("P0107")->iCurValue = 2;
    // P0107 holds 2, a value that has option text, so the CSV stores text rather than a number.
    page.UpdateCheckedList(*Record("P0107"), TRUE);
    Record("P0608")->iCurValue = 4321;
    page.UpdateCheckedList(*Record("P0608"), TRUE);
    // The CSV is written from the table rows, so they are refreshed after the records change.
    page.RefreshTable();
    const QString path = m_tmp.filePath("page.csv");
    m_ui->PushFile(path);
    page.SaveRecipeFile();
    ASSERT_TRUE(QFile::exists(path));
    const QByteArray bytes = ReadFile(path);
    // The option text is stored in the ANSI encoding that CStringToAnsi produces.
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(CStringToAnsi(QString::fromUtf8("报警复位")))));

    // The values are zeroed so the reload must restore them.
    Record("P0107")->iCurValue = 0;
    Record("P0608")->iCurValue = 0;
    page.RefreshTable();
    m_ui->PushFile(path);
    ASSERT_EQ(page.LoadRecipeFile(), 1);
    EXPECT_EQ(Record("P0107")->iCurValue, 2);
    EXPECT_EQ(Record("P0608")->iCurValue, 4321);
    // The name still comes from the parameter table, whatever the file holds.
    EXPECT_EQ(Record("P0608")->sName, QString::fromUtf8("软启动加速时间"));
}

}
