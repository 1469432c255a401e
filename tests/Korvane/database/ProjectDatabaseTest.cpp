// The project database manager: default database load, new/open/save/compact of project
// files, version checks and the messages the user sees.

#include "DbTestSupport.h"
#include "database/ProjectDatabase.h"
#include "database/ParamValueText.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/Params/ParamTransfer.h"
#include "Wnds/Params/RecipeFile.h"
#include "support/OrdinaryUser.h"

#include <QDir>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <QFileInfo>

using namespace dbtest;

namespace {

// Every device gets station 250 and the name "250_DRV1"; only the id and the product change
// between tests, and the name is checked back from DEVICELIST.
CDBDataDeviceList Device(int id, int product)
{
    CDBDataDeviceList d;
    d.nDeviceID = id;
    d.nProductID = product;
    d.nStationNo = 250;
    d.sDeviceName = QStringLiteral("250_DRV1");
    return d;
}

// Builds the request NewProject takes: the devices to create and the file to write.
CNewProjectInfo Request(const QString& path, QList<CDBDataDeviceList> devices)
{
    CNewProjectInfo info;
    info.m_arrDeviceList = std::move(devices);
    info.m_strFilePath = path;
    return info;
}

// Axis 1 of the manager's current device, or null when that device is not in the project; an open
// or a new project sets m_nCurDeviceID before callers use it.
const CDataAxisParameter* ActiveAxis(const CProjectDatabase& pdb)
{
    const CDataDevice* device = pdb.m_Project.FindDevice(pdb.m_nCurDeviceID);
    return device ? device->FindAxis(1) : nullptr;
}

// Searches device 1, axis 1 only, by parameter code in list order. The pointer points into the
// project held in memory, so a write through it changes what the next save writes; it is null when
// the device, the axis or the code is missing.
CDBDataParameter* FindParam(CProjectDatabase& pdb, const QString& code)
{
    CDataDevice* device = pdb.m_Project.FindDevice(1);
    CDataAxisParameter* axis = device ? device->FindAxis(1) : nullptr;
    if (!axis)
        return nullptr;
    for (CDBDataParameter& p : axis->m_arrParameter) {
        if (p.sNum == code)
            return &p;
    }
    return nullptr;
}

// Compares two parameter lists element by element, in order, over every column and every option.
// The ASSERTs return from this helper only: a size mismatch ends the comparison while the calling
// test goes on.
void ExpectSameParameters(const QList<CDBDataParameter>& a, const QList<CDBDataParameter>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CDBDataParameter& x = a[i];
        const CDBDataParameter& y = b[i];
        SCOPED_TRACE(x.sNum.toStdString());
        EXPECT_EQ(x.nProductID, y.nProductID);
        EXPECT_EQ(x.nAxisID, y.nAxisID);
        EXPECT_EQ(x.nDeviceID, y.nDeviceID);
        EXPECT_EQ(x.bSign, y.bSign);
        EXPECT_EQ(x.iCurValue, y.iCurValue);
        EXPECT_EQ(x.iDefaultValue, y.iDefaultValue);
        EXPECT_EQ(x.iMax, y.iMax);
        EXPECT_EQ(x.iMin, y.iMin);
        EXPECT_EQ(x.dwWidth, y.dwWidth);
        EXPECT_EQ(x.dwAddress, y.dwAddress);
        EXPECT_EQ(x.dwInput, y.dwInput);
        EXPECT_EQ(x.sGroupNO, y.sGroupNO);
        EXPECT_EQ(x.sNum, y.sNum);
        EXPECT_EQ(x.sName, y.sName);
        EXPECT_EQ(x.sUnit, y.sUnit);
        EXPECT_EQ(x.nModify, y.nModify);
        EXPECT_EQ(x.nEffective, y.nEffective);
        EXPECT_EQ(x.nLimit, y.nLimit);
        ASSERT_EQ(x.m_arrSelects.size(), y.m_arrSelects.size());
        for (qsizetype k = 0; k < x.m_arrSelects.size(); ++k) {
            EXPECT_EQ(x.m_arrSelects[k].iValue, y.m_arrSelects[k].iValue);
            EXPECT_EQ(x.m_arrSelects[k].sDescription, y.m_arrSelects[k].sDescription);
        }
    }
}

// Plain files of the temporary folder, sorted by name, hidden ones left out; tests compare it with
// an exact list to show that a save left nothing beside its target.
QStringList Entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets its own temporary folder, removed with the fixture, and a recorder of every
// message the manager shows.
class ProjectDb : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A project of one device of product 1 made from the shipped default database.
    QString MakeProject(const QString& name = "p.KVF")
    {
        const QString path = dir.filePath(name);
        // The manager is local, so it is gone before MakeProject returns and the caller opens a
        // file that no other object holds.
        CProjectDatabase pdb(DefaultDb());
        // EXPECT instead of ASSERT, because a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_TRUE(pdb.NewProject(Request(path, {Device(1, 1)})));
        return path;
    }

    QTemporaryDir dir;
    MessageRecorder messages;
};

}  // namespace

TEST_F(ProjectDb, LoadsTheDefaultDatabaseForProductOne)
{
    CProjectDatabase pdb(DefaultDb());
    // The shipped database holds exactly one product.
    ASSERT_EQ(pdb.m_arrDefaultProducts.size(), 1);
    CDataProject out;
    ASSERT_TRUE(pdb.LoadDefaultDatabase(out, 1));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(out.m_FileHead.sDbFileVersion, "1.0.0");
    // The default database is marked as a system file; a project file carries 0 there.
    EXPECT_NE(out.m_FileHead.bIsSystem, 0);
    ASSERT_EQ(out.m_arrDeviceList.size(), 1);
    EXPECT_EQ(out.m_arrDeviceList[0].nDeviceID, 1);
    EXPECT_EQ(out.m_arrDeviceList[0].nProductID, 1);
    ASSERT_EQ(out.m_arrProducts.size(), 1);
    EXPECT_EQ(out.m_arrProducts[0].sProductModel, "DRV1");

    ASSERT_EQ(out.m_arrDevices.size(), 1);
    const CDataAxisParameter* axis = out.m_arrDevices[0].FindAxis(1);
    ASSERT_NE(axis, nullptr);
    // Product 1's single axis holds 150 parameters.
    EXPECT_EQ(axis->m_arrParameter.size(), 150);
    QString previous;
    for (const CDBDataParameter& p : axis->m_arrParameter) {
        EXPECT_EQ(p.nDeviceID, 1);
        // Starting from an empty string, each code must sort strictly after the previous one, so
        // the list is ordered by code and holds no code twice.
        EXPECT_LT(previous, p.sNum);  // by code
        previous = p.sNum;
        // A parameter has options exactly when its dwInput is 1.
        EXPECT_EQ(p.dwInput == 1, !p.m_arrSelects.isEmpty()) << p.sNum.toStdString();
        // The -999999 fallback makes a code missing from m_mapLoadedValues fail instead of
        // matching by chance.
        EXPECT_EQ(out.m_arrDevices[0].m_mapLoadedValues.value(p.sNum, -999999), p.iCurValue);
    }
    EXPECT_EQ(out.m_arrDevices[0].m_mapLoadedValues.size(), 150);

    const CDataProductSystem* groups = out.FindProductSystem(1);
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(groups->FindAxis(1), nullptr);
    const auto& list = groups->FindAxis(1)->m_arrGroups;
    // 19 groups: the first is "P00" and the seventh "P09".
    ASSERT_EQ(list.size(), 19);
    EXPECT_EQ(list.first().sGroupNO, "P00");
    EXPECT_EQ(list[6].sGroupNO, "P09");
    // Loading the defaults leaves the manager with no project open and no path.
    EXPECT_EQ(pdb.m_bProjectOpen, 0);
    EXPECT_TRUE(pdb.m_strProjectPath.isEmpty());
}

// Each case breaks a copy of the shipped database in one way. Every failure shows one message box,
// either the read error or the version mismatch, and leaves the manager's open state as it was.
TEST_F(ProjectDb, ABrokenDefaultDatabaseFailsTheLoadWithItsMessage)
{
    const char* readError = kTextDefaultDbReadError;
    const char* mismatch = kTextDefaultDbVersionMismatch;
    const struct {
        const char* what;
        std::string sql;  // applied to a copy of the shipped database ("" = no file)
        int product;
        const char* message;
    } cases[] = {
        {"no file", "", 1, readError},
        {"newer version", "update FILEHEAD set sDbFileVersion='1.0.1'", 1, mismatch},
        {"version not spelled exactly", "update FILEHEAD set sDbFileVersion='1.0'", 1, mismatch},
        {"project flag", "update FILEHEAD set bIsSystem=0", 1, readError},
        {"no file head", "delete from FILEHEAD", 1, readError},
        {"unknown product", "select 1", 9, readError},
        {"no parameters", "delete from PARAMETER", 1, readError},
        {"no parameter table", "drop table PARAMETER", 1, readError},
        {"no option table", "drop table SELECTS", 1, readError},
        {"no group table", "drop table SYSTEMGROUPS", 1, readError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString path = dir.filePath("missing.mdb");
        // The "unknown product" case runs "select 1", which leaves the copy intact, so only
        // product 9 makes it fail.
        if (!c.sql.empty()) {
            path = CopyOfDefaultDb(dir);
            Sql(path, c.sql);
        }
        CProjectDatabase pdb(path);
        // Set beforehand so a failed load can be seen to leave them alone.
        pdb.m_bProjectOpen = 1;
        pdb.m_strProjectPath = "kept";
        messages.messages.clear();
        CDataProject out;
        EXPECT_FALSE(pdb.LoadDefaultDatabase(out, c.product));
        ASSERT_EQ(messages.messages.size(), 1u);
        // A version of "1.0" is a mismatch here although a project file of "1.0" opens: the
        // default database must carry "1.0.0" exactly.
        EXPECT_EQ(messages.Last(), QString::fromUtf8(c.message));
        EXPECT_EQ(messages.LastKind(), DbMessageKind::MessageBox);
        EXPECT_EQ(pdb.m_bProjectOpen, 1);
        EXPECT_EQ(pdb.m_strProjectPath, "kept");
    }
    // A failed load does not create the file it looked for.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.mdb")));
}

// Lookup by model text ignores case and surrounding spaces, tabs and line ends; a prefix such as
// "DRV", an unknown model and empty or blank text all give -1.
TEST_F(ProjectDb, FindsProductsByModelText)
{
    CProjectDatabase pdb(DefaultDb());
    const struct {
        const char* model;
        int id;
    } cases[] = {{"DRV1", 1}, {" drv1 ", 1}, {"\tDrV1\r\n", 1}, {"DRV2", -1},
                 {"DRV", -1}, {"", -1},      {"   ", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(pdb.FindProductID(c.model), c.id) << '"' << c.model << '"';
}

TEST_F(ProjectDb, NewSaveAndReopenKeepEveryColumn)
{
    const QString first = dir.filePath("first.KVF");
    CProjectDatabase pdb(DefaultDb());
    // NewProject writes the file and makes it the open project.
    ASSERT_TRUE(pdb.NewProject(Request(first, {Device(1, 1)})));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(pdb.m_bProjectOpen, 1);
    EXPECT_EQ(pdb.m_strProjectPath, first);
    EXPECT_EQ(pdb.m_nProductID, 1);
    EXPECT_EQ(IntegrityCheck(first), "ok");
    // The project file is not a system file, while the shipped database is.
    EXPECT_EQ(QueryOne(first, "select bIsSystem from FILEHEAD"), "0");
    EXPECT_EQ(QueryOne(first, "select count(*) from DEVICELIST"), "1");
    EXPECT_EQ(QueryOne(first, "select count(*) from PARAMETER where nDeviceID=1"), "150");
    // A new project starts with no custom parameters.
    EXPECT_EQ(QueryOne(first, "select count(*) from CUSTOMPARAM"), "0");
    EXPECT_EQ(QueryOne(first, "select sDeviceName from DEVICELIST"), "250_DRV1");
    const CDataAxisParameter* created = ActiveAxis(pdb);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(created->m_arrParameter.size(), 150);

    // Values a user read from the drive, at the edges of their widths.
    const struct {
        const char* code;
        long value;
    } edits[] = {{"P0608", 1500}, {"P0906", -123456789}, {"P0908", 2147483647},
                 {"P0900", -10000}, {"P002F", 65535}, {"H0B03", 1023}};
    // 2147483647 is the largest 32-bit signed value and 65535 the largest 16-bit word; these and
    // the negative values must come back unchanged after saving and reopening.
    for (const auto& e : edits) {
        CDBDataParameter* p = FindParam(pdb, e.code);
        ASSERT_NE(p, nullptr) << e.code;
        p->iCurValue = e.value;
    }
    const QString second = dir.filePath("second.KVF");
    // Saving to another path writes a copy; the open project stays the first file.
    ASSERT_TRUE(pdb.SaveProject(second));
    EXPECT_EQ(pdb.m_strProjectPath, first);  // saving elsewhere does not switch files
    EXPECT_EQ(IntegrityCheck(second), "ok");

    CProjectDatabase reopened(DefaultDb());
    ASSERT_TRUE(reopened.OpenProject(second));
    EXPECT_EQ(reopened.m_strProjectPath, second);
    EXPECT_EQ(reopened.m_bProjectOpen, 1);
    ExpectSameParameters(ActiveAxis(reopened)->m_arrParameter, ActiveAxis(pdb)->m_arrParameter);
    for (const auto& e : edits)
        EXPECT_EQ(reopened.m_Project.FindDevice(1)->m_mapLoadedValues.value(e.code), e.value);
    // Hidden and display-only rules survive the trip.
    EXPECT_EQ(FindParam(reopened, "H0B03")->nLimit, 1);
    EXPECT_EQ(FindParam(reopened, "H0B03")->nModify, 2);
    EXPECT_EQ(FindParam(reopened, "P000A")->nEffective, 1);
    EXPECT_EQ(reopened.m_Project.FindProductSystem(1)->FindAxis(1)->m_arrGroups.size(), 19);
    // Only the two project files remain: neither write left a temporary file.
    EXPECT_EQ(Entries(dir), QStringList({"first.KVF", "second.KVF"}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ProjectDb, TwoDevicesOfOneProductGetTheirOwnRows)
{
    const QString path = dir.filePath("two.KVF");
    CProjectDatabase pdb(DefaultDb());
    ASSERT_TRUE(pdb.NewProject(Request(path, {Device(1, 1), Device(2, 1)})));
    // Counted per nDeviceID in the file: each device has its own 150 rows.
    EXPECT_EQ(Query(path, "select nDeviceID||':'||count(*) from PARAMETER group by nDeviceID"),
              (std::vector<std::string>{"1:150", "2:150"}));
    ASSERT_EQ(pdb.m_Project.m_arrDevices.size(), 2);

    CProjectDatabase reopened(DefaultDb());
    ASSERT_TRUE(reopened.OpenProject(path));
    for (int id : {1, 2}) {
        const CDataDevice* device = reopened.m_Project.FindDevice(id);
        ASSERT_NE(device, nullptr);
        ASSERT_NE(device->FindAxis(1), nullptr);
        EXPECT_EQ(device->FindAxis(1)->m_arrParameter.size(), 150);
        // The first row of each device carries that device's id, so devices share no parameter
        // list.
        EXPECT_EQ(device->FindAxis(1)->m_arrParameter.first().nDeviceID, id);
    }
}

// A second product with three axes whose option texts differ per product and axis.
class ProjectDbTwoProducts : public ProjectDb {
protected:
    // Product 2, "DRV3", with three axes, is added to a copy of the shipped database. Groups are
    // copied from product 1; each axis gets product 1's parameters with "@" and its axis number
    // appended to the name; axes 1 and 2 get product 1's options prefixed "P2A1 " or "P2A2 ", and
    // axis 3 gets none.
    void SetUp() override
    {
        ProjectDb::SetUp();
        // The copy lives in the test's folder, so the shipped database is never changed.
        defaultDb = CopyOfDefaultDb(dir);
        std::string sql = "insert into PRODUCTS values(2,'DRV3',3,'',0);"
                          "insert into SYSTEMGROUPS select 2,nAxisID,sGroupNO,sGroupName,"
                          "sDbFileVersion,nGroupIndex from SYSTEMGROUPS where nProductID=1;";
        for (int axis = 1; axis <= 3; ++axis) {
            const std::string a = std::to_string(axis);
            sql += "insert into PARAMETER select sDbFileVersion,2," + a +
                   ",nDeviceID,bSign,iCurValue,iDefaultValue,iMax,iMin,dwWidth,dwAddress,dwInput,"
                   "sGroupNO,sNum,sName||'@" + a + "',sUnit,nModify,nEffective,nLimit "
                   "from PARAMETER where nProductID=1;";
            // Axis 3 keeps its parameters but gets no options, so an empty option list shows up as
            // an empty text.
            if (axis < 3)
                sql += "insert into SELECTS select 2," + a + ",sNum,nIndex,iValue,'P2A" + a +
                       " '||sDescription,sDbFileVersion from SELECTS where nProductID=1;";
        }
        Sql(defaultDb, sql);
    }
    // First option text of a code on an axis: an empty string when the parameter has no options
    // and "<missing>" when the code is absent, so the two cases stay apart.
    static QString FirstOption(const CDataDevice* device, int axis, const char* code)
    {
        for (const CDBDataParameter& p : device->FindAxis(axis)->m_arrParameter) {
            if (p.sNum == code)
                return p.m_arrSelects.isEmpty() ? QString() : p.m_arrSelects.first().sDescription;
        }
        return "<missing>";
    }
    QString defaultDb;
};

TEST_F(ProjectDbTwoProducts, AProductWithThreeAxesLoadsEachAxis)
{
    CProjectDatabase pdb(defaultDb);
    CDataProject out;
    ASSERT_TRUE(pdb.LoadDefaultDatabase(out, 2));
    const CDataDevice& device = out.m_arrDevices[0];
    // Three axes, stored in axis order.
    ASSERT_EQ(device.m_arrAxis.size(), 3);
    for (int axis = 1; axis <= 3; ++axis) {
        EXPECT_EQ(device.m_arrAxis[axis - 1].nAxisID, axis);
        for (const CDBDataParameter& p : device.m_arrAxis[axis - 1].m_arrParameter)
            ASSERT_TRUE(p.sName.endsWith(QStringLiteral("@%1").arg(axis)));
    }
    // Axis 2 takes only the options added for axis 2; axis 3 has none, even for a code with
    // options on the other axes.
    EXPECT_EQ(FirstOption(&device, 2, "P000A"), "P2A2 速度模式");
    EXPECT_EQ(FirstOption(&device, 3, "P000A"), "");
}

TEST_F(ProjectDbTwoProducts, OptionsNeverCrossProductsOrAxes)
{
    const QString path = dir.filePath("mixed.KVF");
    CProjectDatabase pdb(defaultDb);
    ASSERT_TRUE(pdb.NewProject(Request(path, {Device(1, 1), Device(2, 2)})));
    const CDataDevice* one = pdb.m_Project.FindDevice(1);
    const CDataDevice* two = pdb.m_Project.FindDevice(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Device 1 of product 1 shows the original option text, device 2 the product 2 text of each
    // axis.
    EXPECT_EQ(FirstOption(one, 1, "P000A"), "速度模式");
    EXPECT_EQ(FirstOption(two, 1, "P000A"), "P2A1 速度模式");
    EXPECT_EQ(FirstOption(two, 2, "P000A"), "P2A2 速度模式");
    EXPECT_EQ(FirstOption(two, 3, "P000A"), "");
    // Every option of device 1 belongs to product 1.
    for (const CDBDataParameter& p : one->FindAxis(1)->m_arrParameter) {
        for (const CDBDataSelects& o : p.m_arrSelects)
            ASSERT_EQ(o.nProductID, 1) << p.sNum.toStdString();
    }

    // A newly made project and the same file opened again show the same options.
    CProjectDatabase reopened(defaultDb);
    ASSERT_TRUE(reopened.OpenProject(path));
    // A freshly made project and the same file reopened give identical parameters on every axis of
    // both devices.
    for (int id : {1, 2}) {
        const CDataDevice* made = pdb.m_Project.FindDevice(id);
        const CDataDevice* read = reopened.m_Project.FindDevice(id);
        ASSERT_EQ(made->m_arrAxis.size(), read->m_arrAxis.size());
        for (qsizetype a = 0; a < made->m_arrAxis.size(); ++a)
            ExpectSameParameters(read->m_arrAxis[a].m_arrParameter, made->m_arrAxis[a].m_arrParameter);
    }
    // The file keeps both products, since both are in use.
    EXPECT_EQ(Query(path, "select nProductID from PRODUCTS order by 1"),
              (std::vector<std::string>{"1", "2"}));
}

TEST_F(ProjectDbTwoProducts, ProductsTheProjectDoesNotUseArePruned)
{
    const QString path = dir.filePath("one.KVF");
    CProjectDatabase pdb(defaultDb);
    ASSERT_TRUE(pdb.NewProject(Request(path, {Device(1, 2)})));
    // The project's product comes from its device, 2 here.
    EXPECT_EQ(pdb.m_nProductID, 2);
    // In the file each of the four tables holds rows of product 2 only: the distinct ids
    // concatenate to "2".
    for (const char* table : {"PRODUCTS", "SYSTEMGROUPS", "SELECTS", "PARAMETER"})
        EXPECT_EQ(QueryOne(path, std::string("select group_concat(distinct nProductID) from ") + table),
                  "2")
            << table;
    // A new project lists every product of the default database.
    EXPECT_EQ(pdb.m_Project.m_arrProducts.size(), 2);
}

// A project of a product this machine's default database does not know (made elsewhere, or
// the product dropped since): saving keeps its product, groups and options, and the saved
// file opens again with everything the project held. A product known nowhere fails the save
// and leaves the old file alone.
TEST_F(ProjectDbTwoProducts, AProjectOfAProductUnknownHereSavesAndOpensAgain)
{
    const QString made = dir.filePath("elsewhere.KVF");
    {
        // Made in its own scope, so that manager is gone before another opens the file.
        CProjectDatabase elsewhere(defaultDb);  // the machine that knows product 2
        ASSERT_TRUE(elsewhere.NewProject(Request(made, {Device(1, 2), Device(2, 2)})));
    }
    CProjectDatabase here(DefaultDb());  // product 1 only
    // Opening takes product 2's product row, groups and options from the file, not from the
    // default database.
    ASSERT_TRUE(here.OpenProject(made));
    ASSERT_EQ(here.m_nProductID, 2);
    const QString saved = dir.filePath("saved.KVF");
    messages.messages.clear();
    ASSERT_TRUE(here.SaveProject(saved));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(IntegrityCheck(saved), "ok");
    // The saved options keep product 2, taken from the project in memory, since the default
    // database here has none for it.
    EXPECT_EQ(QueryOne(saved, "select group_concat(distinct nProductID) from SELECTS"), "2");

    CProjectDatabase reopened(DefaultDb());
    ASSERT_TRUE(reopened.OpenProject(saved));
    EXPECT_EQ(reopened.m_nProductID, 2);
    // The product row, with its model and three axes, comes back from the saved file.
    ASSERT_NE(reopened.m_Project.FindProduct(2), nullptr);
    EXPECT_EQ(reopened.m_Project.FindProduct(2)->sProductModel, "DRV3");
    EXPECT_EQ(reopened.m_Project.FindProduct(2)->nAxisCount, 3);
    ASSERT_NE(reopened.m_Project.FindProductSystem(2), nullptr);
    ASSERT_NE(reopened.m_Project.FindProductSystem(2)->FindAxis(1), nullptr);
    EXPECT_EQ(reopened.m_Project.FindProductSystem(2)->FindAxis(1)->m_arrGroups.size(), 19);
    for (int axis = 1; axis <= 3; ++axis) {
        SCOPED_TRACE(axis);
        for (int device : {1, 2})
            ExpectSameParameters(reopened.m_Project.FindDevice(device)->FindAxis(axis)->m_arrParameter,
                                 here.m_Project.FindDevice(device)->FindAxis(axis)->m_arrParameter);
    }
    EXPECT_EQ(FirstOption(reopened.m_Project.FindDevice(1), 2, "P000A"),
              FirstOption(here.m_Project.FindDevice(1), 2, "P000A"));
    EXPECT_TRUE(FirstOption(reopened.m_Project.FindDevice(1), 2, "P000A").startsWith("P2A2 "));

    // Without the product's row in the project either, the save is refused.
    const QByteArray before = FileBytes(saved);
    // With the product row gone from memory too, product 2 is known nowhere.
    here.m_Project.m_arrProducts.clear();
    messages.messages.clear();
    EXPECT_FALSE(here.SaveProject(saved));
    // No cause of the file's to name: the caller's "保存失败！" is all there is to say.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(here.LastRefusal().isEmpty());
    // The refused save leaves the earlier file byte for byte.
    EXPECT_EQ(FileBytes(saved), before);
    // default.mdb is the fixture's copy of the shipped database; no temporary file remains.
    EXPECT_EQ(Entries(dir), QStringList({"default.mdb", "elsewhere.KVF", "saved.KVF"}));
}

// A failure in the middle of writing: the file that was there stays byte for byte.
TEST_F(ProjectDb, AFailedSaveLeavesThePreviousFileUntouched)
{
    const QString project = MakeProject();
    const QByteArray before = FileBytes(project);
    ASSERT_FALSE(before.isEmpty());
    const struct {
        const char* where;
        const char* trigger;
    } cases[] = {
        {"device rows", "BEFORE INSERT ON DEVICELIST"},
        {"half-way through the parameters", "BEFORE INSERT ON PARAMETER WHEN NEW.sNum='P0601'"},
        {"pruning the options", "BEFORE DELETE ON SELECTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The trap rides in the default database, which every save copies.
        const QString trapDb = CopyOfDefaultDb(dir, "trap.mdb");
        // Each trigger aborts its statement: on the first device row, on parameter P0601 part-way
        // through the parameters, or on any delete from SELECTS. The extra product 5 and its
        // option give pruning a row to delete, without which the third trigger would never fire.
        Sql(trapDb, std::string("CREATE TRIGGER trap ") + c.trigger +
                        " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"
                        "insert into PRODUCTS values(5,'OTHER',1,'',0);"
                        "insert into SELECTS values(5,1,'P0001',0,0,'x','');");
        // The good project is opened with the trap database as the default.
        CProjectDatabase pdb(trapDb);
        ASSERT_TRUE(pdb.OpenProject(project));
        // A change in memory that a refused save must neither write nor lose.
        FindParam(pdb, "P0608")->iCurValue = 777;
        // Snapshot of the project in use, compared after the failed NewProject.
        const CDataProject inUse = pdb.m_Project;
        messages.messages.clear();

        EXPECT_FALSE(pdb.SaveProject(project));
        EXPECT_EQ(FileBytes(project), before);
        EXPECT_TRUE(messages.messages.empty());
        // A failure of the database itself gives no message and no refusal text.
        EXPECT_TRUE(pdb.LastRefusal().isEmpty());
        EXPECT_EQ(FindParam(pdb, "P0608")->iCurValue, 777);
        EXPECT_EQ(pdb.m_strProjectPath, project);

        // A new project over the same file fails the same way and keeps the content in use.
        EXPECT_FALSE(pdb.NewProject(Request(project, {Device(1, 1)})));
        EXPECT_EQ(FileBytes(project), before);
        EXPECT_EQ(FindParam(pdb, "P0608")->iCurValue, 777);
        EXPECT_EQ(pdb.m_Project.m_arrDevices.size(), inUse.m_arrDevices.size());
        // Only the project and the trap database remain: the failed writes left no temporary file.
        EXPECT_EQ(Entries(dir), QStringList({"p.KVF", "trap.mdb"}));
        // Removed so the next case copies a fresh database without this case's trigger.
        QFile::remove(trapDb);
    }
    // After every failed save the file is still a sound database.
    EXPECT_EQ(IntegrityCheck(project), "ok");
}

TEST_F(ProjectDb, SavingOverTheOpenFileWritesAFreshCopy)
{
    const QString project = MakeProject();
    CProjectDatabase pdb(DefaultDb());
    ASSERT_TRUE(pdb.OpenProject(project));
    FindParam(pdb, "P0606")->iCurValue = 321;
    ASSERT_TRUE(pdb.SaveProject(project));
    EXPECT_EQ(IntegrityCheck(project), "ok");
    EXPECT_EQ(QueryOne(project, "select iCurValue from PARAMETER where sNum='P0606'"), "321");
    // The count stays 150, so the save replaced the rows instead of adding to them.
    EXPECT_EQ(QueryOne(project, "select count(*) from PARAMETER"), "150");
    // No temporary file is left beside it.
    EXPECT_EQ(Entries(dir), QStringList({"p.KVF"}));
}

TEST_F(ProjectDb, SavingThroughALinkReplacesWhatItPointsTo)
{
    const QString project = MakeProject();
    const QString link = dir.filePath("link.KVF");
    ASSERT_TRUE(QFile::link(project, link));
    CProjectDatabase pdb(DefaultDb());
    ASSERT_TRUE(pdb.OpenProject(link));
    FindParam(pdb, "P0606")->iCurValue = 55;
    ASSERT_TRUE(pdb.SaveProject(link));
    // The link stays a link; the save went through to the file it names.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QueryOne(project, "select iCurValue from PARAMETER where sNum='P0606'"), "55");
}

TEST_F(ProjectDb, OpenChecksTheFileBeforeTakingIt)
{
    const QString good = MakeProject("good.KVF");
    const char* readError = kTextFileReadError;
    const char* tooNew = kTextFileTooNew;
    const struct {
        const char* what;
        std::string sql;  // applied to a copy of a good project; "-" = no file; "=" = junk
        const char* message;  // nullptr: opens
    } cases[] = {
        {"older version", "update FILEHEAD set sDbFileVersion='0.9.0'", nullptr},
        {"same version", "select 1", nullptr},
        {"same version, short", "update FILEHEAD set sDbFileVersion='1.0'", nullptr},
        {"newer version", "update FILEHEAD set sDbFileVersion='1.0.1'", tooNew},
        {"newer by dotted numbers", "update FILEHEAD set sDbFileVersion='1.10.0'", tooNew},
        {"the default database", "update FILEHEAD set bIsSystem=1", readError},
        {"no file head", "delete from FILEHEAD", readError},
        {"no devices", "delete from DEVICELIST", readError},
        {"no device 1", "update DEVICELIST set nDeviceID=5; update PARAMETER set nDeviceID=5", readError},
        {"device of an unknown product", "delete from PRODUCTS", readError},
        {"no parameter table", "drop table PARAMETER", readError},
        {"no parameters", "delete from PARAMETER", readError},
        {"no axes", "update PRODUCTS set nAxisCount=0", readError},
        {"missing file", "-", readError},
        {"not a database", "=", readError},
        // A damaged page of a table the open never reads: only the file check finds it.
        {"damaged page", "#CUSTOMGROUPS", readError},
        // An index that lost entries: the open's query through it would see 64 of 150 rows
        // and a save would keep only those. Only the full check compares index and table.
        {"index lost entries", "!", readError},
        // Well-formed files with rows no save writes.
        {"text in a number field", "update PARAMETER set iMax='abc' where sNum='P0608'", readError},
        {"nothing in a number field", "update PARAMETER set iCurValue=NULL where sNum='P0608'", readError},
        {"fraction in a number field", "update PARAMETER set iCurValue=1.5 where sNum='P0608'", readError},
        {"minimum above maximum", "update PARAMETER set iMin=iMax+1 where sNum='P0608'", readError},
        {"address over 0xFFFF", "update PARAMETER set dwAddress=65536 where sNum='P0608'", readError},
        {"empty code", "update PARAMETER set sNum='' where sNum='P0608'", readError},
        {"one code twice", "update PARAMETER set sNum='P0606' where sNum='P0608'", readError},
        {"one row twice", "insert into PARAMETER select * from PARAMETER where sNum='P0608'", readError},
        // Values a field cannot hold would load as other numbers: 2^32 as 0.
        {"a value beyond 32 bits", "update PARAMETER set iCurValue=4294967296 where sNum='P0608'", readError},
        {"a maximum beyond 32 bits", "update PARAMETER set iMax=4294967296 where sNum='P0608'", readError},
        {"a minimum below 32 bits", "update PARAMETER set iMin=-4294967296 where sNum='P0608'", readError},
        {"a default beyond 32 bits", "update PARAMETER set iDefaultValue=1099511627776 where sNum='P0608'", readError},
        {"a device id beyond 16 bits",
         "update DEVICELIST set nDeviceID=65537; update PARAMETER set nDeviceID=65537", readError},
        {"an axis beyond 16 bits", "update PARAMETER set nAxisID=65537 where sNum='P0608'", readError},
        // A recipe may bring such a value in and a save keep it: it opens, and the write refuses it.
        {"a current value below its minimum", "update PARAMETER set iCurValue=iMin-1 where sNum='P0608'", nullptr},
        {"a current value above its maximum", "update PARAMETER set iCurValue=iMax+1 where sNum='P0608'", nullptr},
        {"the widest values", "update PARAMETER set iMin=-2147483648, iMax=2147483647, iCurValue=2147483647 "
                              "where sNum='P0608'", nullptr},
        {"8 bits wide", "update PARAMETER set dwWidth=8 where sNum='P0608'", readError},
        {"64 bits wide", "update PARAMETER set dwWidth=64 where sNum='P0608'", readError},
        {"0 bits wide", "update PARAMETER set dwWidth=0 where sNum='P0608'", readError},
        {"every row twice under another version",
         "create temp table t as select * from PARAMETER; update t set sDbFileVersion='0.9.0';"
         "insert into PARAMETER select * from t", readError},
        {"one row twice under another version",
         "create temp table t as select * from PARAMETER where sNum='P0608'; update t set sDbFileVersion='1.0';"
         "insert into PARAMETER select * from t", readError},
        {"text in an option value", "update SELECTS set iValue='abc' where rowid=(select min(rowid) from SELECTS)",
         readError},
        {"an option value beyond 32 bits",
         "update SELECTS set iValue=4294967297 where rowid=(select min(rowid) from SELECTS)", readError},
    };
    // The width cases pick values whose low bits look harmless: 65537 keeps only 1 in 16 bits, the
    // id of device 1, and 2^32 and 2^40 keep 0 in 32 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("case.KVF");
        // Removed first so a case never starts from the previous case's file.
        QFile::remove(path);
        // "=": 2048 bytes of 0x5a, which are not a database.
        if (c.sql == "=") {
            QFile junk(path);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(2048, '\x5a'));
        } else if (c.sql[0] == '#') {
            ASSERT_TRUE(QFile::copy(good, path));
            const int page = std::stoi(QueryOne(path, "select rootpage from sqlite_master where name='" +
                                                          c.sql.substr(1) + "'"));
            const int pageSize = std::stoi(QueryOne(path, "PRAGMA page_size"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page p starts at (p - 1) times the page size: root
            // page 5 with 4096-byte pages starts at byte 16384.
            ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
            f.write(QByteArray(16, '\xFF'));  // the page's header: no valid page type
        } else if (c.sql == "!") {
            // A partial index of the first 64 rows takes the place of the full one.
            ASSERT_TRUE(QFile::copy(good, path));
            // The partial index has the same columns as PARAMETER_BY_DEVICE but only rows with
            // rowid up to 64.
            Sql(path, "create index PART on PARAMETER (nDeviceID, nAxisID, sNum) where rowid <= 64");
            const std::string part = QueryOne(path, "select rootpage from sqlite_master where name='PART'");
            const std::string full =
                QueryOne(path, "select rootpage from sqlite_master where name='PARAMETER_BY_DEVICE'");
            // With writable_schema on, the two entries swap root pages: PARAMETER_BY_DEVICE now
            // names the 64-row tree and PART the full one.
            Sql(path, "PRAGMA writable_schema=ON; update sqlite_master set rootpage=" + full +
                          " where name='PART'; update sqlite_master set rootpage=" + part +
                          " where name='PARAMETER_BY_DEVICE'");
            // Dropping PART frees the full index, leaving only the partial tree under the real
            // index's name.
            Sql(path, "drop index PART");
            // quick_check still passes, since it does not compare index entries with their table
            // rows.
            ASSERT_EQ(QueryOne(path, "PRAGMA quick_check"), "ok");
            // A query through the index sees 64 rows, proving that the damage took hold before the
            // open tries the file.
            ASSERT_EQ(QueryOne(path, "select count(*) from PARAMETER where nDeviceID=1 and nAxisID=1"), "64");
        } else if (c.sql != "-") {
            ASSERT_TRUE(QFile::copy(good, path));
            Sql(path, c.sql);
        }
        const QByteArray before = FileBytes(path);
        CProjectDatabase pdb(DefaultDb());
        CDataProject defaults;
        ASSERT_TRUE(pdb.LoadDefaultDatabase(defaults, 1));
        // The manager holds the defaults before the open, so a refused open can be seen to keep
        // them, with bIsSystem still 1.
        pdb.m_Project = defaults;
        messages.messages.clear();
        const bool opened = pdb.OpenProject(path);
        EXPECT_EQ(opened, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(messages.messages.size(), 1u);
            // Only the first line is the fixed message; a cause may follow on the next line.
            EXPECT_EQ(messages.Last().section(u'\n', 0, 0), QString::fromUtf8(c.message));
            // A refused file names its cause on a line of its own: a missing file, or not a
            // project of this program.
            if (c.message == readError) {
                EXPECT_EQ(messages.Last().section(u'\n', 1),
                          QString::fromUtf8(c.sql == "-" ? "文件或文件夹不存在" : "文件格式不对或已损坏"));
            }
            // A refused project file is reported as a desktop alert, while a broken default
            // database shows a message box.
            EXPECT_EQ(messages.LastKind(), DbMessageKind::DesktopAlert);
            EXPECT_EQ(pdb.m_bProjectOpen, 0);
            EXPECT_TRUE(pdb.m_strProjectPath.isEmpty());
            EXPECT_EQ(pdb.m_Project.m_FileHead.bIsSystem, 1);  // still the defaults
            EXPECT_EQ(FileBytes(path), before) << "a refused file is left as it was";
        } else {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(ActiveAxis(pdb)->m_arrParameter.size(), 150);
        }
    }
    // No case creates the file it was asked to open.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.KVF")));
}

// Content the open would refuse (a range whose minimum lies above its maximum) is never saved:
// the save says so, and the project on disk stays byte for byte as it was.
TEST_F(ProjectDb, ASaveTheOpenWouldRefuseLeavesTheOldFile)
{
    const QString path = MakeProject("kept.KVF");
    const QByteArray before = FileBytes(path);
    CProjectDatabase pdb(DefaultDb());
    ASSERT_TRUE(pdb.OpenProject(path));
    CDBDataParameter* p = FindParam(pdb, "P0608");
    // One above the maximum is the closest range the open refuses.
    p->iMin = p->iMax + 1;
    messages.messages.clear();
    EXPECT_FALSE(pdb.SaveProject(path));
    EXPECT_TRUE(messages.messages.empty());
    // No message, and the refusal text is not the new-file error: the content failed, not the
    // file.
    EXPECT_FALSE(pdb.LastRefusal().contains(QString::fromUtf8(kTextNewFileError)));
    EXPECT_EQ(FileBytes(path), before);
    // Hidden files are counted too, so no temporary file of the save remains.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.kvtmp-*"}, QDir::Files | QDir::Hidden).size(), 0) << "nothing left beside it";
}

// A project another program holds locked (a write of its own under way) is refused as locked,
// and is there unchanged once the other program lets it go.
TEST_F(ProjectDb, ALockedProjectIsRefusedAsLocked)
{
    const QString path = MakeProject("locked.KVF");
    const QByteArray before = FileBytes(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    // A second connection holds an exclusive transaction on the project.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    CProjectDatabase pdb(DefaultDb());
    messages.messages.clear();
    const bool opened = pdb.OpenProject(path);
    // The lock is released and the connection closed before any assertion, since a failed ASSERT
    // would otherwise return with the file still locked.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(opened);
    ASSERT_EQ(messages.messages.size(), 1u);
    // The read error, followed by the locked cause on a line of its own.
    EXPECT_EQ(messages.Last(), QString::fromUtf8(kTextFileReadError) + QString::fromUtf8("\n文件被其他程序占用"));
    EXPECT_EQ(pdb.m_bProjectOpen, 0);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_TRUE(pdb.OpenProject(path)) << "free again, it opens";
}

// Temporary files that a killed save left beside its target go with the next save of that
// target; other files, and the leftovers of other targets, stay.
TEST_F(ProjectDb, ASaveRemovesTheLeftoversOfAKilledSave)
{
    const QString path = MakeProject("p.KVF");
    // Leftovers of this target: "p.KVF.kvtmp-" and six characters, alone or with "-journal" or
    // "-wal".
    const QStringList leftovers = {"p.KVF.kvtmp-a1B2c3", "p.KVF.kvtmp-a1B2c3-journal", "p.KVF.kvtmp-zz9zz9-wal"};
    // These stay: another suffix, a five-letter tag, another target's leftover and an unrelated
    // file.
    const QStringList others = {"p.KVF.backup", "p.KVF.kvtmp-short", "q.KVF.kvtmp-a1B2c3", "notes.txt"};
    for (const QString& name : leftovers + others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    CProjectDatabase pdb(DefaultDb());
    ASSERT_TRUE(pdb.OpenProject(path));
    ASSERT_TRUE(pdb.SaveProject(path));
    QStringList expected = others;
    expected << "p.KVF";
    expected.sort();
    // After the save the folder holds the kept files and the project.
    EXPECT_EQ(Entries(dir), expected);
}

TEST_F(ProjectDb, NewRefusesRequestsItCannotServe)
{
    const struct {
        const char* what;
        QList<CDBDataDeviceList> devices;
        QString path;
    } cases[] = {
        {"no device 1", {Device(2, 1)}, dir.filePath("a.KVF")},
        {"unknown product", {Device(1, 1), Device(2, 7)}, dir.filePath("b.KVF")},
        {"folder missing", {Device(1, 1)}, dir.filePath("nosuch/c.KVF")},
        {"one device id twice", {Device(1, 1), Device(2, 1), Device(2, 1)}, dir.filePath("d.KVF")},
        {"device 1 twice", {Device(1, 1), Device(1, 1)}, dir.filePath("e.KVF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CProjectDatabase pdb(DefaultDb());
        messages.messages.clear();
        EXPECT_FALSE(pdb.NewProject(Request(c.path, c.devices)));
        ASSERT_EQ(messages.messages.size(), 1u);
        // A folder that is not there is named as the cause; requests it cannot serve have none.
        EXPECT_EQ(messages.Last(), QString::fromUtf8(kTextNewFileError) +
                                       QString::fromUtf8(QByteArrayView(c.what) == "folder missing" ? "\n文件或文件夹不存在" : ""));
        // Nothing is written for a refused request.
        EXPECT_FALSE(QFile::exists(c.path));
        EXPECT_EQ(pdb.m_bProjectOpen, 0);
        // A refused request leaves no devices in memory.
        EXPECT_TRUE(pdb.m_Project.m_arrDevices.isEmpty());
    }
    EXPECT_TRUE(Entries(dir).isEmpty());
}

TEST_F(ProjectDb, CompactionShrinksTheFileAndKeepsItsContent)
{
    const QString project = MakeProject();
    // 20000 rows of 400 hex characters (200 random bytes each), taken from 150 times 150 = 22500
    // pairs and then deleted, leave several megabytes of free pages in the file.
    Sql(project, "insert into CUSTOMPARAM(sGroupName,sNum) "
                 "select hex(randomblob(200)), a.sNum from PARAMETER a, PARAMETER b limit 20000;"
                 "delete from CUSTOMPARAM;");
    const qint64 bloated = QFileInfo(project).size();
    CProjectDatabase pdb(DefaultDb());
    ASSERT_TRUE(pdb.CompactFile(project));
    // Compaction must bring the file below a quarter of that size.
    EXPECT_LT(QFileInfo(project).size(), bloated / 4);
    EXPECT_EQ(IntegrityCheck(project), "ok");
    EXPECT_EQ(QueryOne(project, "select count(*) from PARAMETER"), "150");
    // No temporary file is left beside it.
    EXPECT_EQ(Entries(dir), QStringList({"p.KVF"}));

    // A missing file fails and is not created.
    EXPECT_FALSE(pdb.CompactFile(dir.filePath("missing.KVF")));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.KVF")));
}

// The name is the text after the last backslash or slash, so a trailing separator and an empty
// path both give an empty name; IsFileExist is false for an empty path.
TEST(ProjectDbPaths, FileNamesAndExistence)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"C:\\work\\p.KVF", "p.KVF"}, {"/home/u/p.KVF", "p.KVF"},
                 {"p.KVF", "p.KVF"},           {"dir/", ""},
                 {"a\\b/c.KVF", "c.KVF"},      {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CProjectDatabase::GetFileNameOfPath(c.path), c.name) << c.path;
    EXPECT_TRUE(CProjectDatabase::IsFileExist(DefaultDb()));
    EXPECT_FALSE(CProjectDatabase::IsFileExist(DefaultDb() + ".none"));
    EXPECT_FALSE(CProjectDatabase::IsFileExist(""));
}

TEST(ProjectDbPaths, TheDefaultDatabaseLiesBesideTheProgramsFolder)
{
    // The default database lies under the parent of the program's folder: "/opt/App/bin" gives a
    // path under "/opt/App/CommonRes/ParamsData".
    SetDbProgramDir("/opt/App/bin");
    EXPECT_EQ(DefaultParamsDbPath(), "/opt/App/CommonRes/ParamsData/ZiDizorAdovora.mdb");
    // An empty folder undoes the override for the rest of the run.
    SetDbProgramDir({});
    // The test program runs from build/bin, beside which the build lays out CommonRes.
    EXPECT_EQ(QFileInfo(DefaultParamsDbPath()).canonicalFilePath(),
              QFileInfo(DefaultDb()).canonicalFilePath());
    // A manager made without a path also finds the single product.
    CProjectDatabase pdb;
    EXPECT_EQ(pdb.m_arrDefaultProducts.size(), 1);
}

namespace {

// A small file system of its own (tmpfs) at a folder: full after `bytes`, or read-only once
// filled. Needs the right to mount (root in CI); a test skips without it.
class SmallDisk {
public:
    // Mounts a tmpfs of the given size on the folder, open to every user through mode 0777;
    // Mounted stays false when the mount is refused, and then nothing is unmounted.
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH unmounts lazily, so it goes through even while a file on the disk is still
        // open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    // Copying is deleted so that only one object unmounts the folder.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    // Remounts the same tmpfs read-only; files already on it stay readable.
    bool MakeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Without the right to mount: the process may not write any file past `bytes` for a while,
// which the system tells a writer as it tells a full disk (EFBIG, not the signal).
class FileSizeCap {
public:
    explicit FileSizeCap(qint64 bytes)
    {
        // SIGXFSZ is ignored first: its default action would end the test process at the first
        // write past the cap. Only the soft limit is lowered; the hard limit is kept.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit cap = m_old;
        cap.rlim_cur = rlim_t(bytes);
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    ~FileSizeCap()
    {
        // The old limit goes back only if it was read and the cap was set; the old signal handler
        // goes back in every case.
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    bool Active() const { return m_ok; }

private:
    // The limits in force before the cap, put back by the destructor.
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_ok = false;
};

}  // namespace

// A recipe's values come into the project through the recipe reader and the project is saved
// over a good one. Every save either opens again with the same values (one outside its range
// is kept, and the write still refuses it), or is refused with its cause named after the save's
// own text, the file on disk byte for byte as it was.
TEST_F(ProjectDb, EverySavedProjectOpensAgainOrTheSaveSaysWhyAndLeavesTheFile)
{
    const QString good = MakeProject("good.KVF");
    const qint64 goodSize = QFileInfo(good).size();
    const QByteArray goodBytes = FileBytes(good);
    // The saves read the shipped database, also while one runs as an ordinary user: a copy in the
    // test's own folder, which that user reaches (the tree the test runs from may be one only its
    // owner can enter).
    const QString shipped = CopyOfDefaultDb(dir, QStringLiteral("shipped.mdb"));
    // Readable by every user, so a save made as the ordinary user can still read it.
    ASSERT_EQ(::chmod(QFile::encodeName(shipped).constData(), 0644), 0);
    enum class Target { Plain, LongName, TooLongName, ReadOnlyFile, FullDisk, ReadOnlyDisk, Folder };
    const struct {
        const char* what;
        int value;  // P0608 takes 0..10000
        Target target;
        const char* cause;  // nullptr: the save succeeds
    } cases[] = {
        {"below the range", -20, Target::Plain, nullptr},
        {"above the range", 10001, Target::Plain, nullptr},
        {"at the minimum", 0, Target::Plain, nullptr},
        {"at the maximum", 10000, Target::Plain, nullptr},
        {"a name as long as the folder takes", -20, Target::LongName, nullptr},
        {"a name of 256 bytes, one more than the folder takes", 500, Target::TooLongName, "文件名过长"},
        {"a read-only project", 500, Target::ReadOnlyFile, "文件为只读"},
        {"a full disk", 500, Target::FullDisk, "磁盘已满"},
        {"a read-only disk", 500, Target::ReadOnlyDisk, "磁盘为只读"},
        {"a folder at the name", 500, Target::Folder, "该名称是一个文件夹"},
    };
    // Each case gets its own folder, so a mount or a permission change stays with its case.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString::number(n++));
        ASSERT_TRUE(QDir().mkpath(folder));
        std::unique_ptr<SmallDisk> disk;
        bool capInstead = false;
        if (c.target == Target::FullDisk || c.target == Target::ReadOnlyDisk) {
            // Room for the old project and half of a new one.
            disk = std::make_unique<SmallDisk>(folder, goodSize + goodSize / 2);
            // Without the right to mount, a full disk is imitated with a file size cap; a
            // read-only disk has no other way and its case is skipped.
            capInstead = !disk->Mounted() && c.target == Target::FullDisk;
            if (!disk->Mounted() && !capInstead) {
                std::printf("%s: not tried, no right to mount a file system here\n", c.what);
                continue;
            }
        }
        // 246 letters and ".KVF" make a 250-byte name; 252 letters make 256 bytes.
        const QString target = c.target == Target::LongName      ? folder + "/" + QString(246, 'n') + ".KVF"
                               : c.target == Target::TooLongName ? folder + "/" + QString(252, 'n') + ".KVF"
                                                                 : folder + "/p.KVF";
        // For a folder at the name and a name too long, no project file exists at the target
        // beforehand.
        const bool nothingThere = c.target == Target::Folder || c.target == Target::TooLongName;
        if (c.target == Target::Folder) {
            ASSERT_TRUE(QDir().mkpath(target));
        } else if (!nothingThere) {
            ASSERT_TRUE(QFile::copy(good, target));
        }
        if (c.target == Target::ReadOnlyDisk) {
            // The disk turns read-only only after the old project is on it, so the save meets an
            // existing file it cannot replace.
            ASSERT_TRUE(disk->MakeReadOnly());
        }
        const QByteArray before = nothingThere ? QByteArray() : FileBytes(target);

        CProjectDatabase pdb(shipped);
        // The project comes from the good file, not the target, so only the save touches the
        // target.
        ASSERT_TRUE(pdb.OpenProject(good));
        const QString recipe = dir.filePath("recipe.txt");
        QFile r(recipe);
        ASSERT_TRUE(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One recipe line sets P0608 to the case's value, in Latin-1 with CRLF line ends.
        r.write(QStringLiteral("MODEL\r\nP0608 %1\r\n").arg(c.value).toLatin1());
        r.close();
        const RecipeReadResult read = ReadRecipeFile(recipe, ActiveAxis(pdb)->m_arrParameter);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        ASSERT_EQ(read.records.size(), 1);
        *FindParam(pdb, "P0608") = read.records[0];
        messages.messages.clear();

        std::unique_ptr<OrdinaryUser> user;
        if (c.target == Target::ReadOnlyFile) {
            // The ordinary user may make files in the folder, just not change the read-only one.
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
            // As an ordinary user the 0444 mode binds; a user who passes over permissions would
            // write the file anyway.
            user = std::make_unique<OrdinaryUser>();
            if (!user->Active()) {
                std::printf("%s: not tried, permissions do not bind this user\n", c.what);
                continue;
            }
        }
        std::unique_ptr<FileSizeCap> cap;
        if (capInstead) {
            // Writes past half the good project's size fail as they would on a full disk; reads
            // are not limited.
            cap = std::make_unique<FileSizeCap>(goodSize / 2);
            ASSERT_TRUE(cap->Active());
        }
        const bool saved = pdb.SaveProject(target);
        // The cap and the user are dropped straight after the save, so the checks below read files
        // with full rights and no size limit.
        cap.reset();
        user.reset();
        if (c.cause) {
            EXPECT_FALSE(saved);
            // The cause alone: the caller shows it under its "保存失败！".
            EXPECT_TRUE(messages.messages.empty());
            // The refusal text is exactly the cause.
            EXPECT_EQ(pdb.LastRefusal(), QString::fromUtf8(c.cause));
            if (c.target == Target::Folder) {
                EXPECT_TRUE(QFileInfo(target).isDir());
            } else if (c.target == Target::TooLongName) {
                EXPECT_FALSE(QFileInfo::exists(target));
            } else {
                EXPECT_EQ(FileBytes(target), before) << "the file on disk is as it was";
            }
            // Hidden files are counted too; one file is the old project and none is left where
            // nothing was there, the folder case's directory not being a file.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), nothingThere ? 0 : 1)
                << "nothing left beside it";
            continue;
        }
        ASSERT_TRUE(saved);
        EXPECT_TRUE(messages.messages.empty());
        CProjectDatabase reopened(shipped);
        ASSERT_TRUE(reopened.OpenProject(target)) << messages.Last().toStdString();
        ExpectSameParameters(ActiveAxis(reopened)->m_arrParameter, ActiveAxis(pdb)->m_arrParameter);
        const CDBDataParameter& p = *FindParam(reopened, "P0608");
        EXPECT_EQ(p.iCurValue, c.value);
        // P0608's range is 0..10000.
        const bool inRange = c.value >= 0 && c.value <= 10000;
        EXPECT_EQ(IsParamValueInRange(p, p.iCurValue), inRange);
        // The table shows it in red; the write lists it as refused and sends nothing.
        const CGridRowData row = CDlgParams::BaseRow(p, 0);
        const auto& cell = row.at(QStringLiteral("IDS_ParaView_3"));
        EXPECT_EQ(cell.m_spTextColors && !cell.m_spTextColors->empty() &&
                      (*cell.m_spTextColors)[0] == CDlgParams::kOutOfRangeText,
                  !inRange);
        if (!inRange) {
            // A write run of the out-of-range parameter counts it as one failure.
            const ParamWriteRun run = RunParameterWrites({p}, 1, ParamWriteTexts{}, {}, std::atomic<bool>{false}, driveruns::PressNow());
            EXPECT_EQ(run.failures, 1);
        }
    }
    // No case changed the good project it opened.
    EXPECT_EQ(FileBytes(good), goodBytes);
}
