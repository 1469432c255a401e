#include "platform/ModalWindowLog.h"
#include "support/LogCapture.h"
#include "support/ModalBox.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

// A log that ends inside a modal loop says which window holds it: every modal window is named
// as it comes up (a box with its text); a window that blocks nothing is not.
TEST(ModalWindowLog, NamesEveryModalWindowAsItComesUp)
{
    platform::InstallModalWindowLog();
    LogCapture log;

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("kvTestDialog"));
    dialog.setWindowTitle(QStringLiteral("设置"));
    {
        WhenModalUp<QDialog> user("the dialog", [](QDialog &up) { up.reject(); });
        dialog.exec();
    }
    EXPECT_TRUE(log.Contains("modal window up: QDialog \"kvTestDialog\" titled \"设置\""));

    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("端口已关闭"), QMessageBox::Ok);
    {
        WhenModalUp<QMessageBox> user("the box", [](QMessageBox &up) { up.button(QMessageBox::Ok)->click(); });
        box.exec();
    }
    EXPECT_TRUE(log.Contains("modal window up: QMessageBox \"\" titled \"提示\" saying \"端口已关闭\""));

    QWidget plain;
    plain.setObjectName(QStringLiteral("kvPlainWindow"));
    plain.show();
    EXPECT_FALSE(log.Contains("kvPlainWindow"));
}
