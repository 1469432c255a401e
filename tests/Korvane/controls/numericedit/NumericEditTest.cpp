/*
 * Tests the key filtering of the decimal box and of the integer range box. The Prepare, Marked and
 * Type helpers write a box's text with '|' for the caret or the selection's two ends, and '\b' for
 * Backspace. Each table case starts from such a text, types keys, and compares the text with the
 * caret put back in. Beyond typing, the tests check that the shortcuts, clipboard paste, drag and
 * drop, input-method commits, the context-menu paste and Delete all pass through the same filter.
 * For CIntRangeEdit they check clamping into [m_nMin, m_nMax], the removal of a leading zero, and
 * that ParseValue saturates instead of overflowing.
 */
#include "controls/EditDoubleNum.h"
#include "controls/IntRangeEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Puts text into the box with the caret (or a selection) where '|' marks (or between two '|').
void Prepare(QLineEdit &e, const QString &marked)
{
    const qsizetype a = marked.indexOf('|');
    // The second mark is searched from just after the first. Its index still counts the first '|',
    // so the selection length subtracts one. Worked example: "1|2|34" gives a = 1, b = 3, text
    // "1234", and a selection from 1 of length 1, which is "2".
    const qsizetype b = marked.indexOf('|', a + 1);
    QString t = marked;
    t.remove('|');
    e.setText(t);
    if (a < 0)
        e.setCursorPosition(static_cast<int>(t.size()));
    else if (b < 0)
        e.setCursorPosition(static_cast<int>(a));
    else
        e.setSelection(static_cast<int>(a), static_cast<int>(b - a - 1));
}

// The box's text with '|' at the caret (no selection).
QString Marked(const QLineEdit &e)
{
    QString t = e.text();
    if (!e.hasSelectedText())
        t.insert(e.cursorPosition(), '|');
    return t;
}

void Type(QWidget &w, const QString &keys)
{
    for (QChar c : keys) {
        // '\b' becomes a Backspace key. Every other character is typed as a single key, so each
        // one is filtered separately.
        if (c == '\b')
            QTest::keyClick(&w, Qt::Key_Backspace);
        else
            QTest::keyClicks(&w, QString(c));
    }
}

struct EditCase
{
    const char *what;
    const char *start;  // text with caret marks
    const char *keys;   // '\b' = backspace
    const char *result; // text with the caret mark
};

}

TEST(EditDoubleNum, TypingFollowsTheRules)
{
    // "12.345" ends as "12.34", so two decimals are accepted and the third is refused.
    const EditCase cases[] = {
        {"third decimal refused, caret kept", "", "12.345", "12.34|"},
        {"sign in the middle dropped", "1|23", "-", "1|23"},
        {"sign at the start", "|123", "-", "-|123"},
        {"plus at the start", "|5", "+", "+|5"},
        {"point into a number with one", "1.5|", ".", "1.5|"},
        {"backspace leaving a leading point undone", "1|.5", "\b", "1|.5"},
        {"leading point refused", "", ".", "|"},
        {"letters and blanks dropped", "", "1a b2", "12|"},
        {"backspace normally", "12|", "\b", "1|"},
        {"decimals after the point", "-3.|", "7", "-3.7|"},
    };
    for (const EditCase &c : cases) {
        CEditDoubleNum e;
        Prepare(e, c.start);
        Type(e, c.keys);
        EXPECT_EQ(Marked(e), QString(c.result)) << c.what;
    }
}

TEST(EditDoubleNum, SecondSignDroppedEvenOverTheWholeText)
{
    CEditDoubleNum e;
    Prepare(e, "|-123|");
    Type(e, "+");
    EXPECT_EQ(e.text(), QString("-123"));
}

TEST(EditDoubleNum, RefusedKeyRestoresTheSelection)
{
    CEditDoubleNum e;
    e.m_nMaxLen = 4;
    Prepare(e, "1|2|34");
    // The 9 replaces the selected "2", so the text stays 4 long and fits m_nMaxLen = 4. With
    // m_nMaxLen = 3, the same edit is undone.
    Type(e, "9");  // "1934" fits
    EXPECT_EQ(e.text(), QString("1934"));
    Prepare(e, "1|2|34");
    e.m_nMaxLen = 3;
    Type(e, "9");  // still 4 long: undone with the selection back
    EXPECT_EQ(e.text(), QString("1234"));
    EXPECT_EQ(e.selectedText(), QString("2"));
}

TEST(EditDoubleNum, NoDecimalsRefusesEveryPoint)
{
    CEditDoubleNum e;
    e.m_nDecimals = 0;
    e.m_nMaxLen = 12;
    Type(e, "1.5.");
    EXPECT_EQ(e.text(), QString("15"));
    // The box already holds "15", so the 13 digits typed stop once the text reaches 12 characters.
    Type(e, "1234567890123");
    EXPECT_EQ(e.text().size(), 12);
}

// The standard editing keys keep working in both boxes: Ctrl+A selects all and the digits typed
// next replace it, Ctrl+C copies, Ctrl+V pastes what the filter lets through, Ctrl+X cuts, Home,
// End and Shift with the arrows move and select; any other control letter is dropped.
TEST(NumericEdits, StandardEditingKeysWorkThroughTheFilter)
{
    CEditDoubleNum d;
    CIntRangeEdit i;
    i.m_nMax = 1000;
    // Both boxes run the same checks through their QLineEdit base, and SCOPED_TRACE names the box
    // in any failure.
    for (QLineEdit *e : {static_cast<QLineEdit *>(&d), static_cast<QLineEdit *>(&i)}) {
        SCOPED_TRACE(e == &d ? "EditDoubleNum" : "IntRangeEdit");
        Prepare(*e, "200");
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(e->selectedText(), QString("200"));
        Type(*e, "5");
        EXPECT_EQ(Marked(*e), QString("5|")) << "the digit replaces the selection";

        Prepare(*e, "|123|");
        QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("123"));
        // Pasting "4x5" after "1" gives "145": the letter is dropped by the same filter as typing.
        QGuiApplication::clipboard()->setText("4x5");
        Prepare(*e, "1|");
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->text(), QString("145")) << "what is pasted goes through the filter";
        Prepare(*e, "|14|5");
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(e->text(), QString("5"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("14"));

        Prepare(*e, "678");
        QTest::keyClick(e, Qt::Key_Home);
        QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(e->selectedText(), QString("6"));
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(e->selectedText(), QString("8"));
        // Ctrl+B is not a standard editing key, so it is dropped and the text stays.
        QTest::keyClick(e, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(e->text(), QString("678"));
    }
}

TEST(EditDoubleNum, PastedDroppedAndComposedTextIsFiltered)
{
    CEditDoubleNum e;
    QGuiApplication::clipboard()->setText("12.345abc");
    // Shift+Insert pastes "12.345abc" as "12.34": the letters and the third decimal are dropped.
    QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e.text(), QString("12.34"));

    e.clear();
    e.show();
    QMimeData mime;
    mime.setText("-7x.1.");
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drop must follow an accepted drag-enter, since only the widget that accepted the entry
    // gets the drop.
    QApplication::sendEvent(&e, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&e, &drop);
    // "-7x.1." becomes "-7.1": the letter and the second point are dropped.
    EXPECT_EQ(e.text(), QString("-7.1"));

    e.clear();
    QInputMethodEvent im;
    // The committed "3a.x" keeps "3."; a trailing point with no decimals yet is allowed.
    im.setCommitString("3a.x");
    QApplication::sendEvent(&e, &im);
    EXPECT_EQ(e.text(), QString("3."));
}

TEST(EditDoubleNum, ContextMenuPasteIsFiltered)
{
    CEditDoubleNum e;
    e.show();
    QGuiApplication::clipboard()->setText(".5x9");
    Prepare(e, "1|");
    bool triggered = false;
    // The menu's event loop blocks the sendEvent below. This timer fires inside that loop,
    // triggers the standard "edit-paste" action and closes the menu, so sendEvent returns.
    QTimer::singleShot(50, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                if (a->objectName() == "edit-paste") {
                    a->trigger();
                    triggered = true;
                }
            menu->close();
        }
    });
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), e.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&e, &ev);
    EXPECT_TRUE(triggered);
    // ".5x9" pasted after "1" gives "1.59". The leading point is accepted here because a digit
    // comes before it.
    EXPECT_EQ(e.text(), QString("1.59"));
}

TEST(EditDoubleNum, DeleteKeyIsChecked)
{
    CEditDoubleNum e;
    Prepare(e, "|1.5");
    QTest::keyClick(&e, Qt::Key_Delete);  // would leave ".5"
    EXPECT_EQ(e.text(), QString("1.5"));
    Prepare(e, "1|2");
    QTest::keyClick(&e, Qt::Key_Delete);
    // Deleting the "2" is an allowed edit and goes through.
    EXPECT_EQ(e.text(), QString("1"));
}

TEST(IntRangeEdit, TypingKeepsTheValueInRange)
{
    // The range is 0 to 1000. "9999" is clamped to 1000, and "-5" to 0. "025" and "05" lose their
    // leading zero, with the caret put at the end.
    const EditCase cases[] = {
        {"fourth digit above the maximum", "999|", "9", "1000|"},
        {"last digit deleted", "5|", "\b", "|"},
        {"minus before 5", "|5", "-", "0|"},
        {"zero before 25", "|25", "0", "25|"},
        {"zero into an empty box", "", "0", "0|"},
        {"point dropped", "12|", ".", "12|"},
        {"sign after the start", "1|2", "-", "12|"},
        {"digits", "", "42", "42|"},
        {"leading zero left by a backspace", "1|05", "\b", "5|"},
    };
    for (const EditCase &c : cases) {
        CIntRangeEdit e;
        e.m_nMin = 0;
        e.m_nMax = 1000;
        Prepare(e, c.start);
        Type(e, c.keys);
        EXPECT_EQ(Marked(e), QString(c.result)) << c.what;
    }
}

TEST(IntRangeEdit, SignOverASignKeepsTextAndSelection)
{
    CIntRangeEdit e;
    // With -10 to 10 both signs are valid. "+" typed before "-5" would give a second sign, so text
    // and caret stay. "-" before "5" is accepted.
    e.m_nMin = -10;
    e.m_nMax = 10;
    Prepare(e, "|-5");
    Type(e, "+");
    EXPECT_EQ(Marked(e), QString("|-5"));
    Prepare(e, "|5");
    Type(e, "-");
    EXPECT_EQ(Marked(e), QString("-|5"));
}

// A text starting with '0' is replaced by its value, and that value is the one kept inside
// the range: a range that does not hold 0 must not end up showing 0.
TEST(IntRangeEdit, LeadingZeroIsDroppedInsideTheRange)
{
    const struct
    {
        int min, max;
        const char *start, *keys, *result;
    } cases[] = {
        {0, 1000, "|3", "0", "3|"},
        {0, 1000, "", "0", "0|"},
        {5, 10, "", "0", "5|"},       // 0 is below the minimum
        {-100, -10, "", "0", "-10|"},  // and above the maximum
    };
    // The single "0" on an empty box is clamped into the range: 5 for 5..10 and -10 for -100..-10.
    for (const auto &c : cases) {
        CIntRangeEdit e;
        e.m_nMin = c.min;
        e.m_nMax = c.max;
        Prepare(e, c.start);
        Type(e, c.keys);
        EXPECT_EQ(Marked(e), QString(c.result)) << c.min << ".." << c.max << " " << c.start;
    }
}

TEST(IntRangeEdit, LongNumbersDoNotOverflow)
{
    CIntRangeEdit e;
    e.m_nMin = -100;
    e.m_nMax = 1000;
    QGuiApplication::clipboard()->setText("99999999999999999999999");
    // A 23-digit paste does not overflow; the box shows the maximum, 1000.
    QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e.text(), QString("1000"));

    struct Case
    {
        const char *text;
        int value;
    } cases[] = {
        {"", 0},
        {"-", 0},
        {"12abc", 12},
        {"  42", 42},
        {"+7", 7},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    // ParseValue gives 0 for an empty text or a lone sign. It skips leading blanks, accepts '+',
    // and stops at the first non-digit. Values beyond int saturate to INT_MIN or INT_MAX.
    for (const Case &c : cases)
        EXPECT_EQ(CIntRangeEdit::ParseValue(c.text), c.value) << c.text;
}
