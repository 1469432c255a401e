/*
 * Works out a grid table's layout from one of three sources, tried in order: the user's file under
 * UserDir, the shipped file under CommonRes, or a layout built in code. Whichever source is used,
 * the result is written back, so after a successful call the user's file exists. An unreadable
 * file is renamed aside with ".bad", and the caller's attribute is restored before the next source
 * is tried. MergeDefaultColumns lays a loaded user layout over the built-in column list. The
 * derived store registers one builder per built-in table id in its constructor and is reached
 * through a shared instance created on first use.
 */
#include "grid/GridCtrlTableAttributeOp.h"

#include "PathHelpers.h"
#include "TraceLog.h"

#include <QFile>

// Created by the first GetInstance call and kept until static destruction; every caller shares the
// same builder maps.
std::shared_ptr<CGridCtrlTableAttributeOp> CGridCtrlTableAttributeOp::s_instance;

CGridCtrlTableAttributeOpBase::~CGridCtrlTableAttributeOpBase()
{
    m_mapDefaultBuilders.clear();
    m_mapDefaultBuildersWithId.clear();
}

// The base store knows no built-in tables. GetTableAttribute therefore fails when neither file
// exists, and MergeDefaultColumns returns FALSE and leaves the loaded layout untouched.
BOOL CGridCtrlTableAttributeOpBase::BuildDefaultAttribute(const QString &, CGridTableAttribute &)
{
    return FALSE;
}

// Both directories end in a slash so the file helpers can append the id directly. For example,
// "XML_Params" becomes ".../UserDir/TableConfigXml/XML_Params.XML".
QString CGridCtrlTableAttributeOpBase::GetUserTableDir()
{
    return GetParentDirectory(GetModulePath(QString())) + QStringLiteral("/UserDir/TableConfigXml/");
}

QString CGridCtrlTableAttributeOpBase::GetSystemTableDir()
{
    return GetParentDirectory(GetModulePath(QString()))
           + QStringLiteral("/CommonRes/TableConfigXml/");
}

QString CGridCtrlTableAttributeOpBase::GetUserTableFile(const QString &tableId)
{
    return GetUserTableDir() + tableId + QStringLiteral(".XML");
}

QString CGridCtrlTableAttributeOpBase::GetSystemTableFile(const QString &tableId)
{
    return GetSystemTableDir() + tableId + QStringLiteral(".XML");
}

void CGridCtrlTableAttributeOpBase::KeepUnreadableFile(const QString &path)
{
    // QFile::rename does not replace an existing target, so an older ".bad" copy is removed first.
    // If the rename still fails, the unreadable file stays where it is and is read again on the
    // next call.
    const QString kept = path + QStringLiteral(".bad");
    QFile::remove(kept);
    if (QFile::rename(path, kept))
        KLOG("grid\\GridCtrlTableAttributeOp")
            << "table file could not be read, kept as " << kept.toStdString();
    else
        KLOG("grid\\GridCtrlTableAttributeOp")
            << "table file could not be read nor moved aside: " << path.toStdString();
}

namespace {

// A column flagged this way takes its width from captions and cells rather than from its stored
// width.
void MarkDefaultWidths(CGridTableAttribute &attr)
{
    for (auto &[id, col] : attr.m_mapColumns)
        col.defaultWidth.on = true;
}

}

BOOL CGridCtrlTableAttributeOpBase::GetTableAttribute(const QString &tableId,
                                                      CGridTableAttribute &attr)
{
    const QString userFile = GetUserTableFile(tableId);
    const QString systemFile = GetSystemTableFile(tableId);
    // The snapshot lets a failed read, which may have half-filled attr, be undone before the next
    // source is tried.
    const CGridTableAttribute asPassed = attr;

    if (QFile::exists(userFile)) {
        if (ReadTableAttributeFile(userFile, attr)) {
            MergeDefaultColumns(attr, tableId);
            NormalizeColumnIndexes(attr);
            // The result is the save's result, so a readable file that cannot be rewritten returns
            // FALSE even though attr is fully loaded.
            return SaveUserTableAttribute(tableId, attr);
        }
        // A half-read layout must not replace the user's file: the file is moved aside and
        // the table is built as if it had never been there.
        KeepUnreadableFile(userFile);
        attr = asPassed;
    }

    // The shipped layouts' widths are defaults: the user's file keeps them only as they were.
    if (QFile::exists(systemFile)) {
        if (ReadTableAttributeFile(systemFile, attr)) {
            // The shipped layout is not merged with the built-ins. It is saved as read and only
            // afterwards flagged as default widths, so the flags are set after the file is
            // written.
            const BOOL saved = SaveUserTableAttribute(tableId, attr);
            MarkDefaultWidths(attr);
            return saved;
        }
        KeepUnreadableFile(systemFile);
        attr = asPassed;
    }

    if (!BuildDefaultAttribute(tableId, attr))
        return FALSE;
    // With no file at all, the built layout becomes both the shipped and the user file. Only the
    // user save decides the result.
    SaveSystemTableAttribute(tableId, attr);
    return SaveUserTableAttribute(tableId, attr);
}

BOOL CGridCtrlTableAttributeOpBase::GetTableAttributeByName(const QString &tableId,
                                                            CGridTableAttribute &attr,
                                                            BOOL bDefaultOnly)
{
    // The default-only path reads and writes no file.
    if (bDefaultOnly)
        return BuildDefaultAttribute(tableId, attr);
    return GetTableAttribute(tableId, attr);
}

BOOL CGridCtrlTableAttributeOpBase::SaveUserTableAttribute(const QString &tableId,
                                                           const CGridTableAttribute &attr)
{
    // The directory result is not checked; a missing directory shows up as a failed write.
    CreateDirectoryTree(GetUserTableDir());
    return WriteTableAttributeFile(GetUserTableFile(tableId), attr) ? TRUE : FALSE;
}

BOOL CGridCtrlTableAttributeOpBase::SaveSystemTableAttribute(const QString &tableId,
                                                             const CGridTableAttribute &attr)
{
    CreateDirectoryTree(GetSystemTableDir());
    return WriteTableAttributeFile(GetSystemTableFile(tableId), attr) ? TRUE : FALSE;
}

// Overwrites any shipped file with the layout built in code, discarding what it held.
BOOL CGridCtrlTableAttributeOpBase::InitSystemTableAttribute(const QString &tableId)
{
    CreateDirectoryTree(GetSystemTableDir());
    CGridTableAttribute attr;
    if (!BuildDefaultAttribute(tableId, attr))
        return FALSE;
    return WriteTableAttributeFile(GetSystemTableFile(tableId), attr) ? TRUE : FALSE;
}

BOOL CGridCtrlTableAttributeOpBase::InitUserTableAttribute(const QString &tableId,
                                                           CGridTableAttribute &attr)
{
    CreateDirectoryTree(GetUserTableDir());
    // The shipped file is rebuilt first, so the user's layout restarts from the built-in one.
    // FALSE is returned, with attr untouched, only when that file is still missing afterwards.
    InitSystemTableAttribute(tableId);
    const QString systemFile = GetSystemTableFile(tableId);
    if (!QFile::exists(systemFile))
        return FALSE;
    ReadTableAttributeFile(systemFile, attr);
    MergeDefaultColumns(attr, tableId);
    const BOOL saved = SaveUserTableAttribute(tableId, attr);
    MarkDefaultWidths(attr);
    return saved;
}

// The result keeps the built-in columns in their built-in order, numbered 1, 2, 3 with no gaps.
// Loaded columns the built-ins lack are dropped, and a loaded column is found only if its id is in
// the loaded order. For example, built-ins A, B, C and a loaded layout of C (width 90) and A
// (width equal to the built-in) give 1:A with the default-width flag on, 2:B newly added, and 3:C
// with the flag off.
BOOL CGridCtrlTableAttributeOpBase::MergeDefaultColumns(CGridTableAttribute &attr,
                                                        const QString &tableId)
{
    CGridTableAttribute defaults;
    if (!BuildDefaultAttribute(tableId, defaults))
        return FALSE;
    const CGridTableAttribute loaded = attr;
    attr.m_mapColumns.clear();
    attr.m_mapColumnOrder.clear();

    for (const auto &[number, id] : defaults.m_mapColumnOrder) {
        auto defIt = defaults.m_mapColumns.find(id);
        if (defIt == defaults.m_mapColumns.end())
            continue;
        const CGridColumnAttribute &def = defIt->second;
        const CGridColumnAttribute *found = nullptr;
        // The loaded order is scanned for each built-in column, matching on strColID rather than
        // on the order's key.
        for (const auto &[n, loadedId] : loaded.m_mapColumnOrder) {
            auto it = loaded.m_mapColumns.find(loadedId);
            if (it != loaded.m_mapColumns.end() && it->second.strColID == def.strColID) {
                found = &it->second;
                break;
            }
        }
        // n counts the columns placed so far. The order key is n + 1, while an added column's own
        // index is n, one lower.
        const int n = static_cast<int>(attr.m_mapColumnOrder.size());
        attr.m_mapColumnOrder[n + 1] = def.strColID;
        if (found) {
            CGridColumnAttribute col = *found;
            // The description and owning table always come from the built-ins, replacing whatever
            // the user's file held.
            col.strColDestribution = def.strColDestribution;
            col.strTableID = def.strTableID;
            // A width the file holds as built in is the built-in one: written back by the program
            // as it showed the table, or set by the user to just that. It still follows the
            // language's captions and cells.
            col.defaultWidth.on = col.iColWidth == def.iColWidth;
            attr.m_mapColumns[def.strColID] = col;
        } else {
            // A column new to the user's file gets fixed settings (width 75, among others) and
            // keeps only the built-in id, caption, description and table.
            CGridColumnAttribute added(
                def.strColID, static_cast<std::int16_t>(n), def.strColShowName, true, false, 75,
                true, 0, 0, 11, false, 0, QString(), def.strColDestribution, def.strTableID,
                false);
            added.defaultWidth.on = true;  // a column the user's file did not have
            attr.m_mapColumns[def.strColID] = added;
        }
    }
    return TRUE;
}

// ---- The store with the built-in tables ------------------------------------------------------

CGridCtrlTableAttributeOp::CGridCtrlTableAttributeOp()
{
    // Each builder is wrapped into a callable keyed by table id. The callables capture this, which
    // is safe because the store owns the map that holds them.
    auto reg = [this](const char *id, void (CGridCtrlTableAttributeOp::*fn)(CGridTableAttribute &)) {
        m_mapDefaultBuilders[QString::fromUtf8(id)] = [this, fn](CGridTableAttribute &a) {
            (this->*fn)(a);
        };
    };
    reg("TableStyle", &CGridCtrlTableAttributeOp::BuildTableStyleColumns);
    reg("XML_Params", &CGridCtrlTableAttributeOp::BuildParamsColumns);
    reg("XML_Params2", &CGridCtrlTableAttributeOp::BuildParams2Columns);
    reg("XML_Status_data_ctl", &CGridCtrlTableAttributeOp::BuildStatusDataCtlColumns);
    reg("XML_FAULT_MANAGEMENT", &CGridCtrlTableAttributeOp::BuildFaultManagementColumns);
    reg("XML_FAULT_MANAGEMENT_NOTE", &CGridCtrlTableAttributeOp::BuildFaultManagementNoteColumns);
    reg("XML_NEW_DLG_SECOND", &CGridCtrlTableAttributeOp::BuildNewDlgSecondColumns);
    reg("XML_Params_Monitor", &CGridCtrlTableAttributeOp::BuildParamsMonitorColumns);
    reg("XML_DI_SHOW_SET", &CGridCtrlTableAttributeOp::BuildDiShowSetColumns);
    reg("XML_DO_SHOW_SET", &CGridCtrlTableAttributeOp::BuildDoShowSetColumns);
}

CGridCtrlTableAttributeOp *CGridCtrlTableAttributeOp::GetInstance()
{
    if (!s_instance)
        s_instance = std::make_shared<CGridCtrlTableAttributeOp>();
    return s_instance.get();
}

BOOL CGridCtrlTableAttributeOp::BuildDefaultAttribute(const QString &tableId,
                                                      CGridTableAttribute &attr)
{
    // Builders that take no id are looked up before those that receive the id. An id found in
    // neither leaves attr as passed but still returns TRUE. For such an id, MergeDefaultColumns
    // therefore gets an empty column list and empties the loaded columns.
    auto it = m_mapDefaultBuilders.find(tableId);
    if (it != m_mapDefaultBuilders.end()) {
        it->second(attr);
    } else {
        auto itId = m_mapDefaultBuildersWithId.find(tableId);
        if (itId != m_mapDefaultBuildersWithId.end())
            itId->second(attr, tableId);
    }
    MarkDefaultWidths(attr);
    return TRUE;
}

namespace {

// One built-in column in UTF-8 text: id, caption, width, whether it is shown and whether it is
// editable.
struct ColumnRow {
    const char *id;
    const char *caption;
    std::int16_t width;
    bool isShow;
    bool isEdit;
};

// Every AddColumnAttribute argument other than index, id, caption, width, shown and editable is
// the same fixed value for all built-in columns.
void AddColumn(CGridTableAttribute &attr, int index, const QString &id, const QString &caption,
               std::int16_t width, bool isShow, bool isEdit)
{
    AddColumnAttribute(attr, index, id, caption, QString(), QString(), isShow, isEdit, width, true, 0,
                       0, 11, false, 0, QString());
}

template <std::size_t N>
void AddColumns(CGridTableAttribute &attr, const ColumnRow (&rows)[N])
{
    // Columns are numbered from 1 in array order.
    int index = 1;
    for (const ColumnRow &r : rows)
        AddColumn(attr, index++, QString::fromUtf8(r.id), QString::fromUtf8(r.caption), r.width,
                  r.isShow, r.isEdit);
}

// The parameter lists' columns "IDS_ParaView_1" .. "IDS_ParaView_<count>", captioned by their
// ids: code, name and value shown, the rest hidden until the user shows them; the value is
// editable only in a list that writes it.
void AddParaViewColumns(CGridTableAttribute &attr, int count, std::int16_t width, bool valueEditable)
{
    // With count 11, columns 1 to 3 are shown, and only column 3 can be editable. With count 3,
    // all three columns are shown.
    constexpr int kShown = 3, kValue = 3;
    for (int n = 1; n <= count; ++n) {
        const QString id = QStringLiteral("IDS_ParaView_%1").arg(n);
        AddColumn(attr, n, id, id, width, n <= kShown, valueEditable && n == kValue);
    }
}

// The DI and DO show tables: a line's state, its mode and its connector.
void BuildLineShowColumns(CGridTableAttribute &attr, const QString &stateColumn)
{
    // The state column's id doubles as its caption, so the DI and DO tables differ only in that
    // text.
    AddColumn(attr, 1, stateColumn, stateColumn, 127, true, false);
    AddColumn(attr, 2, QStringLiteral("模式"), QStringLiteral("模式"), 300, true, false);
    AddColumn(attr, 3, QStringLiteral("连接器"), QStringLiteral("连接器"), 127, true, false);
    attr.isShowSortBar = false;
    attr.isMultiRowSelect = false;
    attr.isEnableDragCol = false;
    attr.DataRowHeight = 30;
}

}

// Fourteen columns, one per column attribute the style editor shows. The table id column is
// hidden, and the column name and batch-edit columns cannot be edited.
void CGridCtrlTableAttributeOp::BuildTableStyleColumns(CGridTableAttribute &attr)
{
    static const ColumnRow rows[] = {
        {"strColID", "列名称", 127, true, false},
        {"strColShowName", "显示名称", 120, true, true},
        {"iColWidth", "宽度", 60, true, true},
        {"isShow", "是否显示", 65, true, true},
        {"isEdit", "是否编辑", 65, true, true},
        {"iLock", "锁定列", 90, true, true},
        {"enColSumType", "合计方式", 75, true, true},
        {"enSerchType", "检索方式", 75, true, true},
        {"iColFont", "字体大小", 65, true, true},
        {"IsFontWeight", "字体加粗", 65, true, true},
        {"isEnableFilter", "能否筛选", 65, true, true},
        {"strColDestribution", "列字段说明", 300, true, true},
        {"strTableID", "列字段所在表", 80, false, false},
        {"batchEdit", "批量编辑", 80, true, false},
    };
    AddColumns(attr, rows);
    attr.isEnableDragCol = false;
    attr.isShowSortBar = true;
}

void CGridCtrlTableAttributeOp::BuildParamsColumns(CGridTableAttribute &attr)
{
    // Eleven parameter columns, with the value column editable, and multi-row selection enabled.
    AddParaViewColumns(attr, 11, 127, true);
    attr.isEnableDragCol = true;
    attr.isShowSortBar = false;
    attr.isMultiRowSelect = true;
}

void CGridCtrlTableAttributeOp::BuildParams2Columns(CGridTableAttribute &attr)
{
    // Only the code, name and value columns, narrower at 90.
    AddParaViewColumns(attr, 3, 90, true);
    attr.isEnableDragCol = false;
    attr.isShowSortBar = false;
}

void CGridCtrlTableAttributeOp::BuildStatusDataCtlColumns(CGridTableAttribute &attr)
{
    static const ColumnRow rows[] = {
        {"XML_STATUS_DATA_CTL_ID", "ID", 55, true, false},
        {"XML_STATUS_DATA_CTL_FUNC_NUM_NAME", "功能码名称", 165, true, false},
        {"XML_STATUS_DATA_CTL_CUR_VALUE", "当前值", 55, true, false},
        {"XML_STATUS_DATA_CTL_CHAR", "单位", 50, true, false},
    };
    AddColumns(attr, rows);
    attr.isMultiRowSelect = true;
    attr.isEnableDragCol = false;
    attr.isEnableEdit = true;
}

void CGridCtrlTableAttributeOp::BuildFaultManagementColumns(CGridTableAttribute &attr)
{
    static const ColumnRow rows[] = {
        {"XML_FAULT_MANAGEMENT_ID", "编号", 100, true, false},
        {"XML_FAULT_MANAGEMENT_ERROR", "错误信息", 100, true, false},
        {"XML_FAULT_MANAGEMENT_TIME", "时间（s）", 100, true, false},
        {"XML_FAULT_MANAGEMENT_MOTORSPEED", "转速（rpm）", 100, true, false},
        {"XML_FAULT_MANAGEMENT_CURRENTU", "U相电流（A）", 100, true, false},
        {"XML_FAULT_MANAGEMENT_CURRENTV", "V相电流（A）", 100, true, false},
        {"XML_FAULT_MANAGEMENT_VOL", "母线电压（V）", 100, true, false},
    };
    // Seven read-only columns of width 100, with editing off for the whole table.
    AddColumns(attr, rows);
    attr.isEnableDragCol = false;
    attr.isEnableEdit = false;
}

void CGridCtrlTableAttributeOp::BuildFaultManagementNoteColumns(CGridTableAttribute &attr)
{
    static const ColumnRow rows[] = {
        {"XML_FAULT_MANAGEMENT_NOTE_ID", "原因和解决方法", 470, true, false},
    };
    AddColumns(attr, rows);
    attr.isEnableDragCol = false;
    attr.isEnableEdit = false;
    // A single wide column with a 300-pixel row height, so each row can hold a long text.
    attr.DataRowHeight = 300;
}

void CGridCtrlTableAttributeOp::BuildNewDlgSecondColumns(CGridTableAttribute &attr)
{
    static const ColumnRow rows[] = {
        {"XML_NEW_DLG_SECOND_DXM", "对象名", 88, true, false},
        {"XML_NEW_DLG_SECOND_ZH", "站号", 50, true, false},
        {"XML_NEW_DLG_SECOND_DXLX", "对象类型", 70, true, false},
        {"XML_NEW_DLG_SECOND_DEVICE_ID", "设备ID", 70, false, false},
        {"XML_NEW_DLG_SECOND_PRODUCT_ID", "产品ID", 70, false, false},
        {"XML_NEW_DLG_SECOND_VERSION", "软件版本", 70, false, false},
    };
    // The device, product and version columns start hidden until the user shows them.
    AddColumns(attr, rows);
    attr.isEnableDragCol = false;
    attr.isEnableEdit = false;
}

void CGridCtrlTableAttributeOp::BuildParamsMonitorColumns(CGridTableAttribute &attr)
{
    // The same eleven columns as the parameter list, none editable, plus a twelfth read-only
    // current-value column.
    AddParaViewColumns(attr, 11, 127, false);
    AddColumn(attr, 12, QStringLiteral("当前值"), QStringLiteral("当前值"), 127, true, false);
    attr.isEnableDragCol = true;
    attr.isShowSortBar = false;
    attr.isMultiRowSelect = false;
}

void CGridCtrlTableAttributeOp::BuildDiShowSetColumns(CGridTableAttribute &attr)
{
    // The state column id is "Di状态"; the mode and connector columns come from
    // BuildLineShowColumns.
    BuildLineShowColumns(attr, QStringLiteral("Di状态"));
}

void CGridCtrlTableAttributeOp::BuildDoShowSetColumns(CGridTableAttribute &attr)
{
    // Identical to the DI table except for the state column id.
    BuildLineShowColumns(attr, QStringLiteral("Do状态"));
}
