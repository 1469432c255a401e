// The position-loop and speed-loop pages against the simulated drive: what reaches the drive
// (its request log) when the user types into the diagram's boxes and switches modes.
#include "SysParamFixture.h"

#include "SYSPARAM/SysParam.h"
#include "DriveRuns.h"
#include "platform/LanguageConf.h"
#include "SimDrive.h"
#include "Wnds/Controls/DlgPositionCtrl.h"
#include "Wnds/Controls/DlgSpeedLoop.h"
#include "support/EndingRollHold.h"
#include "support/ReplyWindows.h"
#include "support/WriteEnds.h"
#include "SYSPARAM/LinkEnd.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTest>

#include <functional>
#include <future>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Write = std::pair<int, int>;  // register, value

// Records the diagram messages that reach the page.
template <class Page>
class Recording : public Page
{
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == UM_DIAGRAM_EDIT_CHANGED || msg == UM_DIAGRAM_MODE_CHANGED || msg == UM_DIAGRAM_EDIT_COMMITTED)
            messages.push_back({msg, static_cast<int>(w)});
        return Page::WindowProc(msg, w, l);
    }
    std::vector<std::pair<UINT, int>> messages;
};

// The link held by a thread of the test's until Free() (or the end of its life): the GUI thread
// stays free to show what it tells.
class LinkHeldElsewhere
{
public:
    explicit LinkHeldElsewhere(CLinkLock &lock)
        : m_thread([this, &lock] {
              CLinkHold hold(lock, CLinkLock::Priority::Periodic);
              m_held.set_value();
              m_free.get_future().wait();
          })
    {
        m_held.get_future().wait();
    }
    ~LinkHeldElsewhere() { Free(); }
    LinkHeldElsewhere(const LinkHeldElsewhere &) = delete;
    LinkHeldElsewhere &operator=(const LinkHeldElsewhere &) = delete;
    void Free()
    {
        if (!m_thread.joinable())
            return;
        m_free.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_held;
    std::promise<void> m_free;
    std::thread m_thread;
};

// A box whose value a held line keeps from the drive, on the speed page or the position page.
struct HeldBox
{
    bool speed;
    int id;
    std::vector<WORD> registers;
};

class LoopPagesTest : public SysParamFixture
{
protected:
    void SetUp() override
    {
        SysParamFixture::SetUp();
        ASSERT_TRUE(m_sim.Start());
        std::string error;
        ASSERT_TRUE(m_sim.SeedFromDefaultDatabase(m_dbPath.toStdString(), 1, &error)) << error;
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(m_sim.SlavePath()));
        m_sys = std::make_unique<CSysParam>(m_dbPath);
        // The simulated drive paces its replies itself; the codec's extra wait after each
        // request only makes page tests slow.
        m_sys->m_ModbusRTU.SetFrameMargin(0);
        // The tests count the requests: on a loaded machine a reply may take longer than the
        // codec's window, and the write would go out twice. Nothing here tests the window.
        m_sys->m_ModbusRTU.SetReplyTimeouts(kAnsweringMs, kAnsweringMs);
        ASSERT_TRUE(m_sys->Init());
        ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen);
        SetSysParam(m_sys.get());
        m_ui->ClearCalls();
        m_sim.ClearRequests();
    }
    void TearDown() override
    {
        m_pos.reset();
        m_speed.reset();
        SetSysParam(nullptr);
        m_sys.reset();
        m_sim.Stop();
        qunsetenv("KORVANE_DEVICE");
        SysParamFixture::TearDown();
    }

    CDlgPositionCtrl &Position()
    {
        m_pos = std::make_unique<Recording<CDlgPositionCtrl>>();
        m_pos->Create(nullptr);
        return *m_pos;
    }
    CDlgSpeedLoop &Speed()
    {
        m_speed = std::make_unique<Recording<CDlgSpeedLoop>>();
        m_speed->Create(nullptr);
        return *m_speed;
    }

    // Waits until the page's writer has nothing left and its outcomes have been handled. The
    // bound is a hang guard: what was written is judged after it.
    static void Settle(CLoopDiagramPage &page)
    {
        QElapsedTimer t;
        t.start();
        while (!page.Writer().IsIdle() && t.elapsed() < 30000)
            QTest::qWait(5);
        EXPECT_TRUE(page.Writer().IsIdle()) << "the page's writer still busy after 30 s";
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<Write> Writes() const
    {
        std::vector<Write> w;
        for (const SimDrive::Request &r : m_sim.Requests())
            if (r.bytes.size() == 8 && r.bytes[1] == 0x26)
                w.push_back({(r.bytes[2] << 8) | r.bytes[3], (r.bytes[4] << 8) | r.bytes[5]});
        return w;
    }

    // Far past what a drive starved of time on a busy machine needs: an acknowledgement that
    // came after a shorter window had the write sent twice.
    static constexpr DWORD kAnsweringMs = 3000;
    // Nothing answers from here on: the codec's own windows, or the test would only wait.
    void UseTheCodecsOwnWindows()
    {
        ::UseProgramWindows(m_sys->m_ModbusRTU);
    }
    void Silence()
    {
        UseTheCodecsOwnWindows();
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::Silence;
        f.persistent = true;
        m_sim.InjectFault(f);
    }

    // The drive has taken 3 through the box; the request log and the boxes told start empty.
    QLineEdit *BoxTakenAtThree(CLoopDiagramPage &page, int id)
    {
        QLineEdit *box = page.BoxEdit(id);
        // Over what the box shows of the drive.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        Type(box, "3");
        Enter(box);
        Settle(page);
        m_sim.ClearRequests();
        m_ui->ClearCalls();
        return box;
    }
    // Nothing after the 3 reached the box's registers: the box shows 3 again, marked.
    void ExpectStillThree(const HeldBox &c, QLineEdit *box) const
    {
        for (WORD reg : c.registers)
            EXPECT_EQ(m_sim.GetRegister(reg), 3) << std::hex << reg;
        EXPECT_EQ(box->text(), QStringLiteral("3"));
        EXPECT_TRUE(box->property("writeFailed").toBool());
    }

    static void Type(QLineEdit *edit, const char *keys)
    {
        QTest::keyClicks(edit, QString::fromLatin1(keys));
    }
    static void Enter(QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Return); }

    SimDrive m_sim;
    std::unique_ptr<CSysParam> m_sys;
    std::unique_ptr<Recording<CDlgPositionCtrl>> m_pos;
    std::unique_ptr<Recording<CDlgSpeedLoop>> m_speed;
};

TEST_F(LoopPagesTest, OpeningReadsNothingAndShowsEmptyBoxes)
{
    CDlgPositionCtrl &page = Position();
    EXPECT_EQ(page.Diagram()->GetCount(), 1 + 39);
    for (int id = 1107; id <= 1127; ++id) {
        ASSERT_NE(page.BoxEdit(id), nullptr) << id;
        EXPECT_TRUE(page.BoxEdit(id)->text().isEmpty()) << id;
    }
    EXPECT_EQ(page.BoxEdit(1128), nullptr);
    EXPECT_TRUE(m_sim.Requests().empty());
    // The diagram keeps its top-left corner and grows and shrinks with the page.
    page.show();
    QCoreApplication::processEvents();
    const QRect before = page.DiagramCtrl()->geometry();
    page.resize(page.width() + 200, page.height() + 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.DiagramCtrl()->geometry(), before.adjusted(0, 0, 200, 100));
}

TEST_F(LoopPagesTest, TypingWritesNothingUntilEnterThenTheValueOnce)
{
    CDlgPositionCtrl &page = Position();
    QLineEdit *gain = page.BoxEdit(1112);
    Type(gain, "120");
    Settle(page);
    EXPECT_TRUE(Writes().empty()) << "no write per keystroke";
    Enter(gain);
    Settle(page);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0203, 120}}));
    EXPECT_EQ(m_sim.GetRegister(0x0203), 120);
    EXPECT_FALSE(gain->property("writeFailed").toBool());
    // The box takes whole numbers only, at most 12 characters.
    QLineEdit *fir = page.BoxEdit(1111);
    Type(fir, "1.5");
    EXPECT_EQ(fir->text(), "15");
    fir->clear();
    Type(fir, "1234567890123");
    EXPECT_EQ(fir->text(), "123456789012");
}

// Leaving a box commits it only when its text changed since it was last committed.
TEST_F(LoopPagesTest, LeavingABoxCommitsOnlyAChangedText)
{
    CDlgPositionCtrl &page = Position();
    QLineEdit *gain = page.BoxEdit(1112);
    auto leave = [](QLineEdit *edit) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    };
    Type(gain, "55");
    leave(gain);
    Settle(page);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0203, 55}}));
    leave(gain);
    Settle(page);
    EXPECT_EQ(Writes().size(), 1u) << "unchanged: nothing more";
    Enter(gain);
    Settle(page);
    EXPECT_EQ(Writes().size(), 2u) << "Enter sends again";
}

// Two values on the line for one box: the first taken but answered late (tried again), the second
// refused. Each outcome books its own text: the box shows what the drive took, after the refusal
// and after a range message alike, never the value the drive refused.
TEST_F(LoopPagesTest, EachWriteBooksItsOwnTextAndABoxShowsWhatTheDriveTook)
{
    CDlgSpeedLoop &page = Speed();
    QLineEdit *box = page.BoxEdit(1107);  // P0608
    SimDrive::Fault late;
    late.kind = SimDrive::FaultKind::LateReply;
    late.function = 0x26;
    late.address = 0x0608;
    late.value = 150;
    late.delayMs = int(kAnsweringMs) + 100;
    m_sim.InjectFault(late);
    SimDrive::Fault refuse;
    refuse.kind = SimDrive::FaultKind::ErrorReply;
    refuse.errorCode = SimDrive::kExRefused;
    refuse.persistent = true;
    refuse.function = 0x26;
    refuse.address = 0x0608;
    refuse.value = 200;
    m_sim.InjectFault(refuse);
    box->setFocus();
    Type(box, "150");
    Enter(box);
    // The second value goes while the first is still waiting for its answer.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    Type(box, "200");
    Enter(box);
    Settle(page);
    EXPECT_EQ(m_sim.GetRegister(0x0608), 150);
    EXPECT_EQ(box->text(), QStringLiteral("150")) << "the box shows a value the drive refused";
    // A range message puts back what the drive last took.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    Type(box, "99999");
    Enter(box);
    Settle(page);
    EXPECT_EQ(box->text(), QStringLiteral("150"));
    EXPECT_EQ(m_sim.GetRegister(0x0608), 150);
    m_sim.ClearFaults();
}

TEST_F(LoopPagesTest, InvalidTextShowsTheRangeAndSendsNothing)
{
    CDlgPositionCtrl &page = Position();
    QLineEdit *gain = page.BoxEdit(1112);
    for (const char *text : {"70000", "-5", "-", "0"}) {
        m_ui->ClearCalls();
        gain->clear();
        Type(gain, text);
        Enter(gain);
        Settle(page);
        ASSERT_EQ(m_ui->Calls().size(), 1u) << text;
        EXPECT_TRUE(m_ui->Calls()[0].text.contains("2000")) << text;
    }
    // An empty box commits nothing and asks nothing.
    m_ui->ClearCalls();
    gain->clear();
    Enter(gain);
    Settle(page);
    EXPECT_TRUE(m_ui->Calls().empty());
    EXPECT_TRUE(Writes().empty());
}

// A box's unit is its parameter's unit in the parameter records: the register counts in 0.1 Hz,
// 0.01 ms, or is a mode with no unit. A box bound to no register keeps its own text; a unit
// wider than its place is shown whole, clear of the box's edit.
TEST_F(LoopPagesTest, BoxUnitsAreThoseOfTheirParameters)
{
    const auto unitOf = [](CLoopDiagramPage &page, int editId) -> QString {
        const auto it = page.EditItems().find(editId);
        if (it == page.EditItems().end())
            return QStringLiteral("<no box>");
        auto *box = dynamic_cast<CMyEditDiagramControlObject *>(page.Diagram()->GetItem(it->second));
        return box && box->GetTextData(1) ? box->GetTextData(1)->Text() : QStringLiteral("<no unit line>");
    };
    const struct
    {
        bool speed;
        int mode;
        int editId;
        const char *unit;
    } cases[] = {
        {true, 0, 1111, "0.1Hz"},     // P0204
        {true, 0, 1110, "0.01ms"},    // P0205
        {true, 0, 1116, ""},          // P070F, a mode
        {true, 0, 1112, "ms"},        // P0206
        {true, 0, 1113, "Hz"},        // P0303..P030C
        {false, 0, 1118, "0.1Hz"},    // P0204
        {false, 0, 1116, "0.01ms"},   // P0205
        {false, 0, 1123, ""},         // P070F
        {false, 0, 1112, "rad/s"},    // P0203
        {false, 1, 1113, "rpm"},      // P0610
        {false, 1, 1128, "rad/s"},    // the model gain shows, it writes no register
    };
    CDlgSpeedLoop &speed = Speed();
    CDlgPositionCtrl &position = Position();
    for (const auto &c : cases) {
        CLoopDiagramPage &page = c.speed ? static_cast<CLoopDiagramPage &>(speed) : position;
        SCOPED_TRACE(testing::Message() << (c.speed ? "speed " : "position ") << c.mode << " box " << c.editId);
        if (!c.speed && page.SelectorCombo()->currentIndex() != c.mode) {
            page.SelectorCombo()->setCurrentIndex(c.mode);
            emit page.SelectorCombo()->activated(c.mode);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(unitOf(page, c.editId), QString::fromUtf8(c.unit));
        const auto it = page.EditItems().find(c.editId);
        ASSERT_NE(it, page.EditItems().end());
        auto *box = dynamic_cast<CMyEditDiagramControlObject *>(page.Diagram()->GetItem(it->second));
        ASSERT_TRUE(box && box->TextRects().size() == 2);
        const DiagramText *unit = box->GetTextData(1);
        const QRectF place = box->TextRects()[1];
        EXPECT_GE(place.width(), QFontMetricsF(unit->GetTextFormat().ToFont()).horizontalAdvance(unit->Text()));
        EXPECT_LE(place.right(), box->GetRect().right());
        EXPECT_LE(box->GetControlRect().right(), place.left()) << "the unit clear of the edit";
    }
    // The page sees a parameter's unit as the parameter records hold it.
    for (CDataDevice &device : m_sys->m_ProjectDatabase.m_Project.m_arrDevices)
        for (CDataAxisParameter &axis : device.m_arrAxis)
            for (CDBDataParameter &p : axis.m_arrParameter)
                if (p.sNum == QLatin1String("P0204"))
                    p.sUnit = QStringLiteral("Hz");
    speed.RebuildDiagram(0, false);
    EXPECT_EQ(unitOf(speed, 1111), QStringLiteral("Hz"));
}

TEST_F(LoopPagesTest, PositionNotchBoxesWriteTheFirstNotchOnly)
{
    CDlgPositionCtrl &page = Position();
    for (int id : {1120, 1121, 1122}) {
        Type(page.BoxEdit(id), "9");
        Enter(page.BoxEdit(id));
    }
    Settle(page);
    // 9 is below the notch frequency's 50: that box is refused with a message.
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0304, 9}, {0x0305, 9}}));
    EXPECT_EQ(m_ui->Calls().size(), 1u);
}

TEST_F(LoopPagesTest, SpeedNotchBoxFansOutAndAFailedRegisterStopsNothing)
{
    CDlgSpeedLoop &page = Speed();
    QLineEdit *depth = page.BoxEdit(1115);
    Type(depth, "3");
    Enter(depth);
    Settle(page);
    const std::vector<Write> all = {{0x0305, 3}, {0x0308, 3}, {0x030B, 3}, {0x030E, 3}};
    EXPECT_EQ(Writes(), all);
    EXPECT_FALSE(depth->property("writeFailed").toBool());

    // 0x0308 silent: six tries, then the last two are still written and the box is marked.
    // Its tries go unanswered: the patient window would only slow the test.
    UseTheCodecsOwnWindows();
    SimDrive::Fault silent;
    silent.kind = SimDrive::FaultKind::Silence;
    silent.persistent = true;
    silent.address = 0x0308;
    m_sim.InjectFault(silent);
    m_sim.ClearRequests();
    depth->clear();
    Type(depth, "4");
    Enter(depth);
    Settle(page);
    // The order of the registers, each try after a failure repeating its register.
    std::vector<Write> order;
    int triesOf0308 = 0;
    for (const Write &w : Writes()) {
        triesOf0308 += w.first == 0x0308 ? 1 : 0;
        if (order.empty() || order.back() != w)
            order.push_back(w);
    }
    EXPECT_EQ(order, (std::vector<Write>{{0x0305, 4}, {0x0308, 4}, {0x030B, 4}, {0x030E, 4}}));
    EXPECT_EQ(triesOf0308, CDiagramBoxWriter::kTries);
    EXPECT_EQ(m_sim.GetRegister(0x0308), 3);
    EXPECT_EQ(m_sim.GetRegister(0x030B), 4);
    EXPECT_EQ(m_sim.GetRegister(0x030E), 4);
    EXPECT_TRUE(depth->property("writeFailed").toBool());
    // Unanswered, the write may be in the drive: not confirmed, no refusal of the drive's.
    EXPECT_EQ(depth->toolTip(), CLinkEnd(CLinkEnd::Kind::Unanswered, CLinkEnd::Cause::Drive).WriteText());

    // The mark stays until a write of the box succeeds.
    m_sim.ClearFaults();
    m_sys->m_ModbusRTU.SetReplyTimeouts(kAnsweringMs, kAnsweringMs);
    depth->clear();
    Type(depth, "5");
    Enter(depth);
    Settle(page);
    EXPECT_FALSE(depth->property("writeFailed").toBool());
    EXPECT_TRUE(depth->toolTip().isEmpty());

    // A register the drive refuses is named with the drive's code.
    m_sim.InjectFault(SimDrive::Refusing(0x0308));
    depth->clear();
    Type(depth, "6");
    Enter(depth);
    Settle(page);
    EXPECT_TRUE(depth->property("writeFailed").toBool());
    EXPECT_TRUE(depth->toolTip().startsWith(platform::TrText(QStringLiteral("写入失败，错误代码 0x%1")).arg(QString())))
        << depth->toolTip().toStdString();
    m_sim.ClearFaults();
}

// One register, and one fanned out.
const HeldBox kHeldBoxes[] = {
    {false, 1112, {0x0203}},                          // the position loop's gain
    {true, 1115, {0x0305, 0x0308, 0x030B, 0x030E}},  // the speed loop's notch depth, fanned out
};

// While the oscilloscope's roll holds the line, a box's value goes to none of its registers:
// nothing on the line, the box shows again what the drive was last given and is marked, and
// the user is told the roll held each register's write back, once (a try the hold refused is
// not tried again).
TEST_F(LoopPagesTest, ABoxEnteredWhileARollHoldsTheLineSendsNothingAndShowsWhatTheDriveHas)
{
    for (const HeldBox &c : kHeldBoxes) {
        SCOPED_TRACE(c.id);
        CLoopDiagramPage &page = c.speed ? static_cast<CLoopDiagramPage &>(Speed()) : Position();
        QLineEdit *box = BoxTakenAtThree(page, c.id);
        m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
        box->clear();
        Type(box, "4");
        Enter(box);
        Settle(page);
        m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
        EXPECT_TRUE(m_sim.Requests().empty());
        ExpectStillThree(c, box);
        const QStringList notices = m_ui->Texts(platform::ScriptedUiServices::Kind::Notice);
        EXPECT_EQ(notices.size(), qsizetype(c.registers.size())) << "each register told once, not at every try";
        for (const QString &n : notices)
            EXPECT_EQ(n, LoadLangString(QStringLiteral("IDS_StreamHeldWrite")));
    }
}

// Every end a box's write can meet: the box is marked unless the drive took the value, its tip
// tells how the write ended (the drive's refusal with its code, else as the link tells it), and
// what cut it (the port's close, its device gone, a stop, the page left) is told once in a notice
// in the same words; a value the drive left unanswered on an open port is not confirmed and cuts
// nothing. Nothing of the box's tries goes on the line after the cut.
TEST_F(LoopPagesTest, EveryEndOfABoxsWriteIsToldInTheLinksWords)
{
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        CDlgPositionCtrl &page = Position();
        QLineEdit *box = BoxTakenAtThree(page, 1112);  // the position loop's gain, P0203
        WriteEndPlay play(m_sim, *m_sys, played, 0x26, 0x0203);
        play.Arrange();
        box->clear();
        Type(box, "4");
        Enter(box);
        ASSERT_TRUE(play.Cut(&page));
        Settle(page);
        if (m_sim.IsRunning()) {
            ASSERT_TRUE(AwaitLineTakenIn(m_sim));
        }
        const CLinkEnd end = ExpectedEnd(played);
        EXPECT_EQ(box->property("writeFailed").toBool(), !end.Ok());
        EXPECT_EQ(box->toolTip(), played == PlayedEnd::Refused
                                      ? TrText(QStringLiteral("写入失败，错误代码 0x%1")).arg(QStringLiteral("0004"))
                                      : end.WriteText());
        const bool cut = InFlight(played) || BeforeTheRow(played);
        EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice), cut ? QStringList{end.WriteText()} : QStringList{});
        const std::size_t tries = Writes().size();
        if (BeforeTheRow(played))
            EXPECT_EQ(tries, 0u) << "the box's write went out after the cut";
        else if (InFlight(played))
            EXPECT_EQ(tries, 1u) << "a try went out after the cut";
        else
            EXPECT_EQ(tries, end.Ok() ? 1u : std::size_t(CDiagramBoxWriter::kTries));
        if (played == PlayedEnd::CloseInFlight) {
            EXPECT_TRUE(PumpUntil([&] { return m_sim.GetRegister(0x0203) == 4; })) << "the drive took the value in flight";
        }
    }
}

// A box entered while a stopped roll's last frames pass waits for the line only while the user
// still wants it: an emergency stop, or leaving the page, drops what of it has not gone out (every
// register of a fanned-out box), the line freed right after sends nothing of it, the box shows
// again what the drive has, and the user is told once why it was dropped.
TEST_F(LoopPagesTest, ABoxHeldByAnEndingRollIsDroppedAtAnEmergencyStopOrWhenThePageIsLeft)
{
    for (const bool emergencyStop : {true, false}) {
        for (const HeldBox &c : kHeldBoxes) {
            SCOPED_TRACE(emergencyStop ? "an emergency stop" : "the page left");
            SCOPED_TRACE(c.id);
            CLoopDiagramPage &page = c.speed ? static_cast<CLoopDiagramPage &>(Speed()) : Position();
            QLineEdit *box = BoxTakenAtThree(page, c.id);
            {
                EndingRollHold hold(*m_sys);
                box->clear();
                Type(box, "4");
                Enter(box);
                EXPECT_TRUE(QTest::qWaitFor([&] { return hold.Refused(); }, 30000));
                hold.StopOrLeaveThenFree(emergencyStop, &page);
                Settle(page);
            }
            driveruns::SetEmergencyStop(false);
            EXPECT_TRUE(Writes().empty()) << "the box's write went out after the " << (emergencyStop ? "stop" : "leave");
            ExpectStillThree(c, box);
            EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice),
                      QStringList{emergencyStop ? CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop).WriteText() : CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText()});
        }
    }
}

// A value entered behind one that waits for the line stands queued on the page: leaving the page
// drops it with the first, nothing of either reaches the drive, and when the user comes back each
// box shows again what the drive has, marked; the leave's one notice covers both. Behind the same
// box, or behind another one.
TEST_F(LoopPagesTest, AValueQueuedBehindAHeldOneIsDroppedByTheLeaveAndItsBoxShowsWhatTheDriveHas)
{
    const struct {
        HeldBox first;
        HeldBox behind;
    } cases[] = {
        {kHeldBoxes[0], kHeldBoxes[0]},
        {kHeldBoxes[0], {false, 1122, {0x0305}}},
        {kHeldBoxes[1], kHeldBoxes[1]},
        {kHeldBoxes[1], {true, 1114, {0x0304, 0x0307, 0x030A, 0x030D}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.id);
        SCOPED_TRACE(c.behind.id);
        CLoopDiagramPage &page = c.first.speed ? static_cast<CLoopDiagramPage &>(Speed()) : Position();
        QLineEdit *behind = c.behind.id != c.first.id ? BoxTakenAtThree(page, c.behind.id) : nullptr;
        QLineEdit *first = BoxTakenAtThree(page, c.first.id);
        if (!behind)
            behind = first;
        {
            EndingRollHold hold(*m_sys);
            first->clear();
            Type(first, "4");
            Enter(first);
            EXPECT_TRUE(QTest::qWaitFor([&] { return hold.Refused(); }, 30000));
            behind->clear();
            Type(behind, "5");
            Enter(behind);
            hold.StopOrLeaveThenFree(false, &page);
            Settle(page);
        }
        platform::SendMessage(platform::WindowRef(&page), UM_START_TIMER, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Writes().empty()) << "a value went out after the leave";
        ExpectStillThree(c.first, first);
        ExpectStillThree(c.behind, behind);
        EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice), QStringList{CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText()});
    }
}

// The user comes back while the write under way at his leave still waits for the link, and
// enters another value: that one is his new word and goes once the link is free; the values the
// leave dropped come back refused after it, each box showing what the drive has, and the leave's
// notice is not given a second time.
TEST_F(LoopPagesTest, AValueEnteredAfterTheReturnGoesAndTheLeavesDropIsToldOnce)
{
    CDlgSpeedLoop &page = Speed();
    const HeldBox held = kHeldBoxes[1];
    const HeldBox behind = {true, 1114, {0x0304, 0x0307, 0x030A, 0x030D}};
    QLineEdit *behindBox = BoxTakenAtThree(page, behind.id);
    QLineEdit *heldBox = BoxTakenAtThree(page, held.id);
    QLineEdit *after = page.BoxEdit(1107);  // P0608
    {
        LinkHeldElsewhere link(m_sys->m_csSerial);
        heldBox->clear();
        Type(heldBox, "4");
        Enter(heldBox);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_sys->m_csSerial.Waiting(CLinkLock::Priority::Command); }, 30000))
            << "the first value did not wait for the link";
        behindBox->clear();
        Type(behindBox, "5");
        Enter(behindBox);
        platform::SendMessage(platform::WindowRef(&page), UM_STOP_TIMER, 0, 0);
        platform::SendMessage(platform::WindowRef(&page), UM_START_TIMER, 0, 0);
        Type(after, "150");
        Enter(after);
    }
    Settle(page);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0608, 150}}));
    ExpectStillThree(held, heldBox);
    ExpectStillThree(behind, behindBox);
    EXPECT_EQ(after->text(), QStringLiteral("150"));
    EXPECT_FALSE(after->property("writeFailed").toBool());
    EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice), QStringList{CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText()});
}

TEST_F(LoopPagesTest, ModeSwitchKeepsTheSelectorAndReplacesTheBoxes)
{
    Recording<CDlgPositionCtrl> &page = static_cast<Recording<CDlgPositionCtrl> &>(Position());
    DiagramShape *selector = page.Diagram()->GetItem(1);
    QComboBox *combo = page.SelectorCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QString("1-模型位置控制"));
    const DiagramItemId oldBox = page.EditItems().at(1112);

    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(page.messages.back().first, UM_DIAGRAM_MODE_CHANGED);
    EXPECT_EQ(page.Diagram()->GetItem(1), selector);
    EXPECT_EQ(page.SelectorCombo(), combo);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(page.Diagram()->GetCount(), 1 + 46);
    EXPECT_EQ(page.Diagram()->GetConnectorCount(), 28);
    EXPECT_EQ(page.EditItems().size(), 22u);
    EXPECT_NE(page.EditItems().at(1112), oldBox);
    EXPECT_EQ(page.Diagram()->GetItem(oldBox), nullptr);

    // The model gain box only shows: it writes nothing.
    QLineEdit *model = page.BoxEdit(1128);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->isReadOnly());
    Type(model, "50");
    Enter(model);
    // Typing into a box of the new diagram writes its register.
    Type(page.BoxEdit(1126), "150");
    Enter(page.BoxEdit(1126));
    Settle(page);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0713, 150}}));

    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(page.Diagram()->GetCount(), 1 + 39);
    EXPECT_EQ(page.Diagram()->GetConnectorCount(), 24);
    EXPECT_EQ(page.EditItems().count(1128), 0u);
    EXPECT_EQ(page.Diagram()->GetItem(1), selector);
}

TEST_F(LoopPagesTest, OneDigitIsOneChangeMessageWithItsId)
{
    Recording<CDlgPositionCtrl> &page = static_cast<Recording<CDlgPositionCtrl> &>(Position());
    page.messages.clear();
    Type(page.BoxEdit(1118), "7");
    EXPECT_EQ(page.messages, (std::vector<std::pair<UINT, int>>{{UM_DIAGRAM_EDIT_CHANGED, 1118}}));
    page.messages.clear();
    QTest::keyClick(page.BoxEdit(1118), Qt::Key_Backspace);
    EXPECT_EQ(page.messages, (std::vector<std::pair<UINT, int>>{{UM_DIAGRAM_EDIT_CHANGED, 1118}}));
}

TEST_F(LoopPagesTest, SpeedContainerForwardsOnlyItsOwnIds)
{
    Recording<CDlgSpeedLoop> &page = static_cast<Recording<CDlgSpeedLoop> &>(Speed());
    page.messages.clear();
    for (int id = 1121; id <= 1128; ++id) {
        page.DiagramCtrl()->OnControlNotify(id, EN_CHANGE);
        page.DiagramCtrl()->OnControlNotify(id, EN_COMMIT);
    }
    EXPECT_TRUE(page.messages.empty());
    page.DiagramCtrl()->OnControlNotify(1120, EN_CHANGE);
    page.DiagramCtrl()->OnControlNotify(1105, CBN_SELCHANGE);
    EXPECT_EQ(page.messages, (std::vector<std::pair<UINT, int>>{{UM_DIAGRAM_EDIT_CHANGED, 1120},
                                                                {UM_DIAGRAM_MODE_CHANGED, 0}}));
    // The single mode rebuilds the same diagram with empty boxes.
    EXPECT_EQ(page.Diagram()->GetCount(), 1 + 27);
    EXPECT_EQ(page.EditItems().size(), 14u);
}

// A write the drive leaves unanswered is tried again and again; closing the page ends it after
// the try on the line: nothing goes out after the tries the drive had heard but that one.
TEST_F(LoopPagesTest, ClosingThePageWithAWriteInFlightEnds)
{
    Silence();
    // A window far longer than a busy machine's pause between two statements here: no further
    // try can begin between the count and the stop.
    m_sys->m_ModbusRTU.SetReplyTimeouts(kAnsweringMs, kAnsweringMs);
    CDlgSpeedLoop &page = Speed();
    Type(page.BoxEdit(1113), "500");
    Enter(page.BoxEdit(1113));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Writes().empty(); }, 10000)) << "the write went out";
    const std::size_t heard = Writes().size();
    page.StopWorkers();
    EXPECT_LE(Writes().size(), heard + 1) << "tries went on after the stop";
    EXPECT_TRUE(page.Writer().IsIdle());
}

}

namespace {

// Every register a diagram box writes is plain storage on the simulated drive, and its
// request log keeps the order of the requests.
TEST_F(LoopPagesTest, DiagramRegistersArePlainStorageInOrder)
{
    std::set<WORD> registers;
    for (const auto &table : {CDlgPositionCtrl::RegisterTable(), CDlgSpeedLoop::RegisterTable()})
        for (const auto &[id, regs] : table)
            registers.insert(regs.begin(), regs.end());
    ASSERT_EQ(registers.size(), 32u);
    std::vector<Write> sent;
    WORD value = 7;
    for (WORD reg : registers) {
        ASSERT_TRUE(m_sys->WriteReg(reg, value, CSysParam::LinkWait::Block, 1)) << std::hex << reg;
        int back = -1;
        ASSERT_TRUE(m_sys->ReadReg(reg, &back, CSysParam::LinkWait::Block, 1)) << std::hex << reg;
        EXPECT_EQ(back, value) << std::hex << reg;
        sent.push_back({reg, value});
        ++value;
    }
    EXPECT_EQ(Writes(), sent);
}

}

// A box shows what the drive was given or what the user is typing, nothing else: a value out of
// range (typed on after a written one) gets the range message, nothing is written, and the box
// shows the written value again; a re-texting, as a language switch does it, keeps what each
// box shows and how it is marked.
TEST_F(LoopPagesTest, ABoxShowsOnlyWhatWasWrittenAndKeepsItWhenRetexted)
{
    CDlgPositionCtrl &page = Position();
    QLineEdit *gain = page.BoxEdit(1112);
    Type(gain, "450");
    Enter(gain);
    Settle(page);
    ASSERT_EQ(Writes(), (std::vector<Write>{{0x0203, 450}}));
    // Ended with Return or with Tab, the refusal is the same.
    const struct {
        const char *end;
        std::function<void(QLineEdit *)> commit;
    } ends[] = {
        {"Return", [](QLineEdit *edit) { Enter(edit); }},
        {"Tab",
         [](QLineEdit *edit) {
             QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
             QCoreApplication::sendEvent(edit, &in);
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QCoreApplication::sendEvent(edit, &out);
         }},
    };
    for (const auto &e : ends) {
        SCOPED_TRACE(e.end);
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        gain->end(false);
        Type(gain, "460");
        ASSERT_EQ(gain->text(), "450460");
        e.commit(gain);
        Settle(page);
        ASSERT_EQ(m_ui->Calls().size(), 1u);
        EXPECT_TRUE(m_ui->Calls()[0].text.contains("2000"));
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(gain->text(), "450") << "the value the drive holds";
    }
    // Left for another page and come back to, as the view switches pages: still the value written.
    platform::SendMessage(&page, UM_STOP_TIMER, 0, 0);
    page.hide();
    platform::SendMessage(&page, UM_PAGE_ACTIVATE, 0, 0);
    page.show();
    platform::SendMessage(&page, UM_START_TIMER, 0, 0);
    platform::SendMessage(&page, UM_THEME_CHANGED, 0, 0);
    Settle(page);
    EXPECT_EQ(page.BoxEdit(1112)->text(), "450") << "after leaving the page and coming back";
    m_sim.ClearRequests();
    // A box never written shows nothing again after a refusal.
    QLineEdit *fir = page.BoxEdit(1111);
    Type(fir, "99999999");
    Enter(fir);
    Settle(page);
    EXPECT_TRUE(fir->text().isEmpty());

    QLineEdit *typing = page.BoxEdit(1113);
    Type(typing, "12");
    page.TranslateControls();
    EXPECT_EQ(page.BoxEdit(1112)->text(), "450");
    EXPECT_EQ(page.BoxEdit(1113)->text(), "12") << "what the user is typing stays";
    EXPECT_TRUE(Writes().empty()) << "re-texting writes nothing";
}

// A box shows what the drive holds of its register as the link knows it, whichever page gave it:
// another page's write shows in a box the user is not typing in (never in one he is), a range
// message puts back the drive's value of now, not the one this page wrote, and a new link (another
// drive on the port) empties every box, for nothing of the last drive is this one's.
TEST_F(LoopPagesTest, ABoxFollowsTheDrivesValueWhoeverWroteIt)
{
    CDlgPositionCtrl &page = Position();
    QLineEdit *gain = page.BoxEdit(1112);  // P0203
    Type(gain, "450");
    Enter(gain);
    Settle(page);
    ASSERT_EQ(gain->text(), "450");
    ASSERT_TRUE(m_sys->WriteReg(0x0203, 470, CSysParam::LinkWait::Block));
    Settle(page);
    EXPECT_EQ(gain->text(), "470") << "another page's write";

    QTest::keyClick(gain, Qt::Key_A, Qt::ControlModifier);
    Type(gain, "480");
    ASSERT_TRUE(m_sys->WriteReg(0x0203, 490, CSysParam::LinkWait::Block));
    Settle(page);
    EXPECT_EQ(gain->text(), "480") << "what the user is typing is his";
    Type(gain, "99");
    m_ui->ClearCalls();
    Enter(gain);
    Settle(page);
    ASSERT_EQ(m_ui->Calls().size(), 1u) << "the range message";
    EXPECT_EQ(gain->text(), "490") << "the drive's value of now";
    EXPECT_EQ(m_sim.GetRegister(0x0203), 490);

    ASSERT_TRUE(m_sys->ReopenPort());
    Settle(page);
    EXPECT_TRUE(gain->text().isEmpty()) << "a value of the last link shown";
}

// With the real keyboard focus and the real message box: the range box takes the focus from the
// box it refuses, and a box the user only passes through (clicked into, then another one) is
// left unchanged. Neither is a value for the drive; only the user's own Return sends again.
TEST_F(LoopPagesTest, TheFocusLeavingABoxUnchangedWritesNothing)
{
    platform::ScopedUiServices realBoxes{std::make_shared<platform::QtUiServices>()};
    CDlgPositionCtrl &page = Position();
    page.resize(1200, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QLineEdit *gain = page.BoxEdit(1112);
    QLineEdit *other = page.BoxEdit(1111);
    const auto clickInto = [](QLineEdit *edit) {
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        QCoreApplication::processEvents();
    };
    clickInto(gain);
    ASSERT_TRUE(gain->hasFocus());
    Type(gain, "450");
    Enter(gain);
    Settle(page);
    ASSERT_EQ(Writes(), (std::vector<Write>{{0x0203, 450}}));

    // Typed on to 450460 and Return: the message box comes up over the page and is closed.
    m_sim.ClearRequests();
    int boxes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
        }
    });
    closer.start(20);
    gain->end(false);
    Type(gain, "460");
    Enter(gain);
    Settle(page);
    closer.stop();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(gain->text(), "450");
    EXPECT_TRUE(Writes().empty()) << "the value put back is not sent";

    // Clicked into and away from, unchanged: nothing; Return on it: sent again.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    clickInto(gain);
    clickInto(other);
    ASSERT_TRUE(other->hasFocus());
    Settle(page);
    EXPECT_TRUE(Writes().empty()) << "passing through a box sends nothing";
    clickInto(gain);
    Enter(gain);
    Settle(page);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0203, 450}}));
    // A changed text is sent when the box is left.
    m_sim.ClearRequests();
    gain->end(false);
    QTest::keyClick(gain, Qt::Key_Backspace);
    clickInto(other);
    Settle(page);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0203, 45}}));
}
