#include "DlgFaultManagement.h"
#include "DriveRuns.h"
#include "Registers.h"

#include "LangText.h"
#include "PathHelpers.h"
#include "SYSPARAM/SysParam.h"
#include "grid/DlgBCGGrid.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"
#include "platform/SaveFile.h"
#include "platform/Adjustable.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace {

const QString kNoteColumn = QStringLiteral("XML_FAULT_MANAGEMENT_NOTE_ID");
platform::Adjustable<int> g_resetPauseMs;

}

int CDlgFaultManagement::ResetPauseMs()
{
    return g_resetPauseMs.Or(kResetPauseMs);
}

void CDlgFaultManagement::SetResetPauseMs(int ms)
{
    g_resetPauseMs.Set(ms);
}

const QStringList &CDlgFaultManagement::ColumnIds()
{
    static const QStringList ids = {
        QStringLiteral("XML_FAULT_MANAGEMENT_ID"),         QStringLiteral("XML_FAULT_MANAGEMENT_ERROR"),
        QStringLiteral("XML_FAULT_MANAGEMENT_TIME"),       QStringLiteral("XML_FAULT_MANAGEMENT_MOTORSPEED"),
        QStringLiteral("XML_FAULT_MANAGEMENT_CURRENTU"),   QStringLiteral("XML_FAULT_MANAGEMENT_CURRENTV"),
        QStringLiteral("XML_FAULT_MANAGEMENT_VOL"),
    };
    return ids;
}

CDlgFaultManagement::CDlgFaultManagement() : CDialogExMid(IDD)
{
    m_strLangSection = QStringLiteral("CDlgFaultManagement");
    m_pReset = new QPushButton(QStringLiteral("复位"), this);
    platform::SetCtrlId(m_pReset, IDC_RESET);
    m_pReset->setToolTip(TrSection(m_strLangSection, QStringLiteral("故障复位")));
    m_pHistory = new QCheckBox(QStringLiteral("故障历史"), this);
    platform::SetCtrlId(m_pHistory, IDC_HISTORY);
    m_pDictionary = new QPushButton(QStringLiteral("数据字典"), this);
    platform::SetCtrlId(m_pDictionary, IDC_DICTIONARY);
    m_pDictionary->setToolTip(TrSection(m_strLangSection, QStringLiteral("管理数据字典")));
    connect(m_pReset, &QPushButton::clicked, this, [this] { ResetFault(); });
    connect(m_pHistory, &QCheckBox::clicked, this, [this] { StartFaultHistoryRead(); });
}

CDlgFaultManagement::~CDlgFaultManagement()
{
    // A page deleted without being destroyed first still keeps its list.
    if (IsCreated() && !m_bListSaved)
        SaveFaultList();
}

bool CDlgFaultManagement::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    CreateGrids();
    WarnIfNotConnected();
    LoadFaultList();
    // Every change of link (the drive lost included) takes the faults shown with it.
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    OnSize(width(), height());
    return true;
}

void CDlgFaultManagement::CreateGrids()
{
    // The fault table always has its built-in layout: no stored file is read and no header menu
    // offers to change it.
    m_pFaultGrid = CDlgBCGGrid::CreateForTable(this, QStringLiteral("XML_FAULT_MANAGEMENT"), TRUE, FALSE);
    m_pNoteGrid = CDlgBCGGrid::CreateForTable(this, QStringLiteral("XML_FAULT_MANAGEMENT_NOTE"));
}

void CDlgFaultManagement::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_pFaultGrid || !m_pNoteGrid)
        return;
    // The buttons along the top; the fault table left, the cause picture right.
    const int top = 40;
    // Each as wide as its text needs in the language, at least its usual width.
    int x = 10;
    for (auto [w, width] : {std::pair<QWidget *, int>{m_pReset, 90}, {m_pHistory, 120}, {m_pDictionary, 90}}) {
        const int wide = std::max(width, w->sizeHint().width());
        w->setGeometry(x, 8, wide, 26);
        x += wide + 10;
    }
    const int tableWidth = std::max(200, cx - 480);
    m_pFaultGrid->setGeometry(0, top, tableWidth, std::max(50, cy - top));
    m_pNoteGrid->setGeometry(tableWidth + 5, top, std::max(50, cx - tableWidth - 5), std::max(50, cy - top));
}

bool CDlgFaultManagement::WarnIfNotConnected()
{
    CSysParam *sys = GetSysParam();
    if (sys && sys->m_bConnected)
        return true;
    platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_DlgSoftWarning_1")), QString(), MB_OK, this);
    return false;
}

QString CDlgFaultManagement::FaultText(int code)
{
    return QString::asprintf("Er%02X.%01X", (code >> 4) & 0xFF, code & 0xF);
}

CGridRowData CDlgFaultManagement::BuildRow(const FaultRecord &r, int index)
{
    const QStringList &ids = ColumnIds();
    CGridRowData row;
    AddGridCellValue(ids[0], row, "%d", index);
    // A slot the drive has never filled reads as code 0, which is no fault: it is shown empty,
    // not as a fault "Er00.0" at time 0.
    if (r.v[0] == 0) {
        for (int i = 1; i < int(ids.size()); ++i)
            AddGridCellValue(ids[i], row, "%s", "");
        return row;
    }
    AddGridCellValue(ids[1], row, "%s", FaultText(r.v[0]).toUtf8().constData());
    AddGridCellValue(ids[2], row, "%.1f", r.v[1] * 0.1);
    AddGridCellValue(ids[3], row, "%d", r.v[2]);
    AddGridCellValue(ids[4], row, "%d", r.v[3] / 100);
    AddGridCellValue(ids[5], row, "%d", r.v[4] / 100);
    AddGridCellValue(ids[6], row, "%d", r.v[5] / 10);
    return row;
}

QString CDlgFaultManagement::PicturePath(const QString &faultText)
{
    static const QRegularExpression kFault(QStringLiteral("^Er[0-9A-F]{2}\\.[0-9A-F]$"));
    if (!kFault.match(faultText).hasMatch())
        return QString();
    return LanguageFilePath(GetParentDirectory(GetProgramDir()) + QStringLiteral("/CommonRes/FaultManagementInfoRes/") +
                            faultText + QStringLiteral(".png"));
}

QString CDlgFaultManagement::ListFilePath()
{
    return GetModulePath(QString::fromLatin1(kListFileName));
}

void CDlgFaultManagement::SplitString(const QString &text, QChar separator, QStringList &out)
{
    out = text.split(separator, Qt::KeepEmptyParts);
}

void CDlgFaultManagement::ReplaceRows(CDlgBCGGrid *grid, const CGridRowDataMap &rows)
{
    if (!grid)
        return;
    grid->SetRowDataMap(rows);
    grid->FillRows();
}

// ---- history ------------------------------------------------------------------------------

void CDlgFaultManagement::EnterLife(std::uint64_t life)
{
    if (life <= m_nLife)
        return;
    m_nLife = life;
    // The faults shown may be the drive's of before: they go at once, shown or hidden. The link's
    // return reads them again.
    m_rows.clear();
    ReplaceRows(m_pFaultGrid, m_rows);
}

void CDlgFaultManagement::StartFaultHistoryRead()
{
    // Offline the table stays as it is: there is nothing to wait for.
    if (!WarnIfNotConnected() || m_historyWorker.IsRunning())
        return;
    ShowProgress(TrSection(m_strLangSection, QStringLiteral("读取数据中...")), GetWindowRef(), this);
    ReplaceRows(m_pFaultGrid, {});
    // The record selects are the user's click: a stop, his leaving the page or his closing the port
    // after it drops those not gone out yet.
    m_historyWorker.Start([ref = GetWindowRef(), press = PressOnPage(), returns = m_nLinkLife,
                           life = CurrentLinkLife()](const std::atomic<bool> &stop) {
        const driveruns::PressScope pressed(press);
        std::shared_ptr<HistoryResult> result = ReadFaultHistory(stop);
        result->nLinkLife = returns;
        result->nLife = life;
        platform::PostMessage(ref, UM_READ_DONE, 0, 0, result);
    });
}

std::shared_ptr<CDlgFaultManagement::HistoryResult> CDlgFaultManagement::ReadFaultHistory(const std::atomic<bool> &stop)
{
    auto result = std::make_shared<HistoryResult>();
    CSysParam *sys = GetSysParam();
    if (!sys) {
        result->bFailed = true;
        return result;
    }
    const auto read16 = [&](WORD addr, std::int32_t *out, bool asSigned) {
        int v = 0;
        if (!sys->ReadReg(addr, &v, CSysParam::LinkWait::Block, kAttempts))
            return false;
        *out = asSigned ? std::int32_t(std::int16_t(v & 0xFFFF)) : std::int32_t(v & 0xFFFF);
        return true;
    };
    // Requests of the read have gone out: a cut now cuts it short, it does not leave it unsent.
    bool someSent = false;
    for (int i = 0; i < kRecordCount; ++i) {
        // Each value takes the link for its own transaction; a value that cannot be read ends
        // the run, so that no record is shown with a value that was never read.
        FaultRecord r;
        int time = 0;
        // The page's close (its worker stopped) before the select: nothing of it went.
        const bool tried = !stop;
        const bool selected = tried && sys->WriteReg(reg::kFaultSelect, WORD(i), CSysParam::LinkWait::Block, kAttempts);
        CLinkEnd end = tried ? CLinkEnd::OfWrite(selected) : CLinkEnd::NotSentFor(driveruns::kErrPageLeft);
        // The select is a request of the read: told as the read's.
        if (!selected)
            end = end.CutShort(someSent);
        someSent = someSent || end.MayBeInDrive();
        bool ok = selected;
        if (ok) {
            ok = read16(reg::kFaultCode, &r.v[0], false) &&
                 sys->ReadReg32(reg::kFaultTime, &time, CSysParam::LinkWait::Block, kAttempts) &&
                 read16(reg::kFaultSpeed, &r.v[2], true) && read16(reg::kFaultCurrentU, &r.v[3], true) &&
                 read16(reg::kFaultCurrentV, &r.v[4], true) && read16(reg::kFaultBusVoltage, &r.v[5], false);
            if (!ok)
                end = CLinkEnd::OfRead(false, true);
        }
        if (!ok) {
            result->bFailed = true;
            result->end = end;
            break;
        }
        r.v[0] &= 0xFFF;
        r.v[1] = time;
        result->records.push_back(r);
    }
    return result;
}

QString CDlgFaultManagement::FailureText(const HistoryResult &result)
{
    // A roll holding the line has said so in its own notice.
    if (result.end.Ok() || result.end.cause() == CLinkEnd::Cause::Streaming)
        return {};
    QString text = result.end.ReadText();
    // What the drive gave before it stopped answering (or refused) is shown.
    if (result.end.cause() == CLinkEnd::Cause::Drive)
        text += QStringLiteral("\r\n") + TrText(QStringLiteral("已读取%1条记录。")).arg(result.records.size());
    return text;
}

void CDlgFaultManagement::OnFaultRecords(const HistoryResult *result)
{
    if (result) {
        const int wanted = m_pHistory->isChecked() ? kRecordCount : 1;
        m_rows.clear();
        for (int i = 0; i < wanted && i < int(result->records.size()); ++i)
            m_rows[i] = BuildRow(result->records[std::size_t(i)], i);
        ReplaceRows(m_pFaultGrid, m_rows);
    }
    SetDone();
    if (result && result->bFailed) {
        // A stop, the page left or the closed port is no failure of the drive's: the box says which.
        QString text = TrSection(m_strLangSection, QStringLiteral("读取失败!"));
        if (const QString why = FailureText(*result); !why.isEmpty())
            text += QStringLiteral("\r\n") + why;
        platform::Ui().MessageBox(text, QString(), MB_OK, this);
    }
}

// ---- reset --------------------------------------------------------------------------------

void CDlgFaultManagement::ResetFault()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_bConnected) {
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_DlgSoftWarning_6")),
                                  LoadLangString(QStringLiteral("IDS_DlgSoftWarning_7")), MB_OK, this);
        return;
    }
    if (m_resetWorker.IsRunning())
        return;
    m_pReset->setEnabled(false);
    // The reset is the user's word of now: an emergency stop pressed before it goes out, or his
    // leaving the page, drops it.
    const driveruns::Press press = PressOnPage();
    // The 1, the pause the drive needs and the 0 run where waiting blocks no one.
    const void *owner = this;
    m_resetWorker.Start([ref = GetWindowRef(), press, owner](const std::atomic<bool> &stop) {
        auto result = std::make_shared<ResetResult>();
        CSysParam *s = GetSysParam();
        if (s) {
            {
                const driveruns::PressScope pressed(press);
                // The page's close (its worker stopped) before the 1: nothing of it went.
                const bool tried = !stop;
                const bool ok = tried && s->WriteReg(reg::kFaultReset, 1, CSysParam::LinkWait::Block);
                result->one = tried ? CLinkEnd::OfWrite(ok) : CLinkEnd::NotSentFor(driveruns::kErrPageLeft);
            }
            // The register goes back to rest after every 1 that went on the line, whatever the
            // drive answered to it (it may have carried it out and answered late). A page that
            // closes cuts the pause short: the 0 still goes, whatever was pressed meanwhile.
            if (result->one.kind() != CLinkEnd::Kind::NotSent) {
                // A port closed meanwhile ends the pause: the 0 is owed from then on.
                platform::PauseWork(std::chrono::milliseconds(ResetPauseMs()),
                                    [s] { return !s->m_SeriesPort.m_bOpen; });
                const driveruns::OffScope rest;
                result->bZeroTried = true;
                result->zero = s->m_SeriesPort.m_bOpen
                                   ? CLinkEnd::OfWrite(s->WriteReg(reg::kFaultReset, 0, CSysParam::LinkWait::Block))
                                   : CLinkEnd::NotSentFor(CSysParam::kErrPortClosed);
                // The port closed between the two (or under the 0): the drive is owed its 0 before
                // anything else when the port opens again.
                if (!result->zero.Ok() && result->zero.EndsRun())
                    driveruns::Owe(owner, {reg::kFaultReset, 0});
            }
        }
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, result);
    });
}

QString CDlgFaultManagement::ResetText(const ResetResult &result)
{
    // "Sent" is said only of what the drive acknowledged.
    const CLinkEnd &one = result.one;
    const CLinkEnd &zero = result.zero;
    // The port closed (or its device went) before the 0 could go: it goes first at the reopening.
    const bool zeroOwed = result.bZeroTried && zero.kind() == CLinkEnd::Kind::NotSent && zero.EndsRun();
    switch (one.kind()) {
    case CLinkEnd::Kind::Done:
        if (zero.Ok() || !result.bZeroTried)
            return LoadLangString(QStringLiteral("IDS_DlgSoftWarning_8"));
        if (zeroOwed)
            return TrText(QStringLiteral("故障复位的1已发送；%1，复位的0未发送，将在串口再次打开时首先发送。")).arg(zero.CauseText());
        return TrText(QStringLiteral("故障复位的1已发送；复位的0：%1")).arg(zero.WriteText());
    case CLinkEnd::Kind::Refused:
        return LoadLangNumber("IDS_DlgSoftWarning_9", one.code());
    case CLinkEnd::Kind::Unanswered:
        // The 1 went on the line, unconfirmed: the drive may hold it, and the user must know the 0
        // goes first at the reopening.
        if (zeroOwed)
            return TrText(QStringLiteral("故障复位的1驱动器未确认；%1，复位的0未发送，将在串口再次打开时首先发送。")).arg(zero.CauseText());
        return one.WriteText();
    case CLinkEnd::Kind::NotSent: break;
    }
    return one.WriteText();
}

void CDlgFaultManagement::OnResetDone(const ResetResult &result)
{
    m_pReset->setEnabled(true);
    platform::Ui().MessageBox(ResetText(result), QString(), MB_OK, this);
}

// ---- notes --------------------------------------------------------------------------------

bool CDlgFaultManagement::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    // The cause picture shown is the one of the language: chosen again for the same fault.
    if (m_nNoteRow >= 0)
        ShowFaultNote(m_nNoteRow);
    return ok;
}

void CDlgFaultManagement::ShowFaultNote(int row)
{
    m_nNoteRow = row;
    QString text;
    if (!m_pFaultGrid->GetRowCellText(text, row, ColumnIds()[1]))
        return;
    const QString path = PicturePath(text);
    CGridRowDataMap rows;
    if (!path.isEmpty()) {
        CGridRowData note;
        AddGridCellValueEx(kNoteColumn, note, 0, 13, "%s", path.toUtf8().constData());
        rows[0] = note;
    }
    ReplaceRows(m_pNoteGrid, rows);
}

void CDlgFaultManagement::OpenNotePicture(int row)
{
    if (row != 0)
        return;
    CGridRowDataMap notes;
    m_pNoteGrid->GetRowDataMap(notes);
    if (notes.empty())
        return;
    const auto cell = notes.begin()->second.find(kNoteColumn);
    if (cell != notes.begin()->second.end() && !cell->second.m_strValue.isEmpty())
        platform::Ui().ShellOpen(cell->second.m_strValue);
}

// ---- the list file ------------------------------------------------------------------------

void CDlgFaultManagement::LoadFaultList()
{
    QFile file(ListFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList lines = AnsiToCString(file.readAll().toStdString()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (lines.isEmpty())
        return;
    QStringList keys;
    if (lines[0].size() > 2) {
        QStringList parts;
        SplitString(lines[0], QLatin1Char(','), parts);
        for (const QString &p : parts)
            if (!p.isEmpty())
                keys << p;
    }
    CGridRowDataMap rows;
    std::int64_t next = 0;
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].size() <= 2)
            continue;
        QStringList fields;
        SplitString(lines[i], QLatin1Char(','), fields);
        CGridRowData row;
        for (int j = 0; j < fields.size() && j < keys.size(); ++j)
            AddGridCellValue(keys[j], row, "%s", fields[j].toUtf8().constData());
        rows[next++] = row;
    }
    ReplaceRows(m_pFaultGrid, rows);
}

void CDlgFaultManagement::SaveFaultList()
{
    if (!m_pFaultGrid)
        return;
    CGridRowDataMap rows;
    m_pFaultGrid->GetRowDataMap(rows);
    const QStringList &ids = ColumnIds();
    QString text = ids.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const auto &[key, row] : rows) {
        QString line;
        for (const QString &id : ids) {
            const auto cell = row.find(id);
            if (cell != row.end())
                line += cell->second.m_strValue + QLatin1Char(',');
        }
        while (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        text += line + QStringLiteral("\r\n");
    }
    platform::SaveFile file(ListFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    const std::string bytes = CStringToAnsi(text);
    file.write(bytes.data(), qint64(bytes.size()));
    if (file.commit())
        m_bListSaved = true;
}

// ---- messages -----------------------------------------------------------------------------

void CDlgFaultManagement::OnDestroy()
{
    SaveFaultList();
    CDialogExMid::OnDestroy();
}

LRESULT CDlgFaultManagement::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_READ_DONE: {
        const auto result = Payload<HistoryResult>();
        const bool returned = result && result->nLinkLife != m_nLinkLife;
        const bool lifeChanged = result && result->nLife != CurrentLinkLife();
        if (lifeChanged && !returned && result->bFailed) {
            // Ended by the change of link (the port closed, the drive lost): the failure is the
            // user's to know, and nothing it read before is shown.
            HistoryResult failed = *result;
            failed.records.clear();
            OnFaultRecords(&failed);
            return 0;
        }
        // A read begun before the link's return, or on a link that has changed since (another
        // drive on the port), may have asked the drive of before: read again, the page shown now
        // (offline, it says so), a hidden one when shown again on a link.
        if (returned || lifeChanged) {
            SetDone();
            m_bReadOwed = false;
            CSysParam *sys = GetSysParam();
            if (isVisible())
                StartFaultHistoryRead();
            else
                m_bReadOwed = sys && sys->m_bConnected;
            return 0;
        }
        if (result)
            EnterLife(result->nLife);
        OnFaultRecords(result.get());
        return 0;
    }
    case UM_LINK_RETURNED:
        // The faults shown were read before the link went, perhaps from another drive: they go at
        // once; the page shown reads the drive's anew, a hidden one when it is shown again.
        ++m_nLinkLife;
        m_rows.clear();
        ReplaceRows(m_pFaultGrid, m_rows);
        m_bReadOwed = wParam == kLinkReturnedHidden;
        if (!m_bReadOwed && !m_historyWorker.IsRunning())
            StartFaultHistoryRead();
        return 0;
    case UM_DRIVE_LINK_LIFE:
        EnterLife(std::uint64_t(lParam));
        return 0;
    case UM_PAGE_ACTIVATE:
        if (std::exchange(m_bReadOwed, false) && !m_historyWorker.IsRunning())
            StartFaultHistoryRead();
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    case UM_STOP_TIMER:
        // Leaving the page ends a reset that has not gone out yet (one a roll's tail holds back).
        if (m_resetWorker.IsRunning())
            m_resetWorker.RequestStop();
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    case UM_THREAD_FINISHED:
        if (auto r = Payload<ResetResult>())
            OnResetDone(*r);
        return 0;
    case UM_PROGRESS_POLL:
        return PollFinished(BOOL(wParam));
    case UM_GRID_CELL_LCLICK: {
        const auto *hit = reinterpret_cast<const QLGridCellNotify *>(lParam);
        if (reinterpret_cast<CDlgBCGGrid *>(wParam) == m_pFaultGrid && hit && hit->nRow >= 0 && hit->nColumn >= 0)
            ShowFaultNote(hit->nRow);
        return 0;
    }
    case UM_GRID_CELL_DBLCLICK: {
        const auto *hit = reinterpret_cast<const QLGridCellNotify *>(lParam);
        if (reinterpret_cast<CDlgBCGGrid *>(wParam) != m_pNoteGrid || !hit)
            return 1;
        if (hit->nRow != 0)
            return 0;
        OpenNotePicture(hit->nRow);
        return 1;
    }
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_DlgFaultManagement.cpp"
