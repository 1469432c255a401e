#include "SysParamFixture.h"
#include "support/FileBytes.h"

#include "SYSPARAM/SysParam.h"
#include "platform/IniFile.h"
#include "LangText.h"
#include "platform/LanguageConf.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

class SettingsTest : public SysParamFixture
{
protected:
    // config.ini laid down as `before`, the settings object started on it (`meanwhile` gets it and
    // the boxes its start showed) and ended, which saves: the file after.
    QByteArray ThroughAStart(const QByteArray &before, const std::function<void(CSysParam &, const QStringList &)> &meanwhile)
    {
        WriteFile(ConfigIni(), before);
        m_ui->ClearCalls();
        {
            CSysParam sys(m_dbPath);
            EXPECT_TRUE(sys.Init());
            meanwhile(sys, m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox));
        }  // the initialised instance saves on destruction
        return ReadFile(ConfigIni());
    }
};

TEST_F(SettingsTest, MissingConfigGivesDefaults)
{
    CSysParam sys(m_dbPath);
    ASSERT_TRUE(sys.Init());
    EXPECT_EQ(sys.m_nComNum, 1);
    EXPECT_EQ(sys.m_nComBaud, 57600);
    EXPECT_EQ(sys.m_strProtocol, "8-N-2");
    EXPECT_EQ(CSysParam::ParityOfProtocol(sys.m_strProtocol), 0);
    EXPECT_EQ(CSysParam::StopBitsOfProtocol(sys.m_strProtocol), 2);
    EXPECT_EQ(sys.m_byStation.load(), 250);
    EXPECT_EQ(sys.m_strRecipePath, QDir::homePath());
    EXPECT_TRUE(QFileInfo(sys.m_strRecipePath).isDir()) << "the recipe folder is one that exists";
    EXPECT_EQ(sys.m_ProjectDatabase.m_nProductID, 1);
    EXPECT_EQ(sys.m_strLoginUser, "qorvi");
    EXPECT_EQ(sys.m_strLoginPsw, "qorvi");
    EXPECT_EQ(sys.m_nClose1s, 0);
    EXPECT_EQ(sys.m_bEngineer, FALSE);
    EXPECT_EQ(sys.GetDevicePath(), "/dev/ttyS0");
    EXPECT_EQ(sys.m_strConfigFile, ConfigIni());
    // The drive's default parameters are all within their ranges: no message.
    EXPECT_TRUE(m_ui->Calls().empty());
    EXPECT_NE(sys.FindActiveAxis(1), nullptr);
}

TEST_F(SettingsTest, SettingsSurviveSaveAndLoad)
{
    WriteFile(ConfigIni(), "[SerialPort]\nModAddr=5\n[StatusDataComb]\nKeep=this\n");
    {
        CSysParam sys(m_dbPath);
        ASSERT_TRUE(sys.Init());
        EXPECT_EQ(sys.m_byStation.load(), 250) << "ModAddr is never read back";
        sys.m_nComNum = 3;
        sys.m_nComBaud = 115200;
        sys.m_strProtocol = "8-E-1";
        sys.m_strRecipePath = "/home/user/recipes";
        sys.m_strLoginUser = "工程师";
        sys.m_strLoginPsw = "pw";
        sys.m_nClose1s = 1;
        sys.m_bEngineer = TRUE;
        sys.m_strDevicePath = "/dev/ttyUSB0";
    }  // the initialised instance saves on destruction
    IniFile ini(ConfigIni());
    EXPECT_EQ(ini.Read("SerialPort", "ModAddr"), "250");
    EXPECT_EQ(ini.Read("SerialPort", "ComNum"), "3");
    EXPECT_EQ(ini.Read("SerialPort", "DevicePath"), "/dev/ttyUSB0");
    EXPECT_EQ(ini.Read("StatusDataComb", "Keep"), "this");

    CSysParam again(m_dbPath);
    ASSERT_TRUE(again.Init());
    EXPECT_EQ(again.m_nComNum, 3);
    EXPECT_EQ(again.m_nComBaud, 115200);
    EXPECT_EQ(again.m_strProtocol, "8-E-1");
    EXPECT_EQ(again.m_strRecipePath, "/home/user/recipes");
    EXPECT_EQ(again.m_strLoginUser, "工程师");
    EXPECT_EQ(again.m_strLoginPsw, "pw");
    EXPECT_EQ(again.m_nClose1s, 1);
    EXPECT_EQ(again.m_bEngineer, TRUE);
    EXPECT_EQ(again.GetDevicePath(), "/dev/ttyUSB0");
}

// The keys reach a new config.ini section by section in the order they are written.
TEST_F(SettingsTest, SaveWritesItsKeysInOrder)
{
    {
        CSysParam sys(m_dbPath);
        ASSERT_TRUE(sys.Init());
        sys.SaveSettings();
    }
    QStringList order;
    for (const QByteArray &raw : ReadFile(ConfigIni()).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty())
            order << line.section(u'=', 0, 0);
    }
    EXPECT_EQ(order, QStringList({"[SerialPort]", "ComNum", "ComBaud", "ModAddr", "Protocol", "[Path]", "RecipePath",
                                  "[UserManage]", "LoginUser", "LoginPsw", "[LastState]", "LastProductID",
                                  "bEngineer", "[Dialog]", "Close1s"}));
}

TEST_F(SettingsTest, UninitialisedInstanceWritesNothing)
{
    WriteFile(ConfigIni(), "[SerialPort]\nComBaud=9600\n");
    WriteFile(CustomXml(), "<CustomParam><GroupCount>0</GroupCount><ParamCount>0</ParamCount></CustomParam>");
    const QByteArray config = ReadFile(ConfigIni());
    const QByteArray groups = ReadFile(CustomXml());
    {
        CSysParam second(m_dbPath);
        EXPECT_FALSE(second.m_SeriesPort.m_bOpen);
        second.SaveSettings();
        second.SaveClose1s();
    }
    EXPECT_EQ(ReadFile(ConfigIni()), config);
    EXPECT_EQ(ReadFile(CustomXml()), groups);
}

TEST_F(SettingsTest, ProtocolTextSelectsParityAndStopBits)
{
    struct Case {
        const char *protocol;
        int parity;
        int stopBits;
    } cases[] = {
        {"8-N-2", 0, 2}, {"8-E-1", 2, 0}, {"8-O-1", 1, 0}, {"8-X-2", 0, 2},
        {"8-E-2", 2, 2}, {"8-N-1.5", 0, 0}, {"", 0, 2},    {"8-O", 1, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CSysParam::ParityOfProtocol(c.protocol), c.parity) << c.protocol;
        EXPECT_EQ(CSysParam::StopBitsOfProtocol(c.protocol), c.stopBits) << c.protocol;
    }
}

TEST_F(SettingsTest, DevicePathPrecedence)
{
    CSysParam sys(m_dbPath);
    sys.m_nComNum = 3;
    EXPECT_EQ(sys.GetDevicePath(), "/dev/ttyS2");
    sys.m_strDevicePath = "/dev/ttyUSB1";
    EXPECT_EQ(sys.GetDevicePath(), "/dev/ttyUSB1");
    qputenv("KORVANE_DEVICE", "/tmp/sim-tty");
    EXPECT_EQ(sys.GetDevicePath(), "/tmp/sim-tty");
    qunsetenv("KORVANE_DEVICE");
}

TEST_F(SettingsTest, EnvironmentDeviceIsNotSavedToConfig)
{
    qputenv("KORVANE_DEVICE", "/tmp/sim-tty");
    {
        CSysParam sys(m_dbPath);
        ASSERT_TRUE(sys.Init());
    }
    qunsetenv("KORVANE_DEVICE");
    EXPECT_FALSE(IniFile(ConfigIni()).HasKey("SerialPort", "DevicePath"));
}

TEST_F(SettingsTest, MissingDefaultDatabaseStopsInitWithMessage)
{
    ASSERT_TRUE(QFile::remove(m_dbPath));
    CSysParam sys(m_dbPath);
    EXPECT_FALSE(sys.Init());
    const auto calls = m_ui->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, LoadLangString("IDS_SysParam_1"));
    EXPECT_EQ(calls[0].caption, LoadLangString("IDS_SysParam_2"));
}

TEST_F(SettingsTest, PortThatCannotOpenLeavesStartUpGoing)
{
    WriteFile(ConfigIni(), "[SerialPort]\nDevicePath=/dev/korvane-no-such-device\n");
    CSysParam sys(m_dbPath);
    EXPECT_TRUE(sys.Init());
    EXPECT_FALSE(sys.m_SeriesPort.m_bOpen);
    EXPECT_FALSE(sys.m_bConnected);
}

}

namespace {

// Every byte of the literal, zeros included.
template <size_t N>
QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// A config.ini with every key the close writes, as it writes them.
QByteArray Config(const QByteArray &mark, const QByteArray &comment, const QByteArray &recipePathLine,
                  const QByteArray &user)
{
    return mark + comment + "\r\n[SerialPort]\r\nComNum=1\r\nComBaud=115200\r\nModAddr=250\r\nProtocol=8-E-1\r\n[Path]\r\n" +
           recipePathLine + "[UserManage]\r\nLoginUser=" + user +
           "\r\nLoginPsw=pw\r\n[LastState]\r\nLastProductID=1\r\nbEngineer=0\r\n[Dialog]\r\nClose1s=0\r\n";
}

}

// A config.ini with a stray byte, with its mark and a Latin-1 byte, with a UTF-16 mark before its
// 8-bit text, or with a zero byte: the link and the user's values are read as written, a line not
// read is told once at the start, and the close that saves a Chinese recipe folder changes that
// line alone, in UTF-8: no second section, nothing double-encoded, the rest byte for byte.
TEST_F(SettingsTest, AFaultInConfigSpoilsAtMostItsLineAndTheCloseChangesOnlyTheLineItWrites)
{
    const QByteArray chinesePath("RecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7/\xE9\x85\x8D\xE6\x96\xB9\r\n");  // UTF-8
    const struct {
        const char *name;
        QByteArray mark, comment, recipePathLine, user;
        const char *recipePath, *loginUser;  // as read
        int toldLine;                         // 0: nothing told
    } cases[] = {
        {"a stray byte", "", "; \xE8\xAE\xBE\xE7\xBD\xAE \xFF", chinesePath, "\xE5\xB7\xA5\xE7\xA8\x8B\xE5\xB8\x88",
         "/home/用户/配方", "工程师", 0},
        {"its mark and a Latin-1 byte", "\xEF\xBB\xBF", "; x", "RecipePath=/home/jose\r\n", "Jos\xE9", "/home/jose", "José", 0},
        {"a UTF-16 mark, then 8-bit text", "\xFF\xFE", "; r\xE9glages", "RecipePath=/home/jos\xE9/recettes\r\n", "Ren\xE9",
         "/home/josé/recettes", "René", 0},
        {"a zero byte", "", Bytes("; \0"), chinesePath, "qorvi", "/home/用户/配方", "qorvi", 1},
    };
    const QString written = QStringLiteral("/home/用户/新配方");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = Config(c.mark, c.comment, c.recipePathLine, c.user);
        WriteFile(ConfigIni(), before);
        m_ui->ClearCalls();
        {
            CSysParam sys(m_dbPath);
            ASSERT_TRUE(sys.Init());
            EXPECT_EQ(sys.m_nComBaud, 115200);
            EXPECT_EQ(sys.m_strProtocol, "8-E-1");
            EXPECT_EQ(sys.m_strRecipePath, QString::fromUtf8(c.recipePath));
            EXPECT_EQ(sys.m_strLoginUser, QString::fromUtf8(c.loginUser));
            EXPECT_EQ(sys.m_strLoginPsw, "pw");
            const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
            if (c.toldLine == 0) {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
            } else {
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_TRUE(boxes[0].contains(ConfigIni()));
                EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("第%1行：%2")).arg(c.toldLine).arg(u"; \uFFFD")))
                    << boxes[0].toStdString();
            }
            sys.m_strRecipePath = written;
        }  // the initialised instance saves on destruction
        EXPECT_EQ(ReadFile(ConfigIni()),
                  Config(c.mark, c.comment, "RecipePath=" + written.toUtf8() + "\r\n", c.user));
    }
}

// What the start-up says of a config.ini fits on the screen, whatever the file holds: random bytes
// are named as no text in a few lines and never written; many lines not read are named a few at a
// time. A file of carriage returns alone reads its link values, and the close writes no second set
// of sections behind them.
TEST_F(SettingsTest, AConfigOfAnyBytesIsToldInAFewLinesAndTheCloseAddsNoSecondSection)
{
    QByteArray manyBad = "[SerialPort]\r\nComBaud=115200\r\n";
    for (int i = 0; i < 12; ++i)
        manyBad += "; \x01 comment " + QByteArray::number(i) + "\r\n";
    for (int i = 0; i < 14; ++i)
        manyBad += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    const struct {
        const char *name;
        QByteArray before;
        int baud;                 // as read
        const char *told;         // a text the one box holds; null: no box
        bool keepsBytes;          // the close leaves the file as it was
    } cases[] = {
        {"random bytes", testfiles::RandomBytes(4096, 88172645u), 57600, "文件不是可读的文本（编码无法识别），全部使用默认设置；程序不会改写该文件。", true},
        {"many lines not read", manyBad, 115200, "另有7行无法读取。", false},
        {"carriage returns alone", "[SerialPort]\rComNum=1\rComBaud=115200\rProtocol=8-E-1\r[Path]\r", 115200, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray after = ThroughAStart(c.before, [&](CSysParam &sys, const QStringList &boxes) {
            EXPECT_EQ(sys.m_nComBaud, c.baud);
            if (!c.told) {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
            } else {
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_TRUE(boxes[0].contains(TrText(QString::fromUtf8(c.told)))) << boxes[0].toStdString();
                EXPECT_LE(boxes[0].count(u'\n'), 12) << boxes[0].toStdString();
                EXPECT_LE(boxes[0].size(), 1200);
            }
        });
        if (c.keepsBytes)
            EXPECT_EQ(after, c.before);
        else
            EXPECT_EQ(after.count("[SerialPort]"), 1) << after.toStdString();
        EXPECT_EQ(IniFile(ConfigIni()).ReadInt("SerialPort", "ComBaud", 0), c.keepsBytes ? 0 : c.baud);
    }
}

// A config.ini with a line the start could not read (a stray byte in a value, in a section head's
// name, in a key's name, two in a file of three lines): the box says the lines are kept as they
// are unless their setting is changed in the program, and which changed settings could not be
// saved; the close keeps its word. Left unchanged in the program, the line keeps its bytes and no
// second section or key is put beside it; the recipe folder changed in the program takes its
// line's place.
TEST_F(SettingsTest, ALineNotReadKeepsItsBytesUnlessTheUserChangedItsSetting)
{
    const QString kept = TrText(QStringLiteral(
        "%1 中有无法读取的行（含有不是文本的字节）：这些行未读取，保持原样；只有在程序中更改了某行的设置，才会用新值替换该行。"))
                             .arg(ConfigIni());
    const QByteArray full = Config("", "; settings", "RecipePath=/home/j\xC3\xBCrgen/rec\x01ipes\r\n", "qorvi");
    const struct {
        const char *name;
        QByteArray before;
        std::vector<int> told;      // the lines named
        QString unsaved;            // a text the box holds beside them; empty: none
        const char *recipePath;     // a folder the user sets in the program; null: none
        QByteArray after;           // empty: the file as it was
    } cases[] = {
        {"a stray byte in the recipe folder", full, {8}, {}, nullptr, {}},
        {"a stray byte in the recipe folder, the folder changed", full, {8}, {}, "/home/new",
         Config("", "; settings", "RecipePath=/home/new\r\n", "qorvi")},
        {"a stray byte after a section head", "[SerialPort]\x02\r\nComBaud=115200\r\n", {1},
         TrText(QStringLiteral("节 [%1] 的标题无法读取：该节中的设置在程序中更改后无法保存。")).arg("SerialPort"), nullptr, {}},
        {"a stray byte inside a section head's name", "[Seri\x01" "alPort]\r\nComBaud=115200\r\n", {1},
         TrText(QStringLiteral("第%1行的节名无法读取：文件中没有的节不会被添加，其中的设置在程序中更改后无法保存。")).arg(1), "/home/new", {}},
        {"a stray byte inside a key's name", "[SerialPort]\r\nCom\x01" "Baud=115200\r\n", {2},
         TrText(QStringLiteral("第%1行的键名无法读取：[%2] 节中没有的设置不会被添加，在程序中更改后无法保存。")).arg(2).arg("SerialPort"),
         nullptr, {}},
        {"two stray bytes in a file of three lines", "[SerialPort]\r\nComNum=3\x01\r\nComBaud=96\x01" "00\r\n", {2, 3}, {},
         nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray after = ThroughAStart(c.before, [&](CSysParam &sys, const QStringList &boxes) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(kept)) << boxes[0].toStdString();
            for (const int line : c.told)
                EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("第%1行：%2")).arg(line).arg(QString()))) << line;
            if (!c.unsaved.isEmpty()) {
                EXPECT_TRUE(boxes[0].contains(c.unsaved)) << boxes[0].toStdString();
            }
            if (c.recipePath)
                sys.m_strRecipePath = QString::fromUtf8(c.recipePath);
        });
        if (c.after.isEmpty()) {
            // Every line as it was; the keys the file lacked follow where nothing not read
            // stands in their way.
            EXPECT_TRUE(after.startsWith(c.before)) << after.toStdString();
            EXPECT_EQ(after.count("[SerialPort]"), c.before.count("[SerialPort]")) << after.toStdString();
            EXPECT_EQ(after.count("ComBaud="), c.before.count("ComBaud=")) << after.toStdString();
        } else {
            EXPECT_EQ(after, c.after);
        }
        const IniFile again(ConfigIni());
        EXPECT_EQ(again.UnreadLines().size(), c.after.isEmpty() ? c.told.size() : 0u);
    }
}
