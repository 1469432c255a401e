#include "Wnds/auxFunction/SetXBQ.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "controls/ListCtrlUsabilityJog.h"
#include "platform/ControlId.h"
#include "platform/InputRules.h"
#include "platform/LanguageConf.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

#include <algorithm>
#include <iterator>

namespace {
// The list's columns: heading key and width in pixels.
const struct {
    const char *headingKey;
    int width;
} kColumns[] = {{"IDS_SetXBQ_1", 150}, {"IDS_SetXBQ_2", 80}, {"IDS_SetXBQ_3", 100}, {"IDS_SetXBQ_4", 100}};
}

const CSetXBQ::Row CSetXBQ::kRows[6] = {
    {"IDS_SetXBQ_5", 0x090C, 50, 8000, 8000, "1Hz"},
    {"IDS_SetXBQ_6", 0x090D, 0, 20, 2, "1"},
    {"IDS_SetXBQ_7", 0x090E, 0, 99, 0, "1"},
    {"IDS_SetXBQ_8", 0x090F, 50, 8000, 8000, "1Hz"},
    {"IDS_SetXBQ_9", 0x0910, 0, 20, 2, "1"},
    {"IDS_SetXBQ_10", 0x0911, 0, 99, 0, "1"},
};

namespace {

QString Text(const char *key)
{
    return LoadLangString(QString::fromLatin1(key));
}

void Tell(QWidget *owner, const char *key)
{
    platform::Ui().MessageBox(Text(key), QCoreApplication::applicationName(), MB_OK, owner);
}

}

CSetXBQ::CSetXBQ(QWidget *pParent) : CDialogExMid(IDD, pParent)
{
    // Its texts come from the language file once the drive has been read.
    m_bTranslateEnabled = false;
    setWindowTitle(QStringLiteral("设定陷波器"));
    resize(MapDialogRect(QRect(0, 0, 315, 161)).size());
    auto *group = new QGroupBox(QStringLiteral("陷波器参数"), this);
    platform::SetCtrlId(group, IDC_GROUP);
    group->setGeometry(MapDialogRect(QRect(17, 13, 279, 115)));
    m_pList = new CListCtrlUsabilityJog(this);
    platform::SetCtrlId(m_pList, IDC_LIST);
    m_pList->setGeometry(MapDialogRect(QRect(32, 25, 249, 95)));
    auto *write = new QPushButton(QStringLiteral("参数写入"), this);
    platform::SetCtrlId(write, IDC_WRITE);
    write->setGeometry(MapDialogRect(QRect(136, 134, 50, 14)));
    auto *read = new QPushButton(QStringLiteral("参数读取"), this);
    platform::SetCtrlId(read, IDC_READ);
    read->setGeometry(MapDialogRect(QRect(218, 134, 50, 14)));
    platform::MarkMotionToggle(write);
    platform::MarkOneClick(read);
    connect(write, &QPushButton::clicked, this, [this] { OnWrite(); });
    connect(read, &QPushButton::clicked, this, [this] { OnRead(); });
}

CSetXBQ::~CSetXBQ() = default;

bool CSetXBQ::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        m_pList->InsertColumn(c, Text(kColumns[c].headingKey), kColumns[c].width);
    for (const Row &row : kRows)
        m_pList->AddRow(Text(row.nameKey), row.initial, row.address, QString::fromLatin1(row.unit), 1, row.min,
                        row.max);
    // No row is the drive's until the drive gave it: "----", never a first value of the dialog's.
    m_shown.assign(std::size(kRows), QString());
    for (int r = 0; r < int(std::size(kRows)); ++r)
        ShowRowValue(r, QString::fromLatin1(kNotGiven));
    FitListToRows();
    TranslateDialog(this, IDD);
    m_nTextLanguage = CurrentLanguage();
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    Start(false, "IDS_SetXBQ_13");
    return true;
}

namespace {

// The value a row shows for what its register holds: a signed row's 16-bit register in two's
// complement.
int RowValue(int value, int regType, int min)
{
    if (regType == 1 && min < 0 && value > 0x7FFF)
        value -= 0x10000;
    return value;
}

}

bool CSetXBQ::DrivesValueNow(CSysParam &sys, const Job::Reg &reg, int *value)
{
    // A row the user left goes as the drive holds it now (another page's write of it stands),
    // read again when this link has not given it.
    const WORD address = WORD(reg.address);
    const bool wide = reg.regType != 1;
    if (const auto known = sys.DriveValues().Get(address, wide)) {
        *value = *known;
        return true;
    }
    return wide ? sys.ReadReg32(address, value, CSysParam::LinkWait::Block, kTries) != FALSE
                : sys.ReadReg(address, value, CSysParam::LinkWait::Block, kTries) != FALSE;
}

bool CSetXBQ::Entered(int row) const
{
    const CEditUsability *edit = m_pList->GetEditor(row);
    return edit && row < int(m_shown.size()) && edit->m_strValue != m_shown[std::size_t(row)];
}

void CSetXBQ::ShowRowValue(int row, const QString &text)
{
    CEditUsability *edit = m_pList->GetEditor(row);
    if (!edit)
        return;
    m_shown[std::size_t(row)] = text;
    edit->m_strValue = text;
    // What the user is typing in the row's editor stays there.
    if (!edit->isVisible())
        edit->setText(text);
    m_pList->SetItemText(row, CListCtrlUsabilityJog::kColValue, text);
}

void CSetXBQ::FollowRecord()
{
    const CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    for (int r = 0; r < m_pList->GetItemCount() && r < int(m_shown.size()); ++r) {
        const CEditUsability *edit = m_pList->GetEditor(r);
        if (!edit)
            break;
        const auto raw = sys->DriveValues().Get(WORD(edit->m_nAddress), edit->m_nRegType != 1);
        if (raw) {
            const QString text = QString::number(RowValue(*raw, edit->m_nRegType, edit->m_nMin));
            // A value the user committed is the drive's now; one he gave otherwise stays his.
            if (!Entered(r) || edit->m_strValue == text)
                ShowRowValue(r, text);
        } else if (!Entered(r)) {
            // The link changed, or a write may have changed it unseen: no value of the drive is
            // known, and none is shown as if it were.
            ShowRowValue(r, QString::fromLatin1(kNotGiven));
        }
    }
}

bool CSetXBQ::TranslateControls()
{
    TranslateDialog(this, IDD);
    for (int c = 0; c < m_pList->columnCount() && c < int(std::size(kColumns)); ++c)
        if (QTableWidgetItem *heading = m_pList->horizontalHeaderItem(c))
            heading->setText(Text(kColumns[c].headingKey));
    for (int r = 0; r < m_pList->rowCount() && r < int(std::size(kRows)); ++r) {
        m_pList->SetItemText(r, CListCtrlUsabilityJog::kColName, Text(kRows[r].nameKey));
        m_pList->SetItemText(r, CListCtrlUsabilityJog::kColRange,
                             CListCtrlUsabilityJog::RangeText(kRows[r].min, kRows[r].max));
    }
    m_nTextLanguage = CurrentLanguage();
    return true;
}

void CSetXBQ::ShowInLanguage()
{
    if (m_nTextLanguage != CurrentLanguage())
        TranslateControls();
    if (m_leftAt && !isVisible())
        move(*m_leftAt);
    show();
    raise();
    // What it read was another link's (the port was closed and opened, the link lost and back,
    // maybe another drive): it reads this one's.
    if (const CSysParam *sys = GetSysParam(); sys && m_readLife != sys->DriveValues().Life())
        Start(false, "IDS_SetXBQ_13");
}

void CSetXBQ::FitListToRows()
{
    // Six rows and four columns: the list shows them all, the unit column too, and the group,
    // the buttons and the dialog make room for it instead of a list that has to be scrolled.
    int columns = 0;
    for (int c = 0; c < m_pList->columnCount(); ++c)
        columns += m_pList->columnWidth(c);
    int rows = m_pList->horizontalHeader()->isHidden() ? 0 : m_pList->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < m_pList->rowCount(); ++r)
        rows += m_pList->rowHeight(r);
    const int frame = 2 * m_pList->frameWidth();
    const int wider = std::max(0, columns + frame - m_pList->width());
    const int taller = std::max(0, rows + frame - m_pList->height());
    if (wider == 0 && taller == 0)
        return;
    m_pList->resize(m_pList->width() + wider, m_pList->height() + taller);
    if (QWidget *group = platform::FindCtrl(this, IDC_GROUP))
        group->resize(group->width() + wider, group->height() + taller);
    for (int id : {IDC_WRITE, IDC_READ})
        if (QWidget *button = platform::FindCtrl(this, id))
            button->move(button->x() + wider, button->y() + taller);
    resize(width() + wider, height() + taller);
}

void CSetXBQ::HideKeepingPlace()
{
    if (!isVisible())
        return;
    // The window's own place (its frame's corner), taken while it is shown: that is where move()
    // puts it back.
    m_leftAt = pos();
    hide();
}

bool CSetXBQ::HideWithPage()
{
    const bool open = isVisible();
    HideKeepingPlace();
    return open;
}

void CSetXBQ::OnClose()
{
    HideKeepingPlace();
}

void CSetXBQ::OnCancel()
{
    HideKeepingPlace();
}

void CSetXBQ::OnOK()
{
}

void CSetXBQ::OnWrite()
{
    Start(true, "IDS_SetXBQ_15");
}

void CSetXBQ::OnRead()
{
    Start(false, "IDS_SetXBQ_16");
}

void CSetXBQ::Start(bool write, const char *failKey)
{
    if (m_worker.IsRunning())
        return;
    auto job = std::make_shared<Job>();
    job->write = write;
    job->failKey = failKey;
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        const CEditUsability *edit = m_pList->GetEditor(r);
        if (!edit)
            break;
        job->regs.push_back({edit->m_nAddress, edit->m_nRegType, edit->m_nMin, Entered(r)});
        if (write)
            job->values.push_back(edit->m_strValue.toInt());
    }
    if (!write)
        if (const CSysParam *sys = GetSysParam())
            m_readLife = sys->DriveValues().Life();
    // The rows' writes are the user's press of now: an emergency stop pressed after it, or his
    // leaving the page, ends them at the next row, also before the worker got to run.
    const driveruns::Press press = PressOnPage();
    m_worker.Start([job, press, ref = GetWindowRef()](const std::atomic<bool> &stop) {
        CSysParam *sys = GetSysParam();
        job->ok = sys != nullptr;
        std::optional<driveruns::PressScope> pressed;
        if (job->write)
            pressed.emplace(press);
        for (std::size_t i = 0; job->ok && i < job->regs.size(); ++i) {
            const Job::Reg &reg = job->regs[i];
            const WORD address = static_cast<WORD>(reg.address);
            if (stop) {
                job->ok = false;
            } else if (job->write && driveruns::PressDropped() != 0) {
                job->ok = false;
                job->end = CLinkEnd::NotSentFor(driveruns::PressDropped());
            } else if (job->write && !reg.entered && !DrivesValueNow(*sys, reg, &job->values[i])) {
                // The drive's value of a row the user left is not known on this link, and its
                // read failed: nothing of it is sent. A stop, the leaving or the port's close that
                // cut the read is why.
                job->ok = false;
                if (const CLinkEnd read = CLinkEnd::OfRead(false); read.EndsRun())
                    job->end = CLinkEnd(CLinkEnd::Kind::NotSent, read.cause());
            } else if (job->write) {
                job->ok = reg.regType == 1
                              ? sys->WriteReg(address, static_cast<WORD>(job->values[i]), CSysParam::LinkWait::Block, kTries)
                              : sys->WriteReg32(address, static_cast<DWORD>(job->values[i]), CSysParam::LinkWait::Block,
                                                kTries);
                job->end = CLinkEnd::OfWrite(job->ok);
            } else {
                int value = 0;
                job->ok = reg.regType == 1 ? sys->ReadReg(address, &value, CSysParam::LinkWait::Block, kTries)
                                           : sys->ReadReg32(address, &value, CSysParam::LinkWait::Block, kTries);
                // A register of a signed parameter holds its value in two's complement.
                if (job->ok && reg.regType == 1 && reg.min < 0 && value > 0x7FFF)
                    value -= 0x10000;
                if (job->ok)
                    job->values.push_back(value);
            }
            if (job->ok)
                ++job->done;
        }
        platform::PostMessage(ref, UM_THREAD_FINISHED, 0, 0, job);
    });
}

void CSetXBQ::Finish(const Job &job)
{
    if (!job.write) {
        for (std::size_t r = 0; r < job.values.size(); ++r)
            ShowRowValue(int(r), QString::number(job.values[r]));
    }
    if (job.ok)
        return;
    if (!job.write) {
        Tell(this, job.failKey);
        return;
    }
    // The write stopped at a row: the user is told which rows the drive has taken (and so which
    // values it now holds), not just that something failed.
    QStringList taken;
    for (int r = 0; r < job.done && r < m_pList->GetItemCount(); ++r)
        taken << m_pList->GetItemText(r, CListCtrlUsabilityJog::kColName);
    const auto name = [this](int r) {
        return r < m_pList->GetItemCount() ? m_pList->GetItemText(r, CListCtrlUsabilityJog::kColName) : QString();
    };
    const CLinkEnd &end = job.end;
    const bool unanswered = end.kind() == CLinkEnd::Kind::Unanswered;
    // The row it stopped at, as the link's end names it: refused, or not confirmed.
    const QString row = job.done < int(job.regs.size())
                            ? end.RowText(QStringLiteral("P%1").arg(job.regs[std::size_t(job.done)].address, 4, 16, QLatin1Char('0')).toUpper(),
                                          name(job.done))
                            : QString();
    QString text;
    if (end.EndsRun()) {
        // The row whose answer the port's close cut off may be in the drive: it is named apart,
        // and the count of rows not written starts after it.
        const int next = job.done + (unanswered ? 1 : 0);
        text = linkend::RunCutText(end, job.done, unanswered ? 1 : 0, int(job.regs.size()) - next, name(next));
        if (!row.isEmpty())
            text += QLatin1Char('\n') + row;
        if (!taken.isEmpty())
            text += QLatin1Char('\n') + TrText(QStringLiteral("驱动器已接受以下各行：\n%1")).arg(taken.join(u'\n'));
    } else {
        // Unanswered on an open port, the drive may hold it: no failure is told of it.
        text = unanswered ? end.WriteText() : Text(job.failKey);
        if (!row.isEmpty())
            text += QLatin1Char('\n') + row;
        text += QLatin1Char('\n') + (taken.isEmpty() ? TrText(QStringLiteral("驱动器没有接受任何一行。"))
                                                      : TrText(QStringLiteral("驱动器已接受以下各行：\n%1")).arg(taken.join(u'\n')));
    }
    platform::Ui().MessageBox(text, QCoreApplication::applicationName(), MB_OK, this);
}

LRESULT CSetXBQ::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_DRIVE_VALUES_CHANGED) {
        FollowRecord();
        return 0;
    }
    if (msg == UM_THREAD_FINISHED) {
        if (auto job = Payload<Job>())
            Finish(*job);
        return 0;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

#include "moc_SetXBQ.cpp"
