/*
 * Tests how the process indicator reports presses to its parent, and how its drawing part lays out
 * texts and runs the marquee. An IndicatorPage parent records each UM_BUTTON_PRESSED and
 * UM_BUTTON_RELEASED with its wParam and answers 7. The tests then check the message order, the
 * control id 2010 and what OnMouseUp returns. In the default mode, only a release inside reports a
 * release. With m_bHoldToRun set, a hold reports exactly one release however it ends. The impl
 * tests check that an unchanged label does not redraw again, the sub-gauge rectangles and font
 * sizes, and that the marquee visibly turns until stopped.
 */
#include "controls/KVProcessIndicator.h"

#include "platform/ControlId.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One message the page received, with the wParam it came with (the control id in these tests).
struct Note
{
    UINT msg;
    WPARAM id;
};

// The page holding the indicator: records what it is told.
class IndicatorPage : public QWidget, public platform::MessageTarget
{
public:
    IndicatorPage() : MessageTarget(this) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == UM_BUTTON_PRESSED || msg == UM_BUTTON_RELEASED) {
            notes.push_back({msg, wParam});
            // A distinctive answer, so a test can see that the indicator hands the parent's answer
            // back to its caller.
            return 7;
        }
        return MessageTarget::WindowProc(msg, wParam, lParam);
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> m;
        for (const Note &n : notes)
            m.push_back(n.msg);
        return m;
    }
    std::vector<Note> notes;
};

// The indicator is created with the page as parent, so the page deletes it.
class PressIndicator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(300, 300);
        ind = new CKVProcessIndicator(&page);
        platform::SetCtrlId(ind, 2010);
        ind->setGeometry(10, 10, 100, 100);
        page.show();
    }
    IndicatorPage page;
    CKVProcessIndicator *ind = nullptr;
    const QPoint inside{50, 50};
    // The indicator covers 100x100 pixels, so x = 150 lies outside it while x = 50 lies inside.
    const QPoint outside{150, 50};
    const std::vector<UINT> pressed{UM_BUTTON_PRESSED};
    const std::vector<UINT> both{UM_BUTTON_PRESSED, UM_BUTTON_RELEASED};
};

}

TEST_F(PressIndicator, PressAndReleaseInsideNotifyTheParentWithTheControlId)
{
    QTest::mousePress(ind, Qt::LeftButton, {}, inside);
    // Called directly after the press, OnMouseUp both sends the release and returns the parent's
    // 7.
    EXPECT_EQ(ind->OnMouseUp(1, inside), 7) << "answers the parent's answer";
    EXPECT_EQ(page.Messages(), both);
    for (const Note &n : page.notes)
        EXPECT_EQ(n.id, 2010u);
}

TEST_F(PressIndicator, AnyButtonPresses)
{
    // A right button also reports a press, so the press does not depend on which button is used.
    QTest::mousePress(ind, Qt::RightButton, {}, inside);
    EXPECT_EQ(page.Messages(), pressed);
}

// In the default mode, a release outside the indicator sends no release message, and OnMouseUp
// outside returns FALSE. Ending the hold by focus loss or hiding sends nothing either.
TEST_F(PressIndicator, StartStopUseIgnoresAReleaseOutside)
{
    QTest::mousePress(ind, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(ind, Qt::LeftButton, {}, outside);
    EXPECT_EQ(page.Messages(), pressed);
    EXPECT_EQ(ind->OnMouseUp(1, outside), FALSE);
    // Losing the focus or being hidden says nothing either.
    QTest::mousePress(ind, Qt::LeftButton, {}, inside);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(ind, &out);
    ind->hide();
    // Only the two presses appear: neither the focus-out nor the hide added a release.
    EXPECT_EQ(page.Messages(), (std::vector<UINT>{UM_BUTTON_PRESSED, UM_BUTTON_PRESSED}));
}

// In hold-to-run mode, each way of ending a hold must produce exactly one release. A later release
// outside or focus loss must not add a second one.
TEST_F(PressIndicator, HoldToRunReleasesOnceWhateverEndsTheHold)
{
    ind->m_bHoldToRun = true;
    struct Case
    {
        const char *what;
        std::function<void(CKVProcessIndicator *)> end;
    } const cases[] = {
        {"release outside", [this](CKVProcessIndicator *w) { QTest::mouseRelease(w, Qt::LeftButton, {}, outside); }},
        {"release inside", [this](CKVProcessIndicator *w) { QTest::mouseRelease(w, Qt::LeftButton, {}, inside); }},
        {"focus lost",
         [](CKVProcessIndicator *w) {
             QFocusEvent out(QEvent::FocusOut);
             QApplication::sendEvent(w, &out);
         }},
        {"hidden", [](CKVProcessIndicator *w) { w->hide(); }},
        {"window deactivated",
         [](CKVProcessIndicator *w) {
             QEvent e(QEvent::ActivationChange);
             QApplication::sendEvent(w, &e);
         }},
        {"mouse grab lost",
         [](CKVProcessIndicator *w) {
             QEvent e(QEvent::UngrabMouse);
             QApplication::sendEvent(w, &e);
         }},
    };
    for (const Case &c : cases) {
        // Notes are cleared per case, so each case is judged on its own press and release.
        page.notes.clear();
        // The "hidden" case leaves the indicator hidden, so it is shown again before the next
        // press.
        ind->show();
        QTest::mousePress(ind, Qt::LeftButton, {}, inside);
        c.end(ind);
        // Whatever follows the end of the hold, it was reported once.
        QTest::mouseRelease(ind, Qt::LeftButton, {}, outside);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(ind, &out);
        EXPECT_EQ(page.Messages(), both) << c.what;
    }

    // Without a press before, nothing is released.
    page.notes.clear();
    ind->show();
    // With no press before it, neither this release nor the hide may report a release.
    QTest::mouseRelease(ind, Qt::LeftButton, {}, outside);
    ind->hide();
    EXPECT_TRUE(page.notes.empty());
}

TEST(IndicatorImpl, SameLabelTwiceRedrawsOnce)
{
    CKVProcessIndicator ind;
    CKVCircularProgressIndicatorImpl *impl = ind.GetIndicatorImpl();
    // Two calls return the same pointer, so the drawing part is created once and then reused.
    ASSERT_EQ(impl, ind.GetIndicatorImpl()) << "made once and kept";
    const int before = impl->RedrawCount();
    ind.SetLabel(QStringLiteral("正转"));
    ind.SetLabel(QStringLiteral("正转"));
    // Setting the same label twice raises the redraw count by one, so the second call changes
    // nothing.
    EXPECT_EQ(impl->RedrawCount(), before + 1);
    EXPECT_EQ(impl->SubGauges()[1].text, QStringLiteral("正转"));
}

TEST(IndicatorImpl, TextsAreLaidOutInACentredSquare)
{
    CKVCircularProgressIndicatorImpl impl;
    impl.Scales() = {8.0};                       // inset 10 on every side
    // Worked example: with the 10-pixel inset, the usable area is 300x120, so the square's side is
    // 120. Centred across the width, its x is 10 + (300 - 120) / 2 = 100, and its y is 10.
    impl.SetFrameRect(QRectF(0, 0, 320, 140));   // wide: the square is as high as the frame
    const auto &g = impl.SubGauges();

    // A label alone: centred in the whole square at 0.3 of its height.
    impl.SetLabel(QStringLiteral("开始"));
    impl.ReposAllSubGauges();
    EXPECT_FALSE(g[0].visible);
    ASSERT_TRUE(g[1].visible);
    EXPECT_EQ(g[1].rect, QRectF(100, 10, 120, 120));
    // 36 is 0.3 of the square's 120-pixel height.
    EXPECT_DOUBLE_EQ(g[1].fontSize, 36.0);
    EXPECT_EQ(g[1].vAlign, 2);

    // With a centre text: it takes the upper two thirds, the label the lower third.
    impl.SetCenterText(QStringLiteral("50%"));
    impl.ReposAllSubGauges();
    ASSERT_TRUE(g[0].visible);
    // Two thirds of 120 is 80, so the centre text gets (100,10,120,80); the expected 32 is 0.4 of
    // that 80.
    EXPECT_EQ(g[0].rect, QRectF(100, 10, 120, 80));
    EXPECT_DOUBLE_EQ(g[0].fontSize, 32.0);
    // The lower third is 40 high, starting at y = 90. The label is 60 wide, centred at x = 100 +
    // (120 - 60) / 2 = 130. Its font of 12 is 0.3 of 40.
    EXPECT_EQ(g[1].rect, QRectF(130, 90, 60, 40));
    EXPECT_DOUBLE_EQ(g[1].fontSize, 12.0);
    EXPECT_EQ(g[1].vAlign, 0);

    // An empty label hides sub-gauge 1; the centre text keeps the whole square.
    impl.SetLabel(QString());
    impl.ReposAllSubGauges();
    EXPECT_FALSE(g[1].visible);
    EXPECT_EQ(g[0].rect, QRectF(100, 10, 120, 120));

    // The options can hide the centre text or every text.
    CircularProgressIndicatorOptions o = impl.GetOptions();
    // Hiding the centre text hides sub-gauge 0 even though a centre text is still set. The label
    // then returns to its lone-label alignment.
    o.m_bHideCenterText = 1;
    impl.SetOptions(o);
    impl.SetLabel(QStringLiteral("开始"));
    impl.ReposAllSubGauges();
    EXPECT_FALSE(g[0].visible);
    EXPECT_EQ(g[1].vAlign, 2);
    o.m_bHideTexts = 1;
    impl.SetOptions(o);
    impl.ReposAllSubGauges();
    // m_bHideTexts hides the label too, even with the label set.
    EXPECT_FALSE(g[1].visible);
}

TEST(IndicatorImpl, MarqueeRunsUntilStopped)
{
    CKVProcessIndicator ind;
    ind.resize(120, 120);
    CKVCircularProgressIndicatorImpl *impl = ind.GetIndicatorImpl();
    EXPECT_FALSE(impl->IsMarqueeRunning());
    impl->StartMarquee(TRUE, 0.0);
    EXPECT_TRUE(impl->IsMarqueeRunning());
    const QImage a = ind.grab().toImage();
    // Waits up to 10000 ms for a grabbed frame that differs from the first, so a running marquee
    // must change the picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ind.grab().toImage() != a; }, 10000)) << "the marquee turns";
    impl->StartMarquee(FALSE, 0.0);
    EXPECT_FALSE(impl->IsMarqueeRunning());
}
