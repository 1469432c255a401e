/*
 * Shows a grid of watched drive parameters and keeps their current values refreshed. AddParam
 * builds a row per code and copies m_arrParams into m_snapshot under m_mxSnapshot; the first add
 * starts the timer. Each tick has m_reader run ReadAll over the snapshot, and the result comes
 * back as the registered read-done message. ApplyResult writes the values, greys codes that cannot
 * be read, and shows the held note while the drive streams. FollowRecord answers drive link and
 * value messages, FollowProject rebuilds rows for a new project, and TranslateControls renames
 * columns and options without losing values.
 */
#include "DlgParamMointor.h"

#include <algorithm>

#include "LangText.h"
#include "PopupMenu.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "database/ParamValueText.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "platform/CommandId.h"
#include "platform/ControlNotify.h"
#include "platform/CursorQuery.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "platform/grid/Grid.h"
#include "platform/Adjustable.h"

#include <QLabel>
#include <QMenu>

#include <atomic>

#define MONITOR_LOG KLOG("Wnds\\Params\\DlgParamMointor")

namespace {

const QString kSection = QStringLiteral("CDlgParams");
// Unset until SetRefreshMs is called; RefreshMs then falls back to kTimerMs.
platform::Adjustable<UINT> g_refreshMs;
const QString kColCode = QStringLiteral("IDS_ParaView_1");
// Shown above the grid while a round reports held.
const QString kHeldNote = QStringLiteral("示波器采样中：数值暂停刷新，采样停止后恢复。");

CGridCellData Cell(const QString &text)
{
    CGridCellData cell;
    cell.m_strValue = text;
    return cell;
}

}

UINT CDlgParamMointor::RefreshMs()
{
    return g_refreshMs.Or(kTimerMs);
}

// The interval is read only when AddParam starts the timer, so a new value applies the next time
// the timer starts.
void CDlgParamMointor::SetRefreshMs(UINT ms)
{
    g_refreshMs.Set(ms);
}

// The reader is given this window, the message id it posts back with, and ReadAll as its work,
// which receives a stop flag.
CDlgParamMointor::CDlgParamMointor(QWidget *pParent)
    : CDialogExMid(IDD, pParent),
      m_nMsgReadDone(platform::RegisterWindowMessage(QStringLiteral("KORVANE_MONITOR_READ_DONE"))),
      m_reader(this, m_nMsgReadDone, [this](const std::atomic<bool> &stop) { return ReadAll(stop); })
{
    m_strLangSection = kSection;
}

CDlgParamMointor::~CDlgParamMointor() = default;

bool CDlgParamMointor::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    CGridTableAttribute attr;
    CGridCtrlTableAttributeOp::GetInstance()->GetTableAttribute(QStringLiteral("XML_Params_Monitor"), attr);
    // Column captions are set in the attributes before InitColumns uses them. The grid starts with
    // no rows.
    NameColumns(attr);
    m_dlgGrid.m_strTableId = QStringLiteral("XML_Params_Monitor");
    m_dlgGrid.SetOwner(this);
    m_dlgGrid.Create(this);
    m_dlgGrid.InitColumns(attr, 2);
    m_dlgGrid.FillRows();
    m_pHeldNote = new QLabel(platform::TrText(kHeldNote), this);
    m_pHeldNote->setStyleSheet(QStringLiteral("color: #a05000; font-weight: bold; padding-left: 4px;"));
    m_pHeldNote->hide();
    PlaceGrid();
    m_dlgGrid.show();
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    return true;
}

// While the note is visible it takes its size-hint height plus 2 px at the top. The grid fills the
// rest, never with a negative height.
void CDlgParamMointor::PlaceGrid()
{
    const QRect all = rect();
    int top = 0;
    if (m_pHeldNote && !m_pHeldNote->isHidden()) {
        top = m_pHeldNote->sizeHint().height() + 2;
        m_pHeldNote->setGeometry(0, 0, all.width(), top);
    }
    m_dlgGrid.setGeometry(QRect(0, top, all.width(), std::max(all.height() - top, 0)));
}

// Each listed id takes its language-file text when the id is a column and the text is neither
// empty nor "Not found". IDS_ParaView_8 is not listed.
void CDlgParamMointor::NameColumns(CGridTableAttribute &attr)
{
    for (const char *id : {"IDS_ParaView_1", "IDS_ParaView_2", "IDS_ParaView_3", "IDS_ParaView_4", "IDS_ParaView_5",
                           "IDS_ParaView_6", "IDS_ParaView_7", "IDS_ParaView_9", "IDS_ParaView_10", "IDS_ParaView_11"}) {
        auto it = attr.m_mapColumns.find(QString::fromLatin1(id));
        const QString text = it != attr.m_mapColumns.end() ? ReadLangIniString(kSection, it->first) : QString();
        if (!text.isEmpty() && text != QLatin1String("Not found"))
            it->second.strColShowName = text;
    }
    // The current-value column has no key of its own: its Chinese caption, as the table's
    // description holds it, is the lookup's key.
    CGridTableAttribute source;
    CGridCtrlTableAttributeOp::GetInstance()->GetTableAttribute(QStringLiteral("XML_Params_Monitor"), source);
    auto from = source.m_mapColumns.find(kColCurrent);
    if (auto cur = attr.m_mapColumns.find(kColCurrent); cur != attr.m_mapColumns.end() && from != source.m_mapColumns.end())
        cur->second.strColShowName = platform::TrText(from->second.strColShowName);
}

bool CDlgParamMointor::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    // Before the grid exists only the base controls are translated.
    if (!m_dlgGrid.IsCreated())
        return ok;
    CGridTableAttribute attr;
    m_dlgGrid.SaveColumnLayout(attr);
    NameColumns(attr);
    // Names and option texts anew; the values the rows show stay as they are.
    CGridRowDataMap rows;
    m_dlgGrid.GetRowDataMap(rows);
    for (auto &[key, row] : rows) {
        auto code = row.find(kColCode);
        if (code == row.end())
            continue;
        // A row whose code has no entry in m_arrParams keeps its old cells.
        for (const CDBDataParameter &p : m_arrParams) {
            if (p.sNum != code->second.m_strValue)
                continue;
            CGridRowData fresh = BuildRow(p, key);
            fresh[kColCurrent] = row[kColCurrent];
            const CGridCellData &was = row[QStringLiteral("IDS_ParaView_3")];
            CGridCellData &now = fresh[QStringLiteral("IDS_ParaView_3")];
            // The selected option is carried over by position: if the old options were A, B and
            // the value was B, the value becomes the new list's second option. When there are no
            // options or the counts differ, the old cell is kept whole.
            if (was.m_spOptions && now.m_spOptions && was.m_spOptions->size() == now.m_spOptions->size()) {
                const auto at = std::find(was.m_spOptions->begin(), was.m_spOptions->end(), was.m_strValue);
                now.m_strValue = at != was.m_spOptions->end()
                                     ? (*now.m_spOptions)[std::size_t(at - was.m_spOptions->begin())]
                                     : was.m_strValue;
            } else {
                now = was;
            }
            row = std::move(fresh);
            break;
        }
    }
    // Columns are re-initialised with the new captions before the rows go back in. RefillRows then
    // greys the stale values again.
    m_dlgGrid.InitColumns(attr, 2);
    m_dlgGrid.SetRowDataMap(rows);
    RefillRows();
    if (m_pHeldNote)
        m_pHeldNote->setText(platform::TrText(kHeldNote));
    return ok;
}

void CDlgParamMointor::ResizeTo(int left, int top, int right, int bottom)
{
    if (!m_dlgGrid.IsCreated())
        return;
    // right and bottom are exclusive, so (0, 0, 100, 50) gives a 100 x 50 window.
    setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    PlaceGrid();
    show();
    m_dlgGrid.show();
}

// The value column shows the option text when the parameter has one, as a kind-2 cell that carries
// the translated option list. Its background turns kChangedColour when the loaded device select
// differs from iCurValue.
CGridRowData CDlgParamMointor::BuildRow(const CDBDataParameter &param, std::int64_t key) const
{
    CGridRowData row;
    row[kColCode] = Cell(param.sNum);
    row[QStringLiteral("IDS_ParaView_2")] = Cell(platform::TrText(param.sName));
    CGridCellData value = Cell(FormatParamNumber(param.sNum, param.iCurValue));
    const QString option = GetParamOptionText(param, param.iCurValue);
    if (!option.isEmpty()) {
        value.m_strValue = option;
        value.m_byCellKind = 2;
        auto options = std::make_shared<std::vector<QString>>();
        for (const CDBDataSelects &s : param.m_arrSelects)
            options->push_back(platform::TrText(s.sDescription));
        value.m_spOptions = options;
    }
    if (CSysParam *sys = GetSysParam()) {
        const QMap<QString, std::int32_t> &loaded = sys->GetCurrentDeviceSelects();
        auto it = loaded.find(param.sNum);
        if (it != loaded.end() && it.value() != param.iCurValue)
            value.m_spBackColors = std::make_shared<std::vector<COLORREF>>(1, kChangedColour);
    }
    row[QStringLiteral("IDS_ParaView_3")] = value;
    const QString def = GetParamOptionText(param, param.iDefaultValue);
    row[QStringLiteral("IDS_ParaView_4")] = Cell(def.isEmpty() ? QString::number(param.iDefaultValue) : def);
    row[QStringLiteral("IDS_ParaView_5")] = Cell(param.sUnit);
    row[QStringLiteral("IDS_ParaView_6")] = Cell(FormatParamNumber(param.sNum, param.iMin));
    row[QStringLiteral("IDS_ParaView_7")] = Cell(FormatParamNumber(param.sNum, param.iMax));
    // The row's key is kept in IDS_ParaView_8.
    row[QStringLiteral("IDS_ParaView_8")] = Cell(QString::number(key));
    row[QStringLiteral("IDS_ParaView_9")] = Cell(FormatParamNumber(param.sNum, 0));
    row[QStringLiteral("IDS_ParaView_10")] = Cell(QString::number(param.nModify));
    row[QStringLiteral("IDS_ParaView_11")] = Cell(QString::number(param.nEffective));
    // The drive's value, once it gave it: the project's number is no reading.
    row[kColCurrent] = Cell(QString::fromLatin1(kNotRead));
    return row;
}

bool CDlgParamMointor::AddParam(const QString &code)
{
    // Returns false for an empty code, a code unknown to the current device, or a code already
    // watched (after a message).
    if (code.isEmpty())
        return false;
    CSysParam *sys = GetSysParam();
    CDBDataParameter param;
    if (!sys || !sys->FindParamByCode(code, &param)) {
        MONITOR_LOG << "monitor: no parameter " << code.toStdString() << " in the current device";
        return false;
    }
    CGridRowDataMap rows;
    m_dlgGrid.GetRowDataMap(rows);
    for (const auto &[key, row] : rows) {
        auto cell = row.find(kColCode);
        if (cell != row.end() && cell->second.m_strValue == code) {
            platform::Ui().MessageBox(platform::TrSection(kSection, QStringLiteral("该编号已添加监控!")), QString(),
                                      MB_OK, this);
            return false;
        }
    }
    // Keys only grow, so a deleted row's key is never reused.
    const std::int64_t key = m_nNextKey++;
    rows[key] = BuildRow(param, key);
    m_arrParams.append(param);
    m_dlgGrid.SetRowDataMap(rows);
    RefillRows();
    {
        // The reader thread copies m_snapshot under the same mutex in ReadAll.
        std::lock_guard lock(m_mxSnapshot);
        m_snapshot = m_arrParams;
    }
    // The timer starts once, on the first successful add.
    if (!m_bTimerRunning) {
        m_nTimerID = int(kTimerId);
        m_nElapse = RefreshMs();
        SetTimer(kTimerId, m_nElapse);
        m_bTimerRunning = true;
    }
    return true;
}

// nRow is a grid row index; the row's code then finds the map entry, the parameter and the failure
// marks to drop.
void CDlgParamMointor::DeleteRow(int nRow)
{
    CGridRowData row;
    if (nRow < 0 || !m_dlgGrid.GetRow(nRow, row))
        return;
    auto cell = row.find(kColCode);
    if (cell == row.end())
        return;
    const QString code = cell->second.m_strValue;
    CGridRowDataMap rows;
    m_dlgGrid.GetRowDataMap(rows);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        auto c = it->second.find(kColCode);
        if (c != it->second.end() && c->second.m_strValue == code) {
            rows.erase(it);
            break;
        }
    }
    for (int i = 0; i < m_arrParams.size(); ++i) {
        if (m_arrParams[i].sNum == code) {
            m_arrParams.removeAt(i);
            break;
        }
    }
    m_failing.erase(code);
    m_stale.erase(code);
    {
        std::lock_guard lock(m_mxSnapshot);
        m_snapshot = m_arrParams;
    }
    m_dlgGrid.SetRowDataMap(rows);
    RefillRows();
    // With the last row gone the timer stops; the next AddParam starts it again.
    if (rows.empty()) {
        KillTimer(kTimerId);
        m_bTimerRunning = false;
    }
}

// Each row is rebuilt from the new project's record, keeping its current value. A code the project
// does not define stays listed with an empty value cell.
void CDlgParamMointor::FollowProject()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !m_dlgGrid.IsCreated())
        return;
    CGridRowDataMap rows;
    m_dlgGrid.GetRowDataMap(rows);
    for (auto &[key, row] : rows) {
        const auto code = row.find(kColCode);
        if (code == row.end())
            continue;
        CDBDataParameter record;
        if (!sys->FindParamByCode(code->second.m_strValue, &record)) {
            row[QStringLiteral("IDS_ParaView_3")] = Cell(QString());
            continue;
        }
        CGridRowData fresh = BuildRow(record, key);
        fresh[kColCurrent] = row[kColCurrent];
        row = std::move(fresh);
        // Read from now on as the new project defines it (another product may place it elsewhere).
        for (CDBDataParameter &p : m_arrParams) {
            if (p.sNum == record.sNum) {
                // The entry takes the new record but keeps the value last shown.
                const std::int32_t shown = p.iCurValue;
                p = record;
                p.iCurValue = shown;
            }
        }
    }
    {
        std::lock_guard lock(m_mxSnapshot);
        m_snapshot = m_arrParams;
    }
    m_dlgGrid.SetRowDataMap(rows);
    RefillRows();
}

// Runs on the reader's thread over a copy of the snapshot. It gives null without system
// parameters, or when stopped or disconnected mid-round. It gives an empty result when there is no
// link at the start.
std::shared_ptr<CDlgParamMointor::ReadResult> CDlgParamMointor::ReadAll(const std::atomic<bool> &stop)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return nullptr;
    // No link, nothing read; nothing held either.
    if (!sys->m_bConnected)
        return std::make_shared<ReadResult>();
    QList<CDBDataParameter> params;
    {
        std::lock_guard lock(m_mxSnapshot);
        params = m_snapshot;
    }
    auto result = std::make_shared<ReadResult>();
    for (const CDBDataParameter &p : params) {
        if (stop || !sys->m_bConnected)
            return nullptr;
        ReadValue v;
        v.code = p.sNum;
        v.ok = sys->ReadParam(p, &v.value, CSysParam::LinkWait::Block, kReadTries) != FALSE;
        // A round counts as held if any failed read ended with the drive-streaming link error.
        result->held = result->held || (!v.ok && CSysParam::LastLinkError() == CSysParam::kErrDriveStreaming);
        result->values.push_back(v);
    }
    return result;
}

int CDlgParamMointor::RowOfCode(const QString &code)
{
    // Gives a negative row for an unknown code, which the callers test for.
    return m_dlgGrid.FindRowByCellText(kColCode, code);
}

QString CDlgParamMointor::CellText(const QString &code, const QString &fieldId)
{
    QString text;
    const int row = RowOfCode(code);
    if (row >= 0)
        m_dlgGrid.GetRowCellText(text, row, fieldId);
    return text;
}

// FillRows makes new cells and drops their colours, so each stale code is greyed again afterwards.
void CDlgParamMointor::RefillRows()
{
    m_dlgGrid.FillRows();
    // The rebuilt rows have fresh cells: the values that could not be read are greyed again.
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    auto col = m_dlgGrid.m_mapFieldToCol.find(kColCurrent);
    if (!grid || col == m_dlgGrid.m_mapFieldToCol.end())
        return;
    for (const QString &code : m_stale) {
        if (platform::GridItem *item = grid->GetItem(platform::GridItemID{RowOfCode(code), col->second}))
            item->SetTextColor(kStaleText);
    }
    grid->RedrawAll();
}

bool CDlgParamMointor::IsStale(const QString &code)
{
    return m_stale.count(code) != 0;
}

void CDlgParamMointor::ApplyResult(const ReadResult &result)
{
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    auto col = m_dlgGrid.m_mapFieldToCol.find(kColCurrent);
    for (const ReadValue &v : result.values) {
        const int row = RowOfCode(v.code);
        if (row < 0)
            continue;  // deleted while the round ran
        platform::GridItem *item = grid && col != m_dlgGrid.m_mapFieldToCol.end()
                                       ? grid->GetItem(platform::GridItemID{row, col->second})
                                       : nullptr;
        if (v.ok) {
            // A round that read before the link changed read another link's value: what the
            // record holds for this link is shown, and nothing when it holds none.
            std::int32_t value = v.value;
            if (const CSysParam *sys = GetSysParam()) {
                const CDBDataParameter *param = nullptr;
                for (const CDBDataParameter &p : m_arrParams)
                    param = p.sNum == v.code ? &p : param;
                const std::optional<std::int32_t> now = param ? sys->RecordedParam(*param) : std::nullopt;
                // Without a recorded value the row is left as it is, stale mark included.
                if (!now)
                    continue;
                value = *now;
            }
            m_dlgGrid.SetCellValue(row, QString::number(value), kColCurrent);
            for (CDBDataParameter &p : m_arrParams) {
                if (p.sNum == v.code)
                    p.iCurValue = value;
            }
            if (m_failing.erase(v.code))
                MONITOR_LOG << "monitor: " << v.code.toStdString() << " answers again";
            if (m_stale.erase(v.code) && item)
                item->SetTextColor(platform::kGridDefaultColor);
        } else {
            if (m_failing.insert(v.code).second)
                MONITOR_LOG << "monitor: " << v.code.toStdString() << " cannot be read; the last value stays";
            if (m_stale.insert(v.code).second && item)
                item->SetTextColor(kStaleText);
        }
    }
    if (grid && !result.values.empty())
        grid->RedrawAll();
    // isHidden() equal to held means the note shows the wrong state. Only then is it toggled and
    // the grid re-placed.
    if (m_pHeldNote && m_pHeldNote->isHidden() == result.held) {
        m_pHeldNote->setVisible(result.held);
        PlaceGrid();
    }
}

void CDlgParamMointor::OnTimer(UINT_PTR id)
{
    if (id == kTimerId) {
        // The tick only asks the reader for a round; the values arrive later through the read-done
        // message.
        m_reader.Request();
        return;
    }
    CDialogExMid::OnTimer(id);
}

void CDlgParamMointor::ShowMenu(LPARAM lParam)
{
    const auto *hit = reinterpret_cast<const QLGridCellNotify *>(lParam);
    if (!hit || hit->nRow < 0)
        return;
    QMenu menu(this);
    menu.setProperty("menuResId", kContextMenuId);
    platform::SetCommandId(menu.addAction(platform::TrSection(kSection, QStringLiteral("删除该监控参数"))), ID_DELETE);
    // The row is kept for the WM_COMMAND the menu's delete item sends.
    m_nClickedRow = hit->nRow;
    const QPoint at = platform::GetCursorPos();
    ShowPopupMenu(this, &menu, at.x(), at.y());
}

LRESULT CDlgParamMointor::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A zero message id never matches, so message 0 still reaches the switch.
    if (msg == m_nMsgReadDone && msg) {
        if (auto result = Payload<ReadResult>())
            ApplyResult(*result);
        return 0;
    }
    switch (msg) {
    case UM_DRIVE_LINK_LIFE:
        FollowRecord(true);
        return 0;
    case UM_DRIVE_VALUES_CHANGED:
        FollowRecord(false);
        return 0;
    case UM_MONITOR_ADD_PARAM:
        // lParam carries a pointer to the code's text; a null pointer is ignored.
        if (const auto *code = reinterpret_cast<const QString *>(lParam))
            AddParam(*code);
        return 0;
    case UM_GRID_CELL_RCLICK:
        ShowMenu(lParam);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_DELETE && m_nClickedRow != -1)
            DeleteRow(m_nClickedRow);
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_DlgParamMointor.cpp"

// On a new link every row shows kNotRead. Otherwise only rows that already show a reading take the
// recorded value. Unchanged text is skipped, and a written value clears the stale mark.
void CDlgParamMointor::FollowRecord(bool newLink)
{
    const CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    CQLBCGGridCtrl *grid = m_dlgGrid.GetGrid();
    auto col = m_dlgGrid.m_mapFieldToCol.find(kColCurrent);
    bool changed = false;
    for (CDBDataParameter &p : m_arrParams) {
        const int row = RowOfCode(p.sNum);
        if (row < 0)
            continue;
        platform::GridItem *item = grid && col != m_dlgGrid.m_mapFieldToCol.end()
                                       ? grid->GetItem(platform::GridItemID{row, col->second})
                                       : nullptr;
        const std::optional<std::int32_t> now = sys->RecordedParam(p);
        const QString shown = CellText(p.sNum, kColCurrent);
        QString text;
        if (newLink)
            text = QString::fromLatin1(kNotRead);
        else if (now && shown != QLatin1String(kNotRead))
            text = QString::number(*now);
        else
            continue;  // a row's first value comes with its round, its other rows' with it
        if (shown == text)
            continue;
        m_dlgGrid.SetCellValue(row, text, kColCurrent);
        if (now)
            p.iCurValue = *now;
        if (m_stale.erase(p.sNum) && item)
            item->SetTextColor(platform::kGridDefaultColor);
        changed = true;
    }
    if (grid && changed)
        grid->RedrawAll();
}
