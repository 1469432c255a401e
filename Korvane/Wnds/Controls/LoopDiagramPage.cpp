#include "LoopDiagramPage.h"

#include "DriveRuns.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "Wnds/Controls/DiagramLayouts.h"
#include "database/DBDataParameter.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QComboBox>
#include <QLineEdit>
#include <QFocusEvent>
#include <QSignalBlocker>

#include <utility>

namespace {
const char *const kFailedProperty = "writeFailed";
}

CLoopDiagramPage::CLoopDiagramPage(int nIDTemplate, int nPlaceholderId, const QRect &placeholderDlu,
                                   CBCGPDiagramVisualContainerCtrlEx *container,
                                   const char *logSource, int lastEditId)
    : CDialogExMid(nIDTemplate), m_pWndDiagram(container), m_rcPlaceholder(placeholderDlu),
      m_pszLogSource(logSource), m_nLastEditId(lastEditId),
      m_writer(static_cast<platform::MessageTarget *>(this))
{
    m_pWndDiagram->setParent(this);
    platform::SetCtrlId(m_pWndDiagram, nPlaceholderId);
    m_pWndDiagram->setGeometry(MapDialogRect(m_rcPlaceholder));
}

CLoopDiagramPage::~CLoopDiagramPage()
{
    // A page destroyed without DestroyWindow: its mailbox goes before the writer's join pumps
    // events, so that no message reaches the page while it is being taken apart.
    Detach();
    m_writer.Stop();
}

void CLoopDiagramPage::StopWorkers()
{
    m_writer.Stop();
}

DiagramScene *CLoopDiagramPage::Diagram() const
{
    return m_pWndDiagram->GetVisualContainer();
}

bool CLoopDiagramPage::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    DiagramScene *diagram = Diagram();
    diagram->SetOutlineBrush(diagram_colours::kGray);
    diagram->EnableEditMode(false);
    RebuildDiagram(0, true);
    if (CSysParam *sys = GetSysParam())
        sys->DriveValues().Follow(GetWindowRef());
    FollowRecord();
    Redraw();
    OnSize(width(), height());
    return true;
}

QString CLoopDiagramPage::DriveText(int id) const
{
    CSysParam *sys = GetSysParam();
    const std::vector<WORD> registers = RegistersOf(id);
    if (!sys || registers.empty())
        return {};
    std::optional<int> shown;
    for (WORD reg : registers) {
        const std::optional<int> raw = sys->DriveValues().Get(reg);
        if (!raw)
            return {};
        CDBDataParameter record;
        const int value =
            sys->FindParamByCode(QString::asprintf("P%04X", reg), &record) ? CSysParam::ParamValue(record, *raw) : *raw;
        if (shown && *shown != value)
            return {};
        shown = value;
    }
    return QString::number(*shown);
}

void CLoopDiagramPage::FollowRecord()
{
    for (const auto &[id, item] : m_mapEditItem) {
        QLineEdit *edit = BoxEdit(id);
        // What the user is typing is his until he commits it; a box's write on its way shows its
        // value until the drive's answer.
        if (!edit || edit->isModified() || m_mapLastWrite.count(id))
            continue;
        const QString text = DriveText(id);
        if (edit->text() != text) {
            const QSignalBlocker quiet(edit);
            edit->setText(text);
        }
    }
}

bool CLoopDiagramPage::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    // Not built yet (the first re-texting comes before the first build): nothing to do.
    QComboBox *combo = SelectorCombo();
    if (!combo)
        return ok;
    const QStringList entries = SelectorEntries();
    {
        const QSignalBlocker quiet(combo);
        for (int i = 0; i < combo->count() && i < entries.size(); ++i)
            combo->setItemText(i, TrText(entries[i]));
    }
    const int mode = combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
    // The blocks' captions and the boxes' labels are drawn from texts taken as they were built:
    // built again, the same boxes of the same mode, with what they showed and how they were
    // marked; a write under way still reports to them.
    struct Shown {
        QString text;
        bool failed;
        QString tip;
        bool typed;
    };
    std::map<int, Shown> shown;
    for (const auto &[id, item] : m_mapEditItem)
        if (QLineEdit *edit = BoxEdit(id))
            shown[id] = {edit->text(), edit->property(kFailedProperty).toBool(), edit->toolTip(), edit->isModified()};
    const unsigned generation = m_nGeneration;
    RebuildDiagram(mode, false);
    m_nGeneration = generation;
    for (const auto &[id, was] : shown) {
        QLineEdit *edit = BoxEdit(id);
        if (!edit)
            continue;
        const QSignalBlocker quiet(edit);
        edit->setText(was.text);
        edit->setModified(was.typed);
        if (was.failed) {
            edit->setProperty(kFailedProperty, true);
            edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid red; }"));
            edit->setToolTip(was.tip);
        }
    }
    return ok;
}

void CLoopDiagramPage::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    // The diagram keeps its top-left corner and grows and shrinks with the page.
    const QRect place = MapDialogRect(m_rcPlaceholder);
    const QRect page = MapDialogRect(QRect(0, 0, m_rcPlaceholder.right() + m_rcPlaceholder.left() + 1,
                                           m_rcPlaceholder.bottom() + m_rcPlaceholder.top() + 1));
    const int rightGap = page.width() - place.right() - 1;
    const int bottomGap = page.height() - place.bottom() - 1;
    m_pWndDiagram->setGeometry(place.left(), place.top(), std::max(0, cx - place.left() - rightGap),
                               std::max(0, cy - place.top() - bottomGap));
}

void CLoopDiagramPage::Redraw()
{
    m_pWndDiagram->viewport()->update();
}

void CLoopDiagramPage::RebuildDiagram(int nMode, bool bCreateSelector)
{
    DiagramScene *diagram = Diagram();
    diagram->SetFillBrush(diagram_colours::kWhite);
    // The controls of the boxes about to go must not report their end as a commit.
    for (int i = 1; i < diagram->GetCount(); ++i)
        if (auto *c = dynamic_cast<CBCGPDiagramControlObject *>(diagram->GetAt(i)))
            if (QWidget *w = c->GetControl())
                w->blockSignals(true);
    diagram->RemoveAllConnectors(false);
    for (int i = diagram->GetCount() - 1; i >= 1; --i)
        if (DiagramShape *s = diagram->GetAt(i))
            diagram->Remove(s->GetItemID(), false);
    ++m_nGeneration;

    if (bCreateSelector) {
        auto *selector = new CBCGPComboboxDiagramControlObject(
            SelectorRect(), diagram_colours::kWhite, diagram_colours::kSeaGreen, diagram_colours::kShadowGrey);
        selector->m_bShowControl = true;
        selector->m_dblMarginTop = 20;
        selector->m_dblMarginBottom = 1;
        selector->m_dblMarginLeft = 5;
        selector->m_dblMarginRight = 5;
        selector->SetID(kSelectorId);
        diagram->AddItem(selector, true);
        if (auto *combo = qobject_cast<QComboBox *>(selector->GetControl())) {
            const QStringList entries = SelectorEntries();
            for (int i = 0; i < entries.size(); ++i) {
                combo->addItem(TrText(entries[i]), i);
                if (i == 0)
                    combo->setCurrentIndex(0);
            }
        }
    }

    setUpdatesEnabled(false);
    const bool built = BuildModeDiagram(nMode);
    setUpdatesEnabled(true);
    if (built)
        AfterBuild();
    // The new boxes show what the drive holds of their registers, as far as the link knows.
    for (const auto &[id, item] : m_mapEditItem)
        if (QLineEdit *edit = BoxEdit(id)) {
            const QSignalBlocker quiet(edit);
            edit->setText(DriveText(id));
        }
    for (const auto &[id, item] : m_mapEditItem)
        if (QLineEdit *edit = BoxEdit(id)) {
            connect(edit, &QLineEdit::returnPressed, this, [this, id = id] { m_nReturnBox = id; });
            edit->setProperty("kvBoxId", id);
            edit->installEventFilter(this);
        }
    Redraw();
}

std::optional<QString> CLoopDiagramPage::BoxUnit(int editId) const
{
    const std::vector<WORD> registers = RegistersOf(editId);
    if (registers.empty())
        return std::nullopt;
    CDBDataParameter record;
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->FindParamByCode(QString::asprintf("P%04X", registers.front()), &record))
        return QString();
    return record.sUnit.trimmed();
}

QComboBox *CLoopDiagramPage::SelectorCombo() const
{
    auto *selector = dynamic_cast<CBCGPDiagramControlObject *>(Diagram()->GetItem(1));
    return selector ? qobject_cast<QComboBox *>(selector->GetControl()) : nullptr;
}

QLineEdit *CLoopDiagramPage::BoxEdit(int editId) const
{
    const auto it = m_mapEditItem.find(editId);
    if (it == m_mapEditItem.end())
        return nullptr;
    auto *box = dynamic_cast<CBCGPDiagramControlObject *>(Diagram()->GetItem(it->second));
    return box ? qobject_cast<QLineEdit *>(box->GetControl()) : nullptr;
}

int CLoopDiagramPage::CurrentMode() const
{
    DiagramShape *selector = Diagram()->GetItem(1);
    if (!selector)
        return 0;
    KLOG(m_pszLogSource) << static_cast<const void *>(selector);
    QComboBox *combo = SelectorCombo();
    return combo ? combo->currentIndex() : 0;
}

bool CLoopDiagramPage::eventFilter(QObject *watched, QEvent *e)
{
    // Seen before the box itself ends its edit on it.
    if (e->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        const QVariant id = watched->property("kvBoxId");
        m_nAwayBox = id.isValid() && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                         ? id.toInt()
                         : 0;
    }
    return CDialogExMid::eventFilter(watched, e);
}

LRESULT CLoopDiagramPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_DIAGRAM_MODE_CHANGED:
        return OnDiagramModeChanged();
    case UM_DIAGRAM_EDIT_CHANGED:
        return OnDiagramEditChanged(static_cast<int>(wParam));
    case UM_DIAGRAM_EDIT_COMMITTED:
        return OnDiagramEditCommitted(static_cast<int>(wParam));
    case UM_DIAGRAM_WRITE_DONE:
        OnWriteDone();
        return 0;
    case UM_DRIVE_VALUES_CHANGED:
        FollowRecord();
        return 0;
    case UM_STOP_TIMER:
        // Leaving the page drops the values entered on it and not yet sent (the one being written
        // ends at its next try): told once, now. Their outcomes come back refused, each box showing
        // again what the drive has.
        if (m_writer.Leave() > 0) {
            TellDropped(CLinkEnd::NotSentFor(driveruns::kErrPageLeft));
            m_nLeaveTold = m_writer.LastSerial();
        }
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

LRESULT CLoopDiagramPage::OnDiagramModeChanged()
{
    DiagramShape *selector = Diagram()->GetItem(1);
    if (!selector)
        return 0;
    KLOG(m_pszLogSource) << static_cast<const void *>(selector);
    QComboBox *combo = SelectorCombo();
    if (!combo || combo->currentIndex() < 0)
        return 0;
    // Other boxes, other registers: the writes on their way belong to the boxes that go.
    m_mapLastWrite.clear();
    RebuildDiagram(combo->currentData().toInt(), false);
    Redraw();
    return 0;
}

LRESULT CLoopDiagramPage::OnDiagramEditChanged(int id)
{
    // A change is only typing: the value goes to the drive when the box is committed.
    CurrentMode();
    Q_UNUSED(id);
    return 0;
}

LRESULT CLoopDiagramPage::OnDiagramEditCommitted(int id)
{
    const int mode = CurrentMode();
    if (id < kFirstEditId || id > m_nLastEditId || mode < 0)
        return 0;
    QLineEdit *edit = BoxEdit(id);
    if (!edit || edit->isReadOnly())
        return 0;
    // Qt ends an edit whenever the box loses the focus, typed in or not: passing through a box,
    // or the range message taking the focus from the text it put back, is no value for the drive.
    // A box left unchanged since its last commit sends nothing; the user's Return sends again.
    const bool byReturn = std::exchange(m_nReturnBox, 0) == id;
    if (!byReturn && !edit->isModified())
        return 0;
    // The window put away (minimised, another window brought up) ends the edit without the user
    // leaving the box: what he is typing stays, and goes when he commits it.
    if (!byReturn && std::exchange(m_nAwayBox, 0) == id)
        return 0;
    const std::vector<WORD> registers = RegistersOf(id);
    const QString text = edit->text();
    if (registers.empty() || text.isEmpty())
        return 0;

    long value = 0;
    CSysParam *sys = GetSysParam();
    for (WORD reg : registers) {
        const QString code = QString::asprintf("P%04X", reg);
        CDBDataParameter record;
        if (!sys || !sys->FindParamByCode(code, &record)) {
            platform::Ui().MessageBox(TrText(QStringLiteral("参数表中没有 %1。")).arg(code),
                                      TrText(QStringLiteral("提示")), MB_OK, this);
            return 0;
        }
        long lo = 0, hi = 0;
        RecordRange(record, &lo, &hi);
        if (ParseBoxText(text, lo, hi, &value) != BoxText::Ok) {
            // Nothing is written: the box shows again what the drive holds (empty when the link
            // does not know), not a value the drive never had.
            {
                const QSignalBlocker quiet(edit);
                edit->setText(DriveText(id));
                edit->setModified(false);
            }
            platform::Ui().MessageBox(
                TrText(QStringLiteral("请输入 %1 到 %2 之间的整数。")).arg(lo).arg(hi),
                TrText(QStringLiteral("提示")), MB_OK, this);
            return 0;
        }
    }
    edit->setModified(false);
    m_toldDrop = {};
    m_mapLastWrite[id] = m_writer.Write(id, m_nGeneration, registers, static_cast<WORD>(value & 0xFFFF),
                                        QString::number(value), PressOnPage());
    return 0;
}

void CLoopDiagramPage::OnWriteDone()
{
    const auto outcome = Payload<BoxWriteOutcome>();
    if (!outcome || outcome->generation != m_nGeneration)
        return;
    // An emergency stop, the page's leaving or the port's close ended what of it had not gone out
    // yet (or cut the answer of what had): the user is told, once for all the boxes it ended.
    // One the leave already told of stays quiet, also once the user is back and entering values;
    // a roll's hold has said so in its own notice.
    const CLinkEnd &cut = outcome->cut;
    const bool toldAtLeave = cut.cause() == CLinkEnd::Cause::PageLeft && outcome->serial <= m_nLeaveTold;
    if (!cut.Ok() && cut.cause() != CLinkEnd::Cause::Streaming && !toldAtLeave)
        TellDropped(cut);
    // Only the box's last write decides what it shows: a later one is still on its way.
    const auto last = m_mapLastWrite.find(outcome->id);
    if (last == m_mapLastWrite.end() || last->second != outcome->serial)
        return;
    m_mapLastWrite.erase(last);
    QLineEdit *edit = BoxEdit(outcome->id);
    if (!edit)
        return;
    // A box shows what the drive holds: a refused value goes, unless the user has typed since.
    if (!edit->isModified()) {
        const QSignalBlocker quiet(edit);
        edit->setText(DriveText(outcome->id));
    }
    MarkBox(edit, *outcome);
}

void CLoopDiagramPage::TellDropped(const CLinkEnd &end)
{
    if (std::exchange(m_toldDrop, end) == end)
        return;
    platform::Ui().Notice(end.WriteText(), TrText(QStringLiteral("提示")), this, QStringLiteral("press-dropped"));
}

void CLoopDiagramPage::MarkBox(QLineEdit *edit, const BoxWriteOutcome &outcome)
{
    const bool failed = !outcome.Ok();
    edit->setProperty(kFailedProperty, failed);
    if (failed) {
        edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid red; }"));
        // The drive's refusal names its code; a write that went out unanswered (a silent drive, or
        // the port's close cutting its answer off) may be in the drive, and is told as the link
        // tells it, as is one that never went.
        const CLinkEnd &end = outcome.end;
        edit->setToolTip(end.kind() == CLinkEnd::Kind::Refused
                             ? TrText(QStringLiteral("写入失败，错误代码 0x%1")).arg(static_cast<qulonglong>(end.code()), 4, 16, QLatin1Char('0'))
                             : end.WriteText());
    } else {
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
    }
}

#include "moc_LoopDiagramPage.cpp"
