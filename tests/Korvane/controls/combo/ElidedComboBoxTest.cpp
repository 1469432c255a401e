#include "controls/ElidedComboBox.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// The closed box shows its choice whole where it fits; a choice too long for it is cut with
// "..." and told whole by the tool tip, which otherwise stays the box's own. The list offers
// every entry unchanged.
TEST(ElidedComboBox, ALongChoiceIsCutWithAMarkAndToldByItsTip)
{
    struct Case
    {
        const char *name;
        const char *text;
        int width;
        bool cut;
    } const cases[] = {
        {"a short value in a narrow box", "187.5000", 90, false},
        {"a long value in the same box", "200000000.000", 90, true},
        {"the long value in a wide box", "200000000.000", 260, false},
    };
    for (const Case &c : cases) {
        CElidedComboBox box;
        box.setToolTip(QStringLiteral("own tip"));
        box.addItem(QStringLiteral("1.000"));
        box.addItem(QString::fromLatin1(c.text));
        box.setCurrentIndex(1);
        box.resize(c.width, 24);
        box.show();
        const QString shown = box.ShownText();
        EXPECT_EQ(box.itemText(1), QString::fromLatin1(c.text)) << c.name;
        if (c.cut) {
            EXPECT_NE(shown, box.currentText()) << c.name;
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name << ": " << shown.toStdString();
            EXPECT_TRUE(box.currentText().startsWith(shown.chopped(1))) << c.name;
            EXPECT_EQ(box.TipText(), box.currentText()) << c.name;
        } else {
            EXPECT_EQ(shown, box.currentText()) << c.name;
            EXPECT_EQ(box.TipText(), QStringLiteral("own tip")) << c.name;
        }
    }
}

}
