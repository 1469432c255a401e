/*
 * Drives the scope view's measurement cursors and shows their readings in three read-only grids:
 * one for time, and two for the channels, two channels each. The radio handlers set the view's
 * m_nCursorMode (0 off, 1 time, 2 value), reset the cursor positions and refill the table. A
 * UM_SCOPE_CURSOR_REFRESH message redraws the cursors and rewrites only the cells. TimeCursorRows
 * and ValueCursorRows turn the view's state into text rows. PrepareTable rebuilds the grid
 * structure through ShowTable only when needed, and WriteChannelColumns copies the channel rows of
 * m_rows into the channel grids.
 */
#include "Wnds/scope/NewScopeCursorDlg.h"

#include "AppFlags.h"
#include "LangText.h"
#include "Wnds/scope/ScopeSettings.h"
#include "Wnds/scope/VScope.h"
#include "controls/ColourPicker.h"
#include "grid/BCGPGridCtrlEx.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// In the current language at each refresh.
QStringList TimeHeader()
{
    // Seven entries: an empty corner, A, B, B-A and three statistic titles, one per cell of each
    // row TimeCursorRows builds. ShowTable takes its row labels from this header in both modes.
    return {QString(), "A", "B", "B-A", platform::TrText(QStringLiteral("有效值")), platform::TrText(QStringLiteral("最小值")),
            platform::TrText(QStringLiteral("最大值"))};
}
// Four entries, one per cell of each ValueCursorRows row; it is fixed and not translated.
const QStringList kValueHeader{QString(), "A", "B", "B-A"};

QString Num(double v)
{
    // Fixed notation with three decimals, so 1.23456 becomes "1.235".
    return QString::asprintf("%.3f", v);
}

QString SourceName(const std::function<QString(int)> &sourceName, int channel)
{
    // An empty std::function gives an empty name instead of throwing std::bad_function_call.
    return sourceName ? sourceName(channel) : QString();
}

template <class W>
W *Make(QWidget *parent, int id, const QString &text, const QRect &dlu)
{
    // Only widget types with a (text, parent) constructor fit. Qt parenting hands ownership to the
    // dialog, and the rectangle is in dialog units mapped to pixels.
    auto *w = new W(text, parent);
    platform::SetCtrlId(w, id);
    w->setGeometry(CDialogExMid::MapDialogRect(dlu));
    return w;
}

}

// m_pView may be null; every handler that touches the view checks it first.
CNewScopeCursorDlg::CNewScopeCursorDlg(CVScope *view, QWidget *owner)
    : CDialogExMid(IDD, owner), m_pView(view), m_pOwner(owner)
{
    m_strLangSection = QStringLiteral("CNewScopeCursorDlg");
    // 173 x 238 dialog units, converted to pixels.
    resize(MapDialogRect(QRect(0, 0, 173, 238)).size());
    // The resource's rows put the colour swatches on the radio buttons' line and the texts
    // wider than their boxes: the swatches get a line of their own inside the cursor group and
    // everything below moves down by that line, so no control covers another.
    m_chkShowCursor = Make<QCheckBox>(this, IDC_SHOW_CURSOR, QStringLiteral("显示游标"), QRect(4, 16, 60, 10));
    // lower() puts the group box below its siblings, so its frame does not cover the radio buttons
    // and swatches laid over it.
    Make<QGroupBox>(this, IDC_CURSOR_GROUP, QStringLiteral("坐标设置"), QRect(0, 30, 167, 38))->lower();
    m_radTime = Make<QRadioButton>(this, IDC_TIME_CURSORS, QStringLiteral("垂直"), QRect(8, 40, 30, 11));
    m_radValue = Make<QRadioButton>(this, IDC_VALUE_CURSORS, QStringLiteral("水平"), QRect(42, 40, 30, 11));
    // Both may be unchecked (the refresh then does nothing), so the pair is kept by hand.
    m_radTime->setAutoExclusive(false);
    m_radValue->setAutoExclusive(false);
    m_btnLock = Make<QCheckBox>(this, IDC_LOCK, QStringLiteral("固定AB间距"), QRect(78, 40, 70, 12));
    // Four swatches 28 units apart on the line below the radio buttons; picker i shows
    // m_clrCursor[i], the colour of channel i+1.
    const int pickerX[4] = {10, 38, 66, 94};
    for (int i = 0; i < 4; ++i) {
        m_pickers[i] = new CColourPicker(this);
        platform::SetCtrlId(m_pickers[i], kPickerIds[i]);
        m_pickers[i]->setGeometry(MapDialogRect(QRect(pickerX[i], 54, 14, 8)));
        m_pickers[i]->SetPopupEnabled(FALSE);  // swatches only, this dialog's own pickers
    }
    // Its top (70 units, in pixels) is read back by OnSize as the start of the measurement area.
    m_grpMeasure = Make<QGroupBox>(this, IDC_MEASURE_GROUP, QStringLiteral("坐标"), QRect(0, 70, 173, 161));
    m_grpMeasure->lower();
    // Only a placeholder geometry; OnSize places the label and the grids in pixels.
    m_lblTime = Make<QLabel>(this, IDC_TIME_LABEL, QStringLiteral("时间"), QRect(5, 93, 16, 8));
    auto *ok = Make<QPushButton>(this, 1, QStringLiteral("OK"), QRect(51, 77, 50, 14));
    auto *cancel = Make<QPushButton>(this, 2, QStringLiteral("Cancel"), QRect(117, 77, 50, 14));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The grids get their ids, theme and read-only mode in OnInitDialog and stay hidden until
    // then. OnSize returns early while m_gridTime is still null.
    m_gridTime = new CBCGPGridCtrlEx(this);
    m_gridChannels[0] = new CBCGPGridCtrlEx(this);
    m_gridChannels[1] = new CBCGPGridCtrlEx(this);
    for (auto *g : {m_gridTime, m_gridChannels[0], m_gridChannels[1]})
        g->hide();

    // These react to clicked, which setChecked does not emit, so the handlers can set the radios
    // and the check box without calling themselves again.
    connect(m_radTime, &QRadioButton::clicked, this, [this] { OnTimeCursors(); });
    connect(m_radValue, &QRadioButton::clicked, this, [this] { OnValueCursors(); });
    connect(m_btnLock, &QCheckBox::clicked, this, [this] { OnLock(); });
    connect(m_chkShowCursor, &QCheckBox::clicked, this, [this] { OnShowCursor(); });
}

CNewScopeCursorDlg::~CNewScopeCursorDlg() = default;

bool CNewScopeCursorDlg::OnInitDialog()
{
    // The time radio is checked, but the cursors stay off until the show box is ticked. If the
    // settings instance is null, m_clrCursor keeps the values it already had.
    CDialogExMid::OnInitDialog();
    m_radTime->setChecked(true);
    m_radValue->setChecked(false);
    if (CScopeSettings *settings = CScopeSettings::GetInstance())
        std::copy(std::begin(settings->m_clrCursorChannel), std::end(settings->m_clrCursorChannel), m_clrCursor);
    // Ids are paired with grids by index.
    const int ids[3] = {IDC_TIME_GRID, IDC_CHANNEL_GRID1, IDC_CHANNEL_GRID2};
    CBCGPGridCtrlEx *grids[3] = {m_gridTime, m_gridChannels[0], m_gridChannels[1]};
    for (int i = 0; i < 3; ++i) {
        CBCGPGridCtrlEx *g = grids[i];
        platform::SetCtrlId(g, ids[i]);
        g->SetVisualManagerColorTheme();
        g->EnableRowHeader(true);
        g->SetReadOnly(true);
        g->show();
    }
    // Every opening starts without cursors, whatever the saved setting says.
    m_chkShowCursor->setChecked(false);
    // The flag is cleared to match the unticked box but is not saved here; only OnShowCursor calls
    // the save callback.
    GetAppFlags()->m_bScopeShowCursor = FALSE;
    for (int i = 0; i < 4; ++i)
        m_pickers[i]->SetColour(m_clrCursor[i]);
    // Sets mode 0 and m_nTableKind 0 before any table exists.
    CursorsOff();
    // The grids were shown only just now, so they are laid out once at the current size.
    OnSize(width(), height());
    return true;
}

void CNewScopeCursorDlg::RedrawView()
{
    // Coalesced with the view's own request: a cursor drag paints once per move.
    if (m_pView)
        m_pView->update();
}

void CNewScopeCursorDlg::CursorsOff()
{
    // With no view nothing changes, not even m_nTableKind. The grids keep their last values,
    // because nothing clears them here.
    if (!m_pView)
        return;
    m_pView->m_nCursorMode = 0;
    m_pView->ResetCursorPositions();
    m_nTableKind = 0;
    RedrawView();
}

LRESULT CNewScopeCursorDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_SCOPE_CURSOR_REFRESH) {
        // The cursors moved: only they are drawn again over the view's picture.
        if (m_pView)
            m_pView->UpdateCursors();
        // The table is chosen by the radio state, not by the view's cursor mode, so with the
        // cursors off a checked radio still refreshes its table.
        if (m_radTime->isChecked() && !m_radValue->isChecked())
            FillTimeCursorTable();
        else if (m_radValue->isChecked() && !m_radTime->isChecked())
            FillValueCursorTable();
        // The message is consumed and not passed to the base class.
        return 0;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

void CNewScopeCursorDlg::OnTimeCursors()
{
    // The radios are set by hand because auto-exclusive is off; this happens even when there is no
    // view.
    m_nTableKind = 0;  // the table starts afresh
    m_radTime->setChecked(true);
    m_radValue->setChecked(false);
    if (!m_pView)
        return;
    // Mode 1 pairs with the time table, and the cursor positions restart from the view's reset.
    m_pView->m_nCursorMode = 1;
    m_pView->ResetCursorPositions();
    RedrawView();
    FillTimeCursorTable();
}

void CNewScopeCursorDlg::OnValueCursors()
{
    m_nTableKind = 0;  // the table starts afresh
    m_radValue->setChecked(true);
    m_radTime->setChecked(false);
    if (!m_pView)
        return;
    m_pView->m_nCursorMode = 2;
    m_pView->ResetCursorPositions();
    RedrawView();
    FillValueCursorTable();
}

void CNewScopeCursorDlg::OnLock()
{
    if (m_pView)
        m_pView->m_bCursorsLocked = m_btnLock->isChecked() ? 1 : 0;
}

void CNewScopeCursorDlg::OnShowCursor()
{
    CAppFlags *flags = GetAppFlags();
    flags->m_bScopeShowCursor = m_chkShowCursor->isChecked() ? TRUE : FALSE;
    // The setting is saved through the callback only when one is installed.
    if (flags->m_fnSaveSysSetIni)
        flags->m_fnSaveSysSetIni();
    // Turning the cursors on goes through the radio handler, so the mode and table follow the
    // checked radio. If neither radio is checked, the value handler runs and checks the value
    // radio.
    if (!m_chkShowCursor->isChecked())
        CursorsOff();
    else if (m_radTime->isChecked())
        OnTimeCursors();
    else
        OnValueCursors();
}

void CNewScopeCursorDlg::OnCancel()
{
    // Escape takes the cursors away; the tab itself stays open and usable.
    CursorsOff();
}

void CNewScopeCursorDlg::OnDestroy()
{
    CDialogExMid::OnDestroy();
    // The view is asked to repaint after the dialog's teardown.
    RedrawView();
}

void CNewScopeCursorDlg::OnSize(int cx, int cy)
{
    // Example: cy 500 gives top1 238 and h1 (500-238)/2 = 131; the second channel grid starts at
    // 369 with height 131. At cy 501 it gets the odd pixel (132). Below 238 both heights clamp to
    // 0.
    CDialogExMid::OnSize(cx, cy);
    if (!m_gridTime)
        return;
    const int l = 0, t = 0, r = cx, b = cy;
    // Below the OK and Cancel line; the measurement group frames the tables to the bottom.
    const int measureTop = m_grpMeasure->geometry().top();
    // The group stretches from its own top to the bottom edge; the clamp avoids a negative height
    // when the dialog is shorter than that top.
    m_grpMeasure->setGeometry(l, measureTop, r - l, std::max(b - measureTop, 0));
    m_lblTime->setGeometry(l, t + 150, r - l, 27);
    m_gridTime->setGeometry(l, t + 178, r - l, 60);
    const int top1 = t + 178 + 60;
    const int h1 = std::max((b - top1) / 2, 0);
    m_gridChannels[0]->setGeometry(l, top1, r - l, h1);
    m_gridChannels[1]->setGeometry(l, top1 + h1, r - l, std::max(b - top1 - h1, 0));
}

// Returns six rows of seven cells: the header, the time row, then one row per channel. Sample
// indices of -1 mean a cursor has no position. Example: period 0.001, a = 100 and b = 250 give
// 0.100, 0.250 and 0.150.
std::vector<QStringList> CNewScopeCursorDlg::TimeCursorRows(const CVScope &view,
                                                            const std::function<QString(int)> &sourceName)
{
    std::vector<QStringList> rows{TimeHeader()};
    int a = -1, b = -1;
    view.GetCursorSamples(a, b);
    const bool valid = a >= 0 && b >= 0;
    QStringList time{LoadLangString(QStringLiteral("IDS_NewScopeCursorDlg_1"))};
    if (valid)
        time << Num(view.m_dSamplePeriod * a) << Num(view.m_dSamplePeriod * b) << Num(view.m_dSamplePeriod * (b - a));
    else
        time << QString() << QString() << QString();
    // The time row has no statistics, so its last three cells are "--".
    time << "--" << "--" << "--";
    rows.push_back(time);
    for (int k = 0; k < 4; ++k) {
        const CChannel &c = view.m_ch[k];
        // lo and hi order the range so the statistics do not depend on which cursor is left. For a
        // = 250 and b = 100 the range is 100..250, while B-A is negative.
        if (valid && c.m_nCount > 0) {
            const double va = c.At(a), vb = c.At(b);
            const int lo = std::min(a, b), hi = std::max(a, b);
            rows.push_back(QStringList{c.GetName(), Num(va), Num(vb), Num(vb - va), Num(c.GetRms(lo, hi)),
                                       Num(c.GetMin(lo, hi)), Num(c.GetMax(lo, hi))});
        } else {
            // A channel without samples, or without valid cursors, still shows its source name,
            // padded to seven cells.
            QStringList row{SourceName(sourceName, k)};
            for (int i = 0; i < 6; ++i)
                row << QString();
            rows.push_back(row);
        }
    }
    return rows;
}

// Returns five rows of four cells: the header plus one per channel. Values come from the view's
// GetCursorValues, with no index check here.
std::vector<QStringList> CNewScopeCursorDlg::ValueCursorRows(const CVScope &view,
                                                             const std::function<QString(int)> &sourceName)
{
    std::vector<QStringList> rows{kValueHeader};
    for (int k = 0; k < 4; ++k) {
        const CChannel &c = view.m_ch[k];
        if (c.m_nCount > 0) {
            double a = 0, b = 0;
            view.GetCursorValues(c, a, b);
            rows.push_back(QStringList{c.GetName(), Num(a), Num(b), Num(b - a)});
        } else {
            rows.push_back(QStringList{SourceName(sourceName, k), QString(), QString(), QString()});
        }
    }
    return rows;
}

void CNewScopeCursorDlg::HeaderColours(CBCGPGridCtrlEx *grid, int col, int channel)
{
    // The colour comes from the settings directly, not from m_clrCursor. channel is 1-based.
    COLORREF c = 0;  // black for a channel outside 1..4
    if (channel >= 1 && channel <= 4)
        if (CScopeSettings *settings = CScopeSettings::GetInstance())
            c = settings->m_clrCursorChannel[channel - 1];
    // Each byte is inverted; COLORREF keeps red in the low byte. RGB(255,128,0) gives
    // RGB(0,127,255).
    const COLORREF complement = RGB(255 - (c & 0xFF), 255 - ((c >> 8) & 0xFF), 255 - ((c >> 16) & 0xFF));
    grid->GetColumnsInfo().m_mapHeaderColors[col] = {complement, c};
}

// Rebuilds the grid structure. The time grid gets three columns (A, B, B-A) and one row. Each
// channel grid gets a label column plus two channel columns and six labelled rows. m_pView is
// dereferenced, so callers must check it.
void CNewScopeCursorDlg::ShowTable()
{
    m_lblTime->show();
    m_gridTime->show();

    // The rebuild's row table: the time-cursor form with the channels' source names.
    std::vector<QStringList> rows = TimeCursorRows(*m_pView, m_fnGetChannelSourceName);
    // The channel rows are replaced by name-only rows, so the new grids show names and empty cells
    // until WriteChannelColumns fills them.
    for (int k = 0; k < 4; ++k) {
        QStringList row{SourceName(m_fnGetChannelSourceName, k)};
        for (int i = 0; i < 6; ++i)
            row << QString();
        rows[static_cast<size_t>(2 + k)] = row;
    }

    CBCGPGridCtrlEx *grids[3] = {m_gridTime, m_gridChannels[0], m_gridChannels[1]};
    for (CBCGPGridCtrlEx *g : grids) {
        // Painting is held off during the rebuild and turned back on in the last loop.
        g->setUpdatesEnabled(false);
        g->RemoveAll();
        g->DeleteAllColumns();
    }

    const QStringList &header = rows[0];
    const QStringList &time = rows[1];
    // header[0] is the empty corner and is skipped.
    for (int i = 1; i <= 3; ++i) {
        const int col = m_gridTime->InsertColumn(i - 1, header[i], 75);
        m_gridTime->SetColumnAlign(col, Qt::AlignCenter);
        m_gridTime->SetHeaderAlign(col, Qt::AlignCenter);
    }
    platform::GridRow *timeRow = m_gridTime->CreateRow(3);
    for (int i = 0; i < 3; ++i)
        timeRow->GetItem(i)->SetValue(time[i + 1], false);
    m_gridTime->AddRow(timeRow, false);

    // Grid g holds channels 2g+1 and 2g+2: grid 0 holds channels 1 and 2, grid 1 holds channels 3
    // and 4.
    for (int g = 0; g < 2; ++g) {
        CBCGPGridCtrlEx *grid = m_gridChannels[g];
        grid->InsertColumn(0, QString(), 71);
        grid->SetColumnAlign(0, Qt::AlignCenter);
        grid->SetHeaderAlign(0, Qt::AlignCenter);
        for (int j = 0; j < 2; ++j) {
            const int channel = 2 * g + j;
            const QStringList &row = rows[static_cast<size_t>(2 + channel)];
            const int col = grid->InsertColumn(1 + j, row[0], 71);
            grid->SetColumnAlign(col, Qt::AlignCenter);
            grid->SetHeaderAlign(col, Qt::AlignCenter);
            HeaderColours(grid, col, channel + 1);
        }
        // Rows 1..6 of the time header label the six rows, and they exist in value mode too.
        for (int r = 1; r < header.size(); ++r) {
            platform::GridRow *gridRow = grid->CreateRow(3);
            gridRow->GetItem(0)->SetValue(header[r], false);
            for (int j = 0; j < 2; ++j)
                gridRow->GetItem(1 + j)->SetValue(rows[static_cast<size_t>(2 + 2 * g + j)][r], false);
            grid->AddRow(gridRow, false);
        }
    }

    for (CBCGPGridCtrlEx *g : grids) {
        g->setUpdatesEnabled(true);
        g->AdjustLayout();
        g->RedrawAll();
    }
}

void CNewScopeCursorDlg::WriteChannelColumns(int rowsUsed)
{
    // Time rows number 6, so first is 2; value rows number 5, so first is 1.
    const size_t first = m_rows.size() - 4;  // the channel rows follow the header (and time) row
    for (int g = 0; g < 2; ++g) {
        CBCGPGridCtrlEx *grid = m_gridChannels[g];
        grid->setUpdatesEnabled(false);
        for (int j = 0; j < 2; ++j) {
            const int channel = 2 * g + j;
            const QStringList &row = m_rows[first + static_cast<size_t>(channel)];
            grid->SetColumnName(1 + j, row[0]);
            // rowsUsed is 6 for time rows and 3 for value rows, and the size check guards short
            // rows. Grid rows past rowsUsed keep their earlier text.
            for (int r = 0; r < rowsUsed && r + 1 < row.size(); ++r)
                if (platform::GridRow *gridRow = grid->GetRow(r))
                    gridRow->GetItem(1 + j)->SetValue(row[r + 1], false);
            // The column name and colour are rewritten each time, since a channel's title switches
            // between its source name and GetName with its sample count.
            HeaderColours(grid, 1 + j, channel + 1);
        }
        grid->setUpdatesEnabled(true);
        grid->RedrawAll();
    }
}

void CNewScopeCursorDlg::PrepareTable(int kind)
{
    // The grids are built once per kind of table; a cursor move only rewrites their cells.
    if (m_nTableKind == kind && m_gridTime->GetRowCount() > 0)
        return;
    // ShowTable also shows the time grid and label again; FillValueCursorTable hides them after
    // it.
    ShowTable();
    m_nTableKind = kind;
}

void CNewScopeCursorDlg::FillTimeCursorTable()
{
    if (!m_pView)
        return;
    PrepareTable(kTimeTable);
    // m_rows is computed after PrepareTable, which builds its own rows.
    m_rows = TimeCursorRows(*m_pView, m_fnGetChannelSourceName);
    m_gridTime->setUpdatesEnabled(false);
    if (platform::GridRow *row = m_gridTime->GetRow(0))
        for (int i = 0; i < 3; ++i)
            row->GetItem(i)->SetValue(m_rows[1][i + 1], false);
    m_gridTime->setUpdatesEnabled(true);
    m_gridTime->RedrawAll();
    WriteChannelColumns(6);
}

void CNewScopeCursorDlg::FillValueCursorTable()
{
    if (!m_pView)
        return;
    PrepareTable(kValueTable);
    // Only hidden: the channel grids keep their place below the time area.
    m_gridTime->hide();
    m_lblTime->hide();
    m_rows = ValueCursorRows(*m_pView, m_fnGetChannelSourceName);
    // Only the A, B and B-A rows are written; the three statistic rows are left as they are.
    WriteChannelColumns(3);
}

#include "moc_NewScopeCursorDlg.cpp"
