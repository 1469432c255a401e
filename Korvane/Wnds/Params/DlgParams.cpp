/*
 * The parameters page: a strip of read, write, recipe and compare buttons above a table of the
 * current device's parameters, with a detail pane (CDlgParamNote) that opens beside the table when
 * an unlocked cell is selected. ShowParamGroup fills m_listShownCode with the codes of the chosen
 * group, and RefreshTable rebuilds the rows from those codes, each row carrying its record's
 * position in the active list so RecordOfRow can find it again. Row ticks mirror the device's
 * parameter list (CheckedParams), which UpdateCheckedList keeps in step. Grid notifications arrive
 * as registered messages in WindowProc, value edits are parsed and range-checked in OnItemChanged,
 * and UM_DRIVE_VALUES_CHANGED makes FollowRecord copy newer drive values into rows that were taken
 * from the drive.
 */
#include "Wnds/Params/DlgParams.h"

#include "AppFlags.h"
#include "PopupMenu.h"
#include "TraceLog.h"
#include "Wnds/Params/DlgParamAddToUser.h"
#include "Wnds/Params/DlgParamNote.h"
#include "controls/MyProgressCtrl.h"
#include "database/ParamValueText.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "LangText.h"
#include "platform/CommandId.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"
#include "platform/CursorQuery.h"
#include "platform/LanguageConf.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"
#include "platform/grid/Grid.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#define PARAMS_LOG KLOG("Wnds\\Params\\DlgParams")

using platform::TrSection;
using platform::TrText;

namespace {

// Key of this table's saved column attributes, and the grid's table id.
constexpr const char *kTableId = "XML_Params";
const QString kColCode = QStringLiteral("IDS_ParaView_1");
const QString kColName = QStringLiteral("IDS_ParaView_2");
const QString kColValue = QStringLiteral("IDS_ParaView_3");
const QString kColDefault = QStringLiteral("IDS_ParaView_4");
const QString kColUnit = QStringLiteral("IDS_ParaView_5");
const QString kColMin = QStringLiteral("IDS_ParaView_6");
const QString kColMax = QStringLiteral("IDS_ParaView_7");
// Holds the record's index in ActiveParams(), not a visible value; RecordOfRow reads it back, and
// OnInitDialog leaves its heading untranslated.
const QString kColIndex = QStringLiteral("IDS_ParaView_8");
const QString kColCompare = QStringLiteral("IDS_ParaView_9");
const QString kColModify = QStringLiteral("IDS_ParaView_10");
const QString kColEffective = QStringLiteral("IDS_ParaView_11");

// Pixel sizes used by Layout; kNoteWidth is the fixed width of the detail pane.
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 4;
constexpr int kStripHeight = 52;
constexpr int kNoteWidth = 410;

// A cell with only its text set and every other field left at its default.
CGridCellData TextCell(const QString &text)
{
    CGridCellData cell;
    cell.m_strValue = text;
    return cell;
}

}

CDlgParams::CDlgParams() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgParams");
    m_setNoTranslateIds.insert(IDC_COMPARE);
    // The worker is owned by the page; the destructor stops it before the rest of the page goes.
    m_pWorker = std::make_unique<platform::PageWorker>(this, "parameter transfer");
    m_pDlgParamNote = new CDlgParamNote(this);
    // Grid notifications are registered messages whose ids are known only at run time, so
    // WindowProc compares against these members before its switch.
    m_nMsgHeaderCheck = platform::GridMessage("BCGM_GRID_HEADERCHECKBOX_CLICK");
    m_nMsgRowCheck = platform::GridMessage("BCGM_GRID_ROW_CHECKBOX_CLICK");
    m_nMsgSelChanged = platform::GridMessage("BCGM_GRID_SEL_CHANGED");
    m_nMsgEnter = platform::GridMessage("BCGM_GRID_ENTER_MSG");
    m_nMsgColourRefresh = platform::RegisterWindowMessage(QStringLiteral("WM_MSG_GRID_COLOR_CUSTOM_REFRESH"));
    m_nMsgProgressShow = platform::RegisterWindowMessage(QStringLiteral("KORVANE_PARAMS_PROGRESS_SHOW"));
    CreateControls();
}

CDlgParams::~CDlgParams()
{
    // The worker reports to this page and reads its members: it ends first.
    m_pWorker->Stop();
    delete m_pDlgParamNote;
}

// The loops run up to the sizes of m_frames and m_btnCommand, while labels and frameIds have three
// entries and buttons eight, so the member arrays must not be larger. Layout depends on the
// buttons' order: 0–1 read, 2–3 write, 4–6 recipe, 7 compare.
void CDlgParams::CreateControls()
{
    const struct {
        int id;
        const char *caption;
    } buttons[] = {
        {IDC_READ_ALL, "所有参数"},   {IDC_READ_CHECKED, "勾选参数"}, {IDC_WRITE_ALL, "所有参数"},
        {IDC_WRITE_CHECKED, "勾选参数"}, {IDC_RECIPE_LOAD, "导入"},      {IDC_RECIPE_SAVE, "导出"},
        {IDC_RECIPE_LOAD_WRITE, "一键导入"}, {IDC_COMPARE, "参数比对"},
    };
    const struct {
        int id;
        const char *caption;
    } labels[] = {{IDC_LABEL_READ, "从驱动器读取"}, {IDC_LABEL_WRITE, "写入到驱动器"}, {IDC_LABEL_RECIPE, "配方文件"}};
    const int frameIds[] = {2134, 2135, 2136};
    for (size_t i = 0; i < m_frames.size(); ++i) {
        m_frames[i] = new QFrame(this);
        m_frames[i]->setFrameShape(QFrame::StyledPanel);
        platform::SetCtrlId(m_frames[i], frameIds[i]);
        m_stcGroup[i] = new QLabel(QString::fromUtf8(labels[i].caption), this);
        platform::SetCtrlId(m_stcGroup[i], labels[i].id);
    }
    for (size_t i = 0; i < m_btnCommand.size(); ++i) {
        auto *button = new QPushButton(QString::fromUtf8(buttons[i].caption), this);
        platform::SetCtrlId(button, buttons[i].id);
        // The compare button stays pressed while comparison mode is on; OnInitDialog releases it
        // at start.
        if (buttons[i].id == IDC_COMPARE)
            button->setCheckable(true);
        // A click is not handled here: it is forwarded as a BN_CLICKED notification carrying the
        // button's id.
        connect(button, &QPushButton::clicked, this, [button] { platform::NotifyParent(button, BN_CLICKED); });
        m_btnCommand[i] = button;
    }
    m_pProgress = new CMyProgressCtrl(this, true);
    platform::SetCtrlId(m_pProgress, IDC_PROGRESS);
    // Hidden until the progress-show message arrives with a non-zero wParam.
    m_pProgress->hide();
}

// Linear search by control id; returns null for an id that no command button has.
QPushButton *CDlgParams::CommandButton(int id) const
{
    for (QPushButton *b : m_btnCommand) {
        if (platform::GetCtrlId(b) == id)
            return b;
    }
    return nullptr;
}

bool CDlgParams::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    CGridTableAttribute attr;
    CGridCtrlTableAttributeOp::GetInstance()->GetTableAttribute(QString::fromLatin1(kTableId), attr);
    // Column headings come from the language file; a missing entry or the literal "Not found"
    // keeps the saved name, and the index column is never looked up.
    for (auto &[id, col] : attr.m_mapColumns) {
        const QString text = id != kColIndex ? ReadLangIniString(m_strLangSection, id) : QString();
        if (!text.isEmpty() && text != QLatin1String("Not found"))
            col.strColShowName = text;
    }
    m_dlgGrid.m_strTableId = QString::fromLatin1(kTableId);
    m_dlgGrid.SetOwner(this);
    // Display-only rows (status values) are locked against edits, but the user ticks them and
    // opens their menu to watch them in the monitor pane; writes leave them out.
    m_dlgGrid.m_bRClickOnLockedCell = 1;
    m_dlgGrid.m_bCheckLockedRows = 1;
    m_dlgGrid.Create(this);
    m_dlgGrid.InitColumns(attr, 0);
    m_dlgGrid.show();
    m_pDlgParamNote->Create(this);
    // The pane starts hidden, so the first Layout gives the grid the full width.
    m_pDlgParamNote->hide();
    Layout();
    RefreshTable();
    const QRect client = rect();
    // The progress box's top-left corner is placed at the page centre, 40 px higher, so the box
    // itself extends right of the centre.
    m_pProgress->setGeometry(client.center().x(), client.center().y() - 40, 400, 70);
    m_pProgress->hide();
    if (QPushButton *compare = CommandButton(IDC_COMPARE))
        compare->setChecked(false);
    // Another page's write of a register the table shows comes here at once, shown or hidden.
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    return true;
}

void CDlgParams::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    Layout();
}

// Worked layout with the constants: the client area starts at x = 1, so x = 5. Read group: width
// 2·124+4 = 252, buttons at 9 and 133, then x = 253+12 = 265. Write group: buttons at 269 and 393,
// then x = 525. Recipe group: width 3·124+4 = 376, then x = 897+12 = 909, and the compare button
// goes at 913.
void CDlgParams::Layout()
{
    const QRect client = rect().adjusted(1, 2, -1, 0);
    // Three groups along the top: read (2 buttons), write (2), recipe (3), then the comparison.
    const int groups[3][2] = {{0, 2}, {2, 4}, {4, 7}};
    int x = client.left() + kButtonGap;
    const int labelY = client.top();
    const int buttonY = client.top() + 20;
    for (int g = 0; g < 3; ++g) {
        const int first = groups[g][0], last = groups[g][1];
        const int width = (last - first) * (kButtonWidth + kButtonGap) + kButtonGap;
        m_frames[size_t(g)]->setGeometry(x - 2, labelY, width + 2, kStripHeight - 2);
        m_stcGroup[size_t(g)]->setGeometry(x + kButtonGap, labelY + 2, width - 2 * kButtonGap, 16);
        for (int b = first; b < last; ++b) {
            m_btnCommand[size_t(b)]->setGeometry(x + kButtonGap, buttonY, kButtonWidth, kButtonHeight);
            x += kButtonWidth + kButtonGap;
        }
        x += 3 * kButtonGap;
    }
    m_btnCommand[7]->setGeometry(x + kButtonGap, buttonY, kButtonWidth, kButtonHeight);

    const int stripBottom = client.top() + kStripHeight;
    // isVisibleTo(this) reports the pane as shown even while the page itself is hidden, so the
    // layout is right before the page appears.
    const bool noteShown = m_pDlgParamNote && m_pDlgParamNote->isVisibleTo(this);
    int gridRight = client.right();
    if (noteShown) {
        // The pane is right-aligned below the strip and runs to the bottom; the grid stops 5 px
        // left of it.
        const QRect note(client.right() - kNoteWidth + 1, stripBottom + 1, kNoteWidth, client.bottom() - stripBottom);
        m_pDlgParamNote->setGeometry(note);
        gridRight = note.left() - 5;
    }
    m_dlgGrid.setGeometry(QRect(QPoint(client.left(), stripBottom + 7), QPoint(gridRight, client.bottom())));
}

// ---- look-ups ----------------------------------------------------------------------------------

QList<CDBDataParameter> *CDlgParams::ActiveParams()
{
    // The records of the current device's active axis, which are the ones the table shows; null
    // when there is no system data or no such axis.
    CSysParam *sys = GetSysParam();
    CDataAxisParameter *axis = sys ? sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID) : nullptr;
    return axis ? &axis->m_arrParameter : nullptr;
}

QList<CDBDataParameter> *CDlgParams::CheckedParams()
{
    // The device's own parameter list doubles as the list of ticked parameters; null when the
    // current device is not found.
    CSysParam *sys = GetSysParam();
    CDataDevice *device = sys ? sys->m_ProjectDatabase.m_Project.FindDevice(sys->m_ProjectDatabase.m_nCurDeviceID) : nullptr;
    return device ? &device->m_arrParameter : nullptr;
}

// First record with the code. The pointer is into the active list and is only good while that list
// is not changed.
const CDBDataParameter *CDlgParams::FindRecord(const QString &code) const
{
    const QList<CDBDataParameter> *params = ActiveParams();
    if (!params)
        return nullptr;
    for (const CDBDataParameter &p : *params) {
        if (p.sNum == code)
            return &p;
    }
    return nullptr;
}

// A record with nLimit 0 is shown to everyone; any other value only in engineer mode.
bool CDlgParams::PassesHiddenRule(const CDBDataParameter &param) const
{
    CSysParam *sys = GetSysParam();
    return param.nLimit == 0 || (sys && sys->m_bEngineer);
}

// Reads the row's hidden index cell and returns that element of the active list. Null when the
// cell is missing, is not a number, or falls outside the list, so a row built before the list
// shrank yields null rather than a wrong record.
CDBDataParameter *CDlgParams::RecordOfRow(int nRow)
{
    QString text;
    if (!m_dlgGrid.GetRowCellText(text, nRow, kColIndex))
        return nullptr;
    bool ok = false;
    const int index = text.toInt(&ok);
    QList<CDBDataParameter> *params = ActiveParams();
    if (!ok || !params || index < 0 || index >= params->size())
        return nullptr;
    return &(*params)[index];
}

int CDlgParams::FindRowByCode(const QString &code)
{
    return m_dlgGrid.FindRowByCellText(kColCode, code);
}

QString CDlgParams::CurrentRowCode()
{
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    // No selection gives row −1 and so an empty code, which the callers treat as "nothing to do".
    const int row = grid ? grid->GetCurSelItemID().m_nRow : -1;
    QString code;
    if (row < 0 || !m_dlgGrid.GetRowCellText(code, row, kColCode))
        return QString();
    return code;
}

// ---- groups and rows -----------------------------------------------------------------------------

void CDlgParams::ShowParamGroup(const NavigationTarget &target)
{
    m_group = target;
    // A target id of −1 means no group is chosen, and the branch below then shows every record
    // that passes the hidden rule.
    m_nGroupIndex = target.m_nTargetId;
    m_listShownCode.clear();
    const QList<CDBDataParameter> *params = ActiveParams();
    CSysParam *sys = GetSysParam();
    if (m_nGroupIndex != -1 && params && sys) {
        // Built-in groups follow the active list's order; m_bAll takes every record regardless of
        // group.
        if (!target.m_bCustom) {
            for (const CDBDataParameter &p : *params) {
                if ((target.m_bAll || p.sGroupNO == target.m_strGroup) && PassesHiddenRule(p))
                    m_listShownCode.append(p.sNum);
            }
        } else {
            for (const CParamUser &member : sys->m_arrParamUser) {
                if (!target.m_bAll && member.sGroupName != target.m_strGroup)
                    continue;
                // With m_bAll, a code that belongs to several custom groups is listed only once.
                if (target.m_bAll && m_listShownCode.contains(member.sNum))
                    continue;
                // A custom member whose code is not in the active list, or that fails the hidden
                // rule, is left out.
                const CDBDataParameter *p = FindRecord(member.sNum);
                if (p && PassesHiddenRule(*p))
                    m_listShownCode.append(member.sNum);
            }
        }
    } else if (params) {
        // No group chosen yet: every parameter, as "所有参数" shows them.
        for (const CDBDataParameter &p : *params) {
            if (PassesHiddenRule(p))
                m_listShownCode.append(p.sNum);
        }
    }
    // In comparison mode the group change reruns the comparison, so the table shows only the new
    // group's differing rows.
    if (m_bCompareMode)
        RerunComparison();
    else
        RefreshTable();
}

void CDlgParams::RerunComparison()
{
    // The comparison re-reads its reference and rebuilds the table itself.
    RunCompare();
}

// Returns false, adding no row, for a record that matches its reference in comparison mode. Type 0
// compares with the default, type 1 with m_mapDriveValue, any other type with m_mapRecipeValue.
// For example, with default 100 and current 100 under type 0 the row is dropped; with current 120
// it is kept and shows 100 in the compare column.
bool CDlgParams::BuildRow(const CDBDataParameter &param, int index, CGridRowDataMap &rows) const
{
    QString reference;
    if (m_bCompareMode) {
        if (m_nCompareType == 0) {
            if (param.iDefaultValue == param.iCurValue)
                return false;
            reference = ParamValueText(param, param.iDefaultValue);
        } else {
            const auto &map = m_nCompareType == 1 ? m_mapDriveValue : m_mapRecipeValue;
            auto it = map.find(param.sNum);
            // A code missing from the reference map is dropped as well as an equal one.
            if (it == map.end() || it->second == param.iCurValue)
                return false;
            reference = ParamValueText(param, it->second);
        }
    }
    CGridRowData row = BaseRow(param, index);
    // Outside comparison mode, the value cell's background marks a value that differs from the one
    // loaded for the device.
    if (!m_bCompareMode) {
        CSysParam *sys = GetSysParam();
        if (sys) {
            const QMap<QString, std::int32_t> &loaded = sys->GetCurrentDeviceSelects();
            auto it = loaded.find(param.sNum);
            if (it != loaded.end() && it.value() != param.iCurValue)
                row[kColValue].m_spBackColors = std::make_shared<std::vector<COLORREF>>(1, kChangedColour);
        }
    }
    // Outside comparison mode this column holds the formatted 0; RefreshTable hides the column
    // then anyway.
    CGridCellData compare = TextCell(m_bCompareMode ? reference : FormatParamNumber(param.sNum, 0));
    if (m_bCompareMode)
        compare.m_spBackColors = std::make_shared<std::vector<COLORREF>>(1, kCompareColour);
    row[kColCompare] = compare;
    static const char *const kModify[] = {"随时设定", "停机时设定", "仅显示", "保留参数"};
    static const char *const kEffective[] = {"立即生效", "下次上电生效"};
    // A value outside each table's range gives an empty cell instead of an out-of-bounds read.
    row[kColModify] = TextCell(param.nModify >= 0 && param.nModify < 4
                                   ? TrSection(m_strLangSection, QString::fromUtf8(kModify[param.nModify]))
                                   : QString());
    row[kColEffective] = TextCell(param.nEffective >= 0 && param.nEffective < 2
                                      ? TrSection(m_strLangSection, QString::fromUtf8(kEffective[param.nEffective]))
                                      : QString());
    // nModify 2 (the third entry of kModify) disables every cell of the row.
    if (param.nModify == 2) {
        for (auto &[id, cell] : row)
            cell.m_bEnabled = 0;
    }
    if (param.sNum == QLatin1String("P0007"))
        PARAMS_LOG << " P0007 Value " << param.iCurValue;
    // Keys are the count of rows built so far, so they run 0, 1, 2… in build order with no gaps
    // where records were skipped.
    const std::int64_t key = static_cast<std::int64_t>(rows.size());
    rows[key] = std::move(row);
    return true;
}

CGridRowData CDlgParams::BaseRow(const CDBDataParameter &param, int index)
{
    CGridRowData row;
    row[kColCode] = TextCell(param.sNum);
    row[kColName] = TextCell(TrText(param.sName));
    CGridCellData &value = row[kColValue];
    // Only dwInput 1 records show option text, and only when the current value has one; otherwise
    // the number is shown. A cell with option text gets kind 5 and the translated option
    // descriptions.
    const QString option = param.dwInput == 1 ? GetParamOptionText(param, param.iCurValue) : QString();
    value.m_strValue = option.isEmpty() ? FormatParamNumber(param.sNum, param.iCurValue) : option;
    if (!option.isEmpty()) {
        value.m_byCellKind = 5;
        auto options = std::make_shared<std::vector<QString>>();
        for (const CDBDataSelects &s : param.m_arrSelects)
            options->push_back(TrText(s.sDescription));
        value.m_spOptions = options;
    }
    // A value outside its range (a recipe brought it in, a project kept it) is shown as it is,
    // in red: the write refuses it, and the user sees which one before trying. One of the drive's
    // the record no longer knows is grey.
    if (const std::optional<COLORREF> colour = ValueTextColour(param))
        value.m_spTextColors = std::make_shared<std::vector<COLORREF>>(1, *colour);
    row[kColDefault] = TextCell(ParamValueText(param, param.iDefaultValue));
    row[kColUnit] = TextCell(param.sUnit);
    row[kColMin] = TextCell(FormatParamNumber(param.sNum, param.iMin));
    row[kColMax] = TextCell(FormatParamNumber(param.sNum, param.iMax));
    // The record's position in the active list, which RecordOfRow turns back into the record.
    row[kColIndex] = TextCell(QString::number(index));
    return row;
}

// Rebuilds every row while keeping the user's column layout; the compare column is shown only in
// comparison mode. Rows follow m_listShownCode's order, and a code missing from the active list
// gives no row.
void CDlgParams::RefreshTable()
{
    if (!m_dlgGrid.GetGrid())
        return;
    CGridTableAttribute attr;
    m_dlgGrid.SaveColumnLayout(attr);
    auto compare = attr.m_mapColumns.find(kColCompare);
    if (compare != attr.m_mapColumns.end())
        compare->second.isShow = m_bCompareMode != 0;

    CGridRowDataMap rows;
    const QList<CDBDataParameter> *params = ActiveParams();
    for (const QString &code : m_listShownCode) {
        for (int i = 0; params && i < params->size(); ++i) {
            if ((*params)[i].sNum == code) {
                BuildRow((*params)[i], i, rows);
                break;
            }
        }
    }
    // Repaints are held off while the columns and rows are replaced, then FillRows fills the grid.
    m_dlgGrid.setUpdatesEnabled(false);
    m_dlgGrid.InitColumns(attr, 2);
    m_dlgGrid.SetRowDataMap(rows);
    m_dlgGrid.setUpdatesEnabled(true);
    m_dlgGrid.FillRows();

    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    // The header tick is cleared and row ticks are restored by matching each row's code against
    // the checked list.
    grid->GetColumnsInfo().SetCheckBoxState(false);
    if (const QList<CDBDataParameter> *checked = CheckedParams()) {
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            QString code;
            if (!m_dlgGrid.GetRowCellText(code, r, kColCode))
                continue;
            for (const CDBDataParameter &c : *checked) {
                if (c.sNum == code) {
                    m_dlgGrid.SetRowCheck(TRUE, r);
                    break;
                }
            }
        }
    }
    // After a rebuild the pane is closed; selecting a row opens it again.
    if (m_pDlgParamNote->isVisibleTo(this))
        SetNoteVisible(false);
}

// Puts a value set in the pane into its row, ticks the row and records it in the checked list. The
// release from the drive happens even when the row is not shown; then the checked list is left as
// it was.
void CDlgParams::SetRowValueFromPane(const CDBDataParameter &param, const QString &text)
{
    // A value the user gave in the pane is his: the row no longer follows the drive.
    if (CSysParam *sys = GetSysParam())
        sys->TakenFromDrive().Release(param.sNum);
    const int row = FindRowByCode(param.sNum);
    if (row < 0)
        return;
    m_dlgGrid.SetCellValue(row, text, kColValue);
    // TRUE when the value equals the default.
    m_dlgGrid.SetCellColors(param.iCurValue == param.iDefaultValue ? TRUE : FALSE, row, kColValue);
    UpdateCheckedList(param, TRUE);
    m_dlgGrid.SetRowCheck(TRUE, row);
}

// Replaces only the first record with the same code, and never appends one that is missing; the
// result is always TRUE.
BOOL CDlgParams::ReplaceParamInList(QList<CDBDataParameter> &list, const CDBDataParameter &param)
{
    for (CDBDataParameter &p : list) {
        if (p.sNum == param.sNum) {
            p = param;
            break;
        }
    }
    return TRUE;
}

// Adding replaces the first entry with that code or appends one; removing drops the first match.
// The result is always TRUE, including when there is no device.
BOOL CDlgParams::UpdateCheckedList(const CDBDataParameter &param, BOOL bAdd)
{
    QList<CDBDataParameter> *checked = CheckedParams();
    if (!checked)
        return TRUE;
    for (int i = 0; i < checked->size(); ++i) {
        if ((*checked)[i].sNum == param.sNum) {
            if (bAdd)
                (*checked)[i] = param;
            else
                checked->removeAt(i);
            return TRUE;
        }
    }
    if (bAdd)
        checked->append(param);
    return TRUE;
}

// Every button but the last (compare) is disabled while comparison mode is on.
void CDlgParams::EnableCommandButtons()
{
    for (size_t i = 0; i + 1 < m_btnCommand.size(); ++i)
        m_btnCommand[i]->setEnabled(m_bCompareMode == 0);
}

// ---- messages ------------------------------------------------------------------------------------

LRESULT CDlgParams::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The "&& msg" test keeps a message id left at 0 from matching message 0.
    if (msg == m_nMsgHeaderCheck && msg) {
        ToggleCheckAll();
        return 1;
    }
    if (msg == m_nMsgRowCheck && msg) {
        OnRowCheckBoxClick(wParam, lParam);
        return 0;
    }
    if (msg == m_nMsgSelChanged && msg) {
        OnSelChanged();
        return 0;
    }
    if (msg == m_nMsgEnter && msg)
        return OnGridEnter(wParam, lParam);
    if (msg == m_nMsgColourRefresh && msg) {
        m_dlgGrid.ApplyGridColors();
        if (m_dlgGrid.GetGrid())
            m_dlgGrid.GetGrid()->AdjustLayout();
        return 0;
    }
    // A non-zero wParam shows the progress box and raises it above the grid; zero hides it.
    if (msg == m_nMsgProgressShow && msg) {
        m_pProgress->setVisible(wParam != 0);
        if (wParam)
            m_pProgress->raise();
        return 0;
    }
    switch (msg) {
    case UM_DRIVE_VALUES_CHANGED:
        FollowRecord();
        return 0;
    case UM_PAGE_ACTIVATE:
        PARAMS_LOG << "will active set grid Data";
        RefreshTable();
        return 0;
    case UM_THEME_CHANGED:
        // The base class handles the theme first, then the grid recolours itself.
        CDialogExMid::WindowProc(msg, wParam, lParam);
        m_dlgGrid.ApplyGridColors();
        return 0;
    case UM_THREAD_FINISHED:
        // Run data from the finished worker is stored before ApplyReadResults uses it.
        if (auto runData = Payload<QList<CRunData>>()) {
            if (CSysParam *sys = GetSysParam())
                sys->m_arrRunData = *runData;
        }
        ApplyReadResults();
        FocusGrid();
        return 1;
    case UM_GRID_ITEM_CHANGED:
        OnItemChanged(lParam);
        return 0;
    case UM_GRID_CELL_RCLICK:
        return OnCellRClick(lParam);
    case WM_COMMAND:
        // The low word of wParam is the command id.
        OnCommand(LOWORD(wParam));
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

void CDlgParams::OnCommand(UINT id)
{
    switch (id) {
    case IDC_READ_ALL: ReadAllParameters(); break;
    case IDC_READ_CHECKED: ReadCheckedParameters(); break;
    case IDC_WRITE_ALL: WriteAllParameters(); break;
    case IDC_WRITE_CHECKED: WriteCheckedParameters(); break;
    case ID_CHECK_TOGGLE: ToggleCheckAll(); break;
    case ID_CHECK_ALL: SetAllChecks(true); break;
    case ID_UNCHECK_ALL: SetAllChecks(false); break;
    case ID_ADD_TO_CUSTOM: AddCurrentToCustom(); break;
    case ID_REMOVE_FROM_CUSTOM: RemoveCurrentFromCustom(); break;
    case ID_ADD_TO_MONITOR: AddCurrentToMonitor(); break;
    case ID_READ_ROW:
        // The flag is TRUE only while the pane handles the read sent to it here.
        m_bSingleRowRead = TRUE;
        platform::SendMessage(platform::WindowRef(m_pDlgParamNote), WM_COMMAND, CDlgParamNote::IDC_READ, 0);
        m_bSingleRowRead = FALSE;
        break;
    case ID_WRITE_ROW:
        platform::SendMessage(platform::WindowRef(m_pDlgParamNote), WM_COMMAND, CDlgParamNote::IDC_WRITE, 0);
        break;
    // The menu's 2011 and 2012 have no action (the buttons do that work).
    default: OnRecipeCompareCommand(id); break;
    }
}

// Handles an edit of a value cell only. Text that is neither a whole number nor an option is
// refused; a value in range is stored in the record, released from the drive, ticked and shown in
// the pane. A value out of range is refused and the cell is put back. For a range of 10–100,
// typing 5 marks the edit refused, restores the stored value in the cell and tells the user why.
void CDlgParams::OnItemChanged(LPARAM lParam)
{
    const auto *info = reinterpret_cast<const platform::GridItemInfo *>(lParam);
    if (!info || info->nRow < 0 || info->nCol < 0 || m_dlgGrid.GetColumnFieldId(info->nCol) != kColValue)
        return;
    CDBDataParameter *param = RecordOfRow(info->nRow);
    QString text;
    if (!param || !m_dlgGrid.GetRowCellText(text, info->nRow, kColValue))
        return;
    const std::optional<std::int32_t> typed = ParseParamValueText(*param, text);
    if (!typed) {
        // Not a whole number nor an option: nothing of it is kept, and the user learns why.
        m_bEditRefused = true;
        m_dlgGrid.SetCellValue(info->nRow, ParamValueText(*param, param->iCurValue), kColValue);
        CDlgParamNote::TellRefusedValue(this, *param, text);
        return;
    }
    const std::int32_t value = *typed;
    m_bEditRefused = !IsParamValueInRange(*param, value);
    if (!m_bEditRefused) {
        PARAMS_LOG << "更新Param 缓存中的数据 " << value;
        param->iCurValue = value;
        // His from now on: the row no longer follows the drive.
        if (CSysParam *sys = GetSysParam())
            sys->TakenFromDrive().Release(param->sNum);
        UpdateCheckedList(*param, TRUE);
        m_dlgGrid.SetRowCheck(TRUE, info->nRow);
        bool changed = false;
        if (!m_bCompareMode) {
            const QMap<QString, std::int32_t> &loaded = GetSysParam()->GetCurrentDeviceSelects();
            auto it = loaded.find(param->sNum);
            changed = it != loaded.end() && it.value() != value;
        }
        // FALSE marks a value that differs from the device's loaded value; comparison mode never
        // marks it.
        m_dlgGrid.SetCellColors(changed ? FALSE : TRUE, info->nRow, kColValue);
        ShowNoteFor(param);
    } else {
        m_dlgGrid.SetCellValue(info->nRow, ParamValueText(*param, param->iCurValue), kColValue);
        CDlgParamNote::TellRefusedValue(this, *param, text);
    }
}

// A locked cell gets no write entries, comparison mode drops the checked read and write entries,
// and removal is offered only when a single custom group is shown. For a locked cell outside
// comparison mode that gives: read row, check all, read checked, add to custom, add to monitor.
std::vector<int> CDlgParams::ContextMenuCommands(bool bLocked, bool bCompareMode, bool bSingleCustomGroup)
{
    std::vector<int> ids;
    if (!bLocked)
        ids.push_back(ID_WRITE_ROW);
    ids.push_back(ID_READ_ROW);
    ids.push_back(ID_CHECK_ALL);
    if (!bCompareMode) {
        if (!bLocked)
            ids.push_back(ID_WRITE_CHECKED_MENU);
        ids.push_back(ID_READ_CHECKED_MENU);
    }
    ids.push_back(ID_ADD_TO_CUSTOM);
    if (bSingleCustomGroup)
        ids.push_back(ID_REMOVE_FROM_CUSTOM);
    ids.push_back(ID_ADD_TO_MONITOR);
    return ids;
}

LRESULT CDlgParams::OnCellRClick(LPARAM lParam)
{
    const auto *hit = reinterpret_cast<const QLGridCellNotify *>(lParam);
    if (!hit || hit->nRow < 0 || !hit->pItem)
        return 0;
    const bool locked = m_dlgGrid.IsLockedCell(hit->nRow, hit->nColumn);
    // True only for one chosen custom group, not "all" and not the no-group view.
    const bool singleCustom = m_group.m_bCustom && !m_group.m_bAll && m_nGroupIndex != -1;
    QMenu menu(this);
    menu.setProperty("menuResId", kContextMenuId);
    for (int id : ContextMenuCommands(locked, m_bCompareMode != 0, singleCustom)) {
        const char *text = "";
        switch (id) {
        case ID_WRITE_ROW: text = "写入参数"; break;
        case ID_READ_ROW: text = "读取参数"; break;
        case ID_CHECK_ALL: text = "本页全选"; break;
        case ID_WRITE_CHECKED_MENU: text = "写勾选参数到驱动器"; break;
        case ID_READ_CHECKED_MENU: text = "读取驱动器勾选参数"; break;
        case ID_ADD_TO_CUSTOM: text = "添加到自定义"; break;
        case ID_REMOVE_FROM_CUSTOM: text = "从自定义中删除"; break;
        // The remaining id from ContextMenuCommands is ID_ADD_TO_MONITOR.
        default: text = "添加到监控"; break;
        }
        platform::SetCommandId(menu.addAction(TrSection(m_strLangSection, QString::fromUtf8(text))), id);
    }
    // The menu opens at the mouse cursor, not at the cell.
    const QPoint at = platform::GetCursorPos();
    ShowPopupMenu(this, &menu, at.x(), at.y());
    return 1;
}

// The parent is told first, with this page as wParam; then the checked list and the row tick
// follow the row's new state.
void CDlgParams::OnRowCheckBoxClick(WPARAM, LPARAM lParam)
{
    PARAMS_LOG << "OnGrid_RowCheckBoxClick S";
    QWidget *owner = parentWidget();
    if (owner)
        platform::SendMessage(platform::WindowRef(static_cast<QObject *>(owner)), m_nMsgRowCheck,
                              reinterpret_cast<WPARAM>(this), lParam);
    auto *row = reinterpret_cast<platform::GridRow *>(lParam);
    if (row) {
        const int r = row->GetRowId();
        if (CDBDataParameter *param = RecordOfRow(r)) {
            const bool checked = row->GetCheck();
            UpdateCheckedList(*param, checked ? TRUE : FALSE);
            m_dlgGrid.SetRowCheck(checked ? TRUE : FALSE, r);
        }
    }
    PARAMS_LOG << "OnGrid_RowCheckBoxClick e";
}

// Only rows whose tick differs are changed and synced with the checked list. The header tick is
// set only when checking a non-empty table.
void CDlgParams::SetAllChecks(bool bCheck)
{
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    if (!grid || !grid->HasCheckBoxes())
        return;
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        platform::GridRow *row = grid->GetRow(r);
        if (!row || row->GetCheck() == bCheck)
            continue;
        if (CDBDataParameter *param = RecordOfRow(r))
            UpdateCheckedList(*param, bCheck ? TRUE : FALSE);
        row->SetCheck(bCheck);
    }
    grid->GetColumnsInfo().SetCheckBoxState(bCheck && grid->GetRowCount() > 0);
    grid->RedrawAll();
}

// Every row ticked means untick all; any unticked row means tick all. The scan stops at the first
// unticked row.
void CDlgParams::ToggleCheckAll()
{
    PARAMS_LOG << "OnBnClickedBtnRightUndo S";
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    if (grid && grid->HasCheckBoxes() && grid->GetRowCount() > 0) {
        bool all = true;
        for (int r = 0; r < grid->GetRowCount() && all; ++r)
            all = grid->GetRow(r)->GetCheck();
        SetAllChecks(!all);
    }
    PARAMS_LOG << "OnBnClickedBtnRightUndo e";
}

void CDlgParams::OnSelChanged()
{
    // A new selection forgets any earlier refused edit.
    m_bEditRefused = false;
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    const platform::GridItemID cur = grid ? grid->GetCurSelItemID() : platform::GridItemID{};
    // No selection or a locked cell gives no record, and the pane is closed.
    CDBDataParameter *param = cur.m_nRow >= 0 && cur.m_nColumn >= 0 && !m_dlgGrid.IsLockedCell(cur.m_nRow, cur.m_nColumn)
                                  ? RecordOfRow(cur.m_nRow)
                                  : nullptr;
    if (param) {
        ShowNoteFor(param);
    } else if (m_pDlgParamNote->isVisibleTo(this)) {
        SetNoteVisible(false);
    }
}

void CDlgParams::ShowNoteFor(CDBDataParameter *param)
{
    // The parameter is set before the pane is shown, so it never appears with the previous record.
    m_pDlgParamNote->SetParameter(param);
    if (!m_pDlgParamNote->isVisibleTo(this))
        SetNoteVisible(true);
}

void CDlgParams::SetNoteVisible(bool visible)
{
    // Layout runs after every change so the grid takes or gives up the pane's width.
    m_pDlgParamNote->setVisible(visible);
    Layout();
}

// Adds the selected code to the group named in the dialog, once per group. The row joins the table
// now on view if it is not there and passes the hidden rule, whichever group is shown.
void CDlgParams::AddCurrentToCustom()
{
    CSysParam *sys = GetSysParam();
    const QString code = CurrentRowCode();
    if (!sys || code.isEmpty())
        return;
    CDlgParamAddToUser dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    bool listed = false;
    for (const CParamUser &pair : sys->m_arrParamUser)
        listed = listed || (pair.sGroupName == dlg.m_strGroupName && pair.sNum == code);
    if (!listed)
        sys->m_arrParamUser.push_back(CParamUser{dlg.m_strGroupName, code});
    const CDBDataParameter *param = FindRecord(code);
    if (!m_listShownCode.contains(code) && param && PassesHiddenRule(*param)) {
        m_listShownCode.append(code);
        RefreshTable();
    }
}

void CDlgParams::RemoveCurrentFromCustom()
{
    CSysParam *sys = GetSysParam();
    const QString code = CurrentRowCode();
    if (!sys || code.isEmpty())
        return;
    // Only a Yes answer goes on.
    if (platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("是否将该参数从自定义组中删除？")),
                                  TrText(QStringLiteral("提示")), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    // Removes only the pair of the shown custom group and this code.
    for (int i = 0; i < sys->m_arrParamUser.size(); ++i) {
        if (sys->m_arrParamUser[i].sGroupName == m_group.m_strGroup && sys->m_arrParamUser[i].sNum == code) {
            sys->m_arrParamUser.removeAt(i);
            break;
        }
    }
    m_listShownCode.removeOne(code);
    RefreshTable();
}

// The address of a local string is passed, so it is valid only while this call runs.
void CDlgParams::AddCurrentToMonitor()
{
    QString code = CurrentRowCode();
    if (code.isEmpty())
        return;
    if (QWidget *main = platform::MainWindow())
        platform::SendMessage(platform::WindowRef(static_cast<QObject *>(main)), UM_MONITOR_ADD_PARAM, 0,
                              reinterpret_cast<LPARAM>(&code));
}

void CDlgParams::FocusGrid()
{
    if (m_dlgGrid.GetGrid())
        m_dlgGrid.GetGrid()->setFocus();
}

#include "moc_DlgParams.cpp"

// Copies newer recorded drive values into the active records and returns the codes that changed.
// The checked list holds copies of records, so each change is written into it as well.
QStringList CDlgParams::FollowRecordInTable()
{
    QStringList changed;
    CSysParam *sys = GetSysParam();
    QList<CDBDataParameter> *params = ActiveParams();
    if (!sys || !params)
        return changed;
    const CTakenFromDrive &taken = sys->TakenFromDrive();
    for (CDBDataParameter &p : *params) {
        // Only a row a page took from the drive in this link life, on this content, and that the
        // user has not given a value of his since: any other is the project's or his.
        if (!taken.Holds(p.sNum))
            continue;
        // A value the record no longer knows stays as it was, shown as unknown (ValueTextColour).
        const std::optional<std::int32_t> now = sys->RecordedParam(p);
        // A missing recorded value or an equal one leaves the record unchanged.
        if (!now || *now == p.iCurValue)
            continue;
        // Outside its range too: the row shows what the drive holds (in red, as a project's such
        // value), and a write refuses it rather than sending back the value it replaced.
        p.iCurValue = *now;
        if (QList<CDBDataParameter> *checked = CheckedParams())
            ReplaceParamInList(*checked, p);
        changed << p.sNum;
    }
    return changed;
}

// The unknown colour takes precedence: a row held from the drive whose register has no recorded
// value is grey even when out of range. Otherwise an out-of-range value is red, and a null result
// means the default colour.
std::optional<COLORREF> CDlgParams::ValueTextColour(const CDBDataParameter &p)
{
    // A row showing the drive's value whose register the record no longer knows (a write of it
    // went unanswered): what it shows may no longer be in the drive.
    if (const CSysParam *sys = GetSysParam(); sys && sys->TakenFromDrive().Holds(p.sNum) && !sys->RecordedParam(p))
        return kUnknownText;
    if (!IsParamValueInRange(p, p.iCurValue))
        return kOutOfRangeText;
    return std::nullopt;
}

// Brings a grid's value cells in line with their records. The grid and the row-to-record function
// are parameters so that a grid other than this page's can use it. Rows without a record and the
// cell being edited are skipped.
void CDlgParams::ShowTableValues(CDlgBCGGrid &grid, const QString &valueField,
                                 const std::function<const CDBDataParameter *(int row)> &recordOfRow)
{
    CQLBCGGridCtrl *ctrl = grid.GetGrid();
    const auto col = grid.m_mapFieldToCol.find(valueField);
    // A cell the user is editing keeps what he types.
    const platform::GridItem *editing = ctrl && ctrl->IsEditing() ? ctrl->GetEditingItem() : nullptr;
    for (int row = 0; ctrl && row < ctrl->GetRowCount(); ++row) {
        const CDBDataParameter *p = recordOfRow(row);
        QString shown;
        if (!p || !grid.GetRowCellText(shown, row, valueField))
            continue;
        if (editing && col != grid.m_mapFieldToCol.end() && ctrl->GetItem(platform::GridItemID{row, col->second}) == editing)
            continue;
        const QString text = ParamValueText(*p, p->iCurValue);
        const std::optional<COLORREF> colour = ValueTextColour(*p);
        CGridCellData cell;
        // A cell with no text colour matches only a record needing none; one with a colour must
        // match it exactly. For example, a grey cell whose record is now in range and known fails
        // this, so the colour is cleared.
        const bool sameColour = col != grid.m_mapFieldToCol.end() && grid.GetCellData(row, col->second, cell) &&
                                (cell.m_spTextColors && !cell.m_spTextColors->empty()
                                     ? colour == cell.m_spTextColors->front()
                                     : !colour);
        if (shown == text && sameColour)
            continue;
        // The text is rewritten only when it differs; the colour is set in every case that gets
        // here, which also clears it when the result is null.
        if (shown != text)
            grid.SetCellValue(row, text, valueField);
        grid.SetCellTextColor(row, valueField, colour);
    }
}

void CDlgParams::FollowRecord()
{
    FollowRecordInTable();
    // A change the other page that shares the table (the oscilloscope's parameter tab) followed
    // first shows here too.
    ShowTableValues(m_dlgGrid, kColValue, [this](int row) { return RecordOfRow(row); });
}
