/*
 * Exercises the colour button: how Arrange splits its rectangle between a colour box and the
 * automatic text, what the button paints, and the popup palette that a left click opens. A
 * ButtonPage parent records the wParam of each WM_COMMAND it receives. This lets the tests check
 * that a palette choice sets the button's colour and sends the parent one BN_CLICKED with the
 * control id, while Escape sends nothing. The popup tests set a language file first. They end by
 * running deferred deletions and resetting the shared CLangText, so neither carries into later
 * tests.
 */
#include "controls/ColourPopup.h"
#include "controls/KVColorButton.h"

#include "LangText.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

class ButtonPage : public QWidget, public platform::MessageTarget
{
public:
    // The parent must be at least as large as the 80x22 buttons placed at (10,10) and (10,40), so
    // they are fully shown and can be clicked.
    ButtonPage() : platform::MessageTarget(this) { resize(300, 200); }
    std::vector<WPARAM> commands;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(w);
        // The message is recorded and then still passed to the base handling, so the page behaves
        // as it would without the recording.
        return platform::MessageTarget::WindowProc(msg, w, l);
    }
};

QImage Render(QWidget &w)
{
    // RGB32 has no alpha channel, so pixelColor compares against opaque colours.
    QImage img(w.size(), QImage::Format_RGB32);
    w.render(&img);
    return img;
}

void Mouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    // The global position comes from the widget's own mapping, so the event is consistent wherever
    // the popup appears on screen.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}

TEST(KVColorButton, AutomaticWithTextPutsASquareBoxLeftOfTheText)
{
    const QRect r(2, 2, 80, 18);
    // Worked example: with the automatic text, the box is a square as high as r (18), at r's left
    // edge, giving (2,2,18,18). The text takes the rest: x = 2 + 18 = 20 and width = 80 - 18 = 62.
    // Without it, the box is all of r and the text rect is null.
    const auto split = CKVColorButton::Arrange(r, true);
    EXPECT_EQ(split.box, QRect(2, 2, 18, 18));
    EXPECT_EQ(split.text, QRect(20, 2, 62, 18));
    const auto whole = CKVColorButton::Arrange(r, false);
    EXPECT_EQ(whole.box, r);
    EXPECT_TRUE(whole.text.isNull());
}

TEST(KVColorButton, PaintsAColourBoxAndLeavesTheAutomaticBoxUnfilled)
{
    CKVColorButton b;
    b.resize(100, 24);
    b.SetColor(RGB(255, 0, 0));
    QImage img = Render(b);
    // Without an automatic entry the box fills the button, so x = 30 is inside it.
    EXPECT_EQ(img.pixelColor(30, 12), QColor(255, 0, 0)) << "a colour fills the whole box";

    b.EnableAutomaticButton("Automatic", RGB(0, 0, 255));
    b.SetColor(kAutomaticColor);
    img = Render(b);
    const QColor face = b.palette().color(QPalette::Button);
    // For the automatic colour, the button face shows through at this point instead of the
    // automatic entry's blue.
    EXPECT_EQ(img.pixelColor(11, 12), face) << "no fill for the automatic colour";
    EXPECT_NE(img.pixelColor(11, 12), QColor(0, 0, 255));
}

TEST(KVColorButton, AChoiceFromThePaletteSetsTheColourAndClicksTheParent)
{
    GetLangText().m_strLangFile = QStringLiteral(KORVANE_SOURCE_DIR "/Korvane/config/english_US.ini");
    ButtonPage page;
    auto *b = new CKVColorButton(&page);
    platform::SetCtrlId(b, 1234);
    b->setGeometry(10, 10, 80, 22);
    b->SetColor(kAutomaticColor);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    QTest::mouseClick(b, Qt::LeftButton);
    // The popup is found as the application's active popup widget, so a null result means the
    // click opened nothing.
    auto *popup = qobject_cast<CColourPopup *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->m_nMarkedRow, -2) << "the automatic colour marks no cell";
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(b->GetColor(), kAutomaticColor);
    EXPECT_TRUE(page.commands.empty()) << "no choice, no click";

    QTest::mouseClick(b, Qt::LeftButton);
    popup = qobject_cast<CColourPopup *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    // The pointer moves onto the cell before the release, as a user's pointer would. The test
    // expects the cell at row 1, column 5 to yield pure blue.
    Mouse(popup, QEvent::MouseMove, popup->GetCellRect(1, 5).center());
    Mouse(popup, QEvent::MouseButtonRelease, popup->GetCellRect(1, 5).center());
    EXPECT_EQ(b->GetColor(), RGB(0, 0, 255));
    ASSERT_EQ(page.commands.size(), 1u);
    // MAKEWPARAM packs the control id 1234 into the low word and BN_CLICKED into the high word.
    EXPECT_EQ(page.commands[0], MAKEWPARAM(1234, BN_CLICKED));
    // Pending deferred deletions are run before the language text is reset, so nothing deleted
    // later still sees the test's language file.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetLangText() = CLangText();
}

namespace {

// With an automatic text, the palette shows an extra entry. Choosing it sets kAutomaticColor and
// clicks the parent like any cell. A button without that text gets no such entry.
TEST(KVColorButton, TheAutomaticEntryPutsTheDefaultColourBack)
{
    GetLangText().m_strLangFile = QStringLiteral(KORVANE_SOURCE_DIR "/Korvane/config/chinese_S.ini");
    ButtonPage page;
    auto *b = new CKVColorButton(&page);
    platform::SetCtrlId(b, 1234);
    b->setGeometry(10, 10, 80, 22);
    b->EnableAutomaticButton(QStringLiteral("默认"), RGB(255, 0, 255));
    b->SetColor(RGB(1, 2, 3));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    QTest::mouseClick(b, Qt::LeftButton);
    auto *popup = qobject_cast<CColourPopup *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->m_bHasAutomaticButton);
    EXPECT_EQ(popup->m_strAutomaticText, QStringLiteral("默认"));
    // The entry lies inside the palette and below the grid's last row.
    EXPECT_TRUE(popup->rect().contains(popup->m_rcAutomaticButton));
    EXPECT_GE(popup->m_rcAutomaticButton.top(), popup->GetCellRect(popup->m_nRows - 1, 0).bottom());
    int row = 0, col = 0;
    // HitTest reports row -3 for the automatic entry, unlike the -2 seen above when the automatic
    // colour marks no cell.
    ASSERT_TRUE(popup->HitTest(popup->m_rcAutomaticButton.center(), row, col));
    EXPECT_EQ(row, -3);
    Mouse(popup, QEvent::MouseMove, popup->m_rcAutomaticButton.center());
    Mouse(popup, QEvent::MouseButtonRelease, popup->m_rcAutomaticButton.center());
    EXPECT_EQ(b->GetColor(), kAutomaticColor);
    ASSERT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.commands[0], MAKEWPARAM(1234, BN_CLICKED));

    // Without an automatic text the palette has no such entry.
    CKVColorButton plain(&page);
    // This button lives on the stack and is declared after page, so it is destroyed first and
    // leaves the page's children on its own.
    plain.setGeometry(10, 40, 80, 22);
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    popup = qobject_cast<CColourPopup *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->m_bHasAutomaticButton);
    QTest::keyClick(popup, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetLangText() = CLangText();
}

}
