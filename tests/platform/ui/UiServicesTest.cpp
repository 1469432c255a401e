/*
 * Tests the UI services layer in two forms. The scripted form records each call and answers from
 * queued values or a default; the Qt form shows real message boxes, file dialogs and desktop
 * alerts. Because a modal call blocks the test in its own loop, helpers answer it from timers on
 * qApp that poll the top-level widgets until the window is up. Calls made on a worker thread are
 * expected to run on the GUI thread while the test spins the event loop. Once the program is
 * closing, the tests expect nothing to be shown except inside a ClosingWordScope.
 */
#include "platform/PopupWindow.h"
#include "platform/UiServices.h"
#include "support/ModalBox.h"
#include "support/PopupCloseCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace platform;

namespace {

// Clicks the button with the given text on the next message box that opens, and notes the
// thread the box was made on.
struct BoxClicker
{
    // The wanted text is compared with each button's text after its '&' mnemonic marks are
    // removed, so "Yes" matches "&Yes".
    explicit BoxClicker(const char *button) : buttonText(QString::fromUtf8(button)) {}
    QString buttonText;
    QThread *boxThread = nullptr;
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;

    // The timer belongs to qApp, so Poll runs on the GUI thread, inside the nested loop of a box's
    // exec, about 20 ms later.
    void Arm()
    {
        QTimer::singleShot(20, qApp, [this] { Poll(); });
    }
    void Poll()
    {
        // The box's thread, text, title and icon are noted before a button is looked for. If no
        // visible box has a matching standard button, Poll re-arms and tries again 20 ms later.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            boxThread = box->thread();
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenIcon = box->icon();
            for (QAbstractButton *b : box->buttons())
                if (box->standardButton(b) != QMessageBox::NoButton && b->text().remove('&') == buttonText) {
                    b->click();
                    return;
                }
        }
        Arm();
    }
};

}

TEST(UiServices, WorkerGetsTheScriptedAnswerFromTheGuiThread)
{
    // IDNO is queued, so the recorded MessageBox call must come back with it even though the
    // caller is a worker thread.
    auto scripted = std::make_shared<ScriptedUiServices>();
    ScopedUiServices use(scripted);
    scripted->PushAnswer(IDNO);
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = Ui().AskYesNo("是否改写P8006的值？", "提示") ? IDYES : IDNO;
        done = true;
    });
    // qWaitFor keeps the GUI event loop turning, which the worker's call needs in order to run on
    // the GUI thread; it gives up after 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(answer, IDNO);
    const auto calls = scripted->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, ScriptedUiServices::Kind::MessageBox);
    EXPECT_EQ(calls[0].text, QString("是否改写P8006的值？"));
    EXPECT_EQ(calls[0].caption, QString("提示"));
    // AskYesNo reaches the services as a MessageBox call of type MB_YESNO | MB_ICONQUESTION.
    EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(calls[0].onGuiThread);
}

TEST(UiServices, ScriptedAnswersFirstButtonWhenNothingIsQueued)
{
    auto scripted = std::make_shared<ScriptedUiServices>();
    ScopedUiServices use(scripted);
    struct Case
    {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},         {MB_OKCANCEL | MB_ICONQUESTION, IDOK}, {MB_YESNO, IDYES},
        {MB_YESNOCANCEL, IDYES}, {MB_ABORTRETRYIGNORE, IDABORT},      {MB_RETRYCANCEL, IDRETRY},
    };
    // With nothing queued, each type answers its first button; for example MB_ABORTRETRYIGNORE
    // gives IDABORT and MB_RETRYCANCEL gives IDRETRY.
    for (const Case &c : cases)
        EXPECT_EQ(Ui().MessageBox("t", "c", c.type), c.answer) << c.type;
    // An empty file or colour queue answers as a cancel, with no value; values are returned only
    // after PushFile or PushColour.
    EXPECT_FALSE(Ui().FileDialog({}).has_value());
    EXPECT_FALSE(Ui().ChooseColour(RGB(1, 2, 3)).has_value());
    scripted->PushFile(QString("/tmp/a.KVF"));
    scripted->PushColour(RGB(4, 5, 6));
    EXPECT_EQ(Ui().FileDialog({}).value(), QString("/tmp/a.KVF"));
    EXPECT_EQ(Ui().ChooseColour(0).value(), RGB(4, 5, 6));
    scripted->SetShellOpenResult(false);
    EXPECT_FALSE(Ui().ShellOpen("/nowhere"));
}

// The file dialog gives back the name the user typed, whatever it holds: quotes, blanks and
// non-ASCII characters are part of the name (the dialog's own reading takes a quoted part as a
// list of names). Saving adds the extension; opening takes a file that is there.
TEST(UiServices, QtFileDialogTakesTheNameAsTyped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name mixes blanks, single and double quotes and a CJK character, and must reach the
    // result unchanged.
    const QString name = QString::fromUtf8("my proj 'q' \"d\" 程");
    const struct {
        const char *what;
        bool save;
        QString typed;
        std::optional<QString> chosen;
    } cases[] = {
        {"save, quotes", true, name, dir.filePath(name + ".KVF")},
        {"open, quotes", false, name + ".KVF", dir.filePath(name + ".KVF")},
        {"save, plain", true, QStringLiteral("plain"), dir.filePath("plain.KVF")},
        {"open, a file not there", false, QStringLiteral("\"x\".KVF"), std::nullopt},
    };
    QtUiServices qt;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FileDialogRequest request;
        request.save = c.save;
        // The filter is given as "label(pattern)|pattern||" pairs ending in "||".
        request.filter = QStringLiteral("Korvane File(*.KVF)|*.KVF||");
        request.defaultExt = QStringLiteral("KVF");
        request.initialDir = dir.path();
        request.fileMustExist = !c.save;
        request.overwritePrompt = false;
        bool okEnabled = false;
        // The poll is a std::function so it can schedule a copy of itself. Its references to c and
        // okEnabled stay valid because FileDialog blocks until the dialog closes.
        std::function<void()> poll = [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dlg = qobject_cast<QFileDialog *>(w);
                // The line edit and button box are found by their object names inside the visible
                // QFileDialog.
                auto *edit = dlg && dlg->isVisible() ? dlg->findChild<QLineEdit *>("fileNameEdit") : nullptr;
                auto *buttons = dlg ? dlg->findChild<QDialogButtonBox *>("buttonBox") : nullptr;
                if (!edit || !buttons)
                    continue;
                edit->setFocus();
                edit->selectAll();
                edit->insert(c.typed);  // as typed (the key simulation knows no CJK keys)
                QPushButton *ok = buttons->button(c.save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
                okEnabled = ok && ok->isEnabled();
                if (okEnabled)
                    ok->click();
                // If OK was disabled or the click left the dialog open, it is rejected so that
                // FileDialog returns and the case can check for no result.
                if (dlg->isVisible())
                    dlg->reject();
                return;
            }
            QTimer::singleShot(20, qApp, poll);
        };
        QTimer::singleShot(20, qApp, poll);
        const std::optional<QString> got = qt.FileDialog(request);
        EXPECT_EQ(got, c.chosen);
        // OK must be enabled exactly when a name is expected back: a name that does not exist
        // disables Open when fileMustExist is set.
        EXPECT_EQ(okEnabled, c.chosen.has_value());
        if (c.save && got) {
            QFile f(*got);  // made, as the program's save would, for the open case after it
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
}

TEST(UiServices, QtMessageBoxMapsButtonsToAnswers)
{
    QtUiServices qt;
    // Each case pairs a type word with the button to click, the answer expected back and the icon
    // the box must show; MB_ICONERROR shows as Critical.
    struct Case
    {
        UINT type;
        const char *click;
        int answer;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, "OK", IDOK, QMessageBox::Information},
        {MB_OKCANCEL | MB_ICONQUESTION, "Cancel", IDCANCEL, QMessageBox::Question},
        {MB_YESNO | MB_ICONERROR, "No", IDNO, QMessageBox::Critical},
        {MB_YESNOCANCEL | MB_ICONWARNING, "Yes", IDYES, QMessageBox::Warning},
        {MB_ABORTRETRYIGNORE, "Ignore", IDIGNORE, QMessageBox::NoIcon},
        {MB_RETRYCANCEL, "Retry", IDRETRY, QMessageBox::NoIcon},
    };
    for (const Case &c : cases) {
        // A fresh clicker per case, armed before the blocking call, so its poll runs inside that
        // case's box.
        BoxClicker clicker(c.click);
        clicker.Arm();
        EXPECT_EQ(qt.MessageBox("text", "caption", c.type), c.answer) << c.click;
        EXPECT_EQ(clicker.seenIcon, c.icon) << c.click;
        EXPECT_EQ(clicker.seenTitle, QString("caption"));
    }
}

// A box is as wide as its caption needs, and a text too long for the screen (a long result list)
// scrolls inside a box that fits, with the same buttons and answers.
TEST(UiServices, QtBoxShowsItsWholeCaptionAndFitsTheScreen)
{
    QtUiServices qt;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString caption = QStringLiteral("Parameter Read Results of the whole parameter table");
    QString longList;
    // 400 lines make a text taller than any screen. The index is four zero-padded hex digits, so i
    // = 255 gives "P00ff".
    for (int i = 0; i < 400; ++i)
        longList += QStringLiteral("[Read failed] [P%1] [Name %1]\n").arg(i, 4, 16, QLatin1Char('0'));
    struct Case
    {
        const char *what;
        QString text;
        bool scrolls;
    } cases[] = {{"short", QStringLiteral("text"), false}, {"long list", longList, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QSize shown;
        bool scrolled = false;
        int titleNeeds = 0;
        WhenModalUp<QDialog> user("the box", [&](QDialog &box) {
            // The 20 ms wait processes events before the box is measured.
            QTest::qWait(20);
            shown = box.frameGeometry().size();
            titleNeeds = box.fontMetrics().horizontalAdvance(caption);
            // A long text is expected inside a QPlainTextEdit, and its presence is what marks the
            // box as scrolling.
            scrolled = box.findChild<QPlainTextEdit *>() != nullptr;
            for (QAbstractButton *b : box.findChildren<QAbstractButton *>())
                if (b->text().remove(QLatin1Char('&')) == QStringLiteral("No"))
                    b->click();
        });
        EXPECT_EQ(qt.MessageBox(c.text, caption, MB_YESNO), IDNO);
        EXPECT_EQ(scrolled, c.scrolls);
        // The box's frame must be at least as wide as the caption's advance in the box's own font.
        EXPECT_GE(shown.width(), titleNeeds);
        EXPECT_LE(shown.height(), screen.height());
    }
}

TEST(UiServices, QtBoxAskedFromAWorkerIsMadeOnTheGuiThread)
{
    // The real Qt services are installed here, so the box is a real QMessageBox found by the
    // clicker.
    ScopedUiServices use(std::make_shared<QtUiServices>());
    BoxClicker clicker("Yes");
    clicker.Arm();
    std::atomic<bool> done{false}, yes{false};
    std::thread worker([&] {
        yes = Ui().AskYesNo("question", "title");
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(yes);
    // The box must be created on the GUI thread even though the worker asked for it.
    EXPECT_EQ(clicker.boxThread, qApp->thread());
    EXPECT_EQ(clicker.seenText, QString("question"));
}

TEST(UiServices, PlainDesktopAlertClosesItselfAfterItsTime)
{
    QtUiServices qt;
    DesktopAlertRequest r;
    // Seconds become the popup's auto-close time in milliseconds: 1 gives 1000.
    r.seconds = 1;
    r.text = "恭喜您，操作成功！";
    r.caption = "温馨提示：";
    r.pos = QPoint(40, 30);
    qt.DesktopAlert(r);
    // QPointer turns null if the popup is deleted, so later checks do not touch a destroyed
    // widget.
    QPointer<PopupWindow> popup;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PopupWindow *>(w))
            popup = p;
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->GetCaption(), QString("温馨提示："));
    EXPECT_EQ(popup->pos(), QPoint(40, 30));
    EXPECT_EQ(popup->GetAutoCloseTime(), 1000);
    ExpectClosesAfterItsTime(popup.data(), 1000);
}

namespace {

// The program's close for one test: taken at once, or at the first call a worker hands to the
// GUI thread (after the worker's own look, before the call's turn).
class CloseTaken : public QObject
{
public:
    // Removing the filter and clearing the closing flag stops one test's close from leaking into
    // the next.
    ~CloseTaken() override
    {
        qApp->removeEventFilter(this);
        SetProgramClosing(false);
    }
    void Now() { SetProgramClosing(true); }
    void AtTheNextHandedCall() { qApp->installEventFilter(this); }

protected:
    // Any event in the user range is taken as a call handed to the GUI thread, and it sets the
    // close before that call is handled. Returning false lets the event be delivered as usual.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser)
            SetProgramClosing(true);
        return false;
    }
};

// A box whose own loop raises another box, as a page's verdict arriving under the close's
// question would.
class BoxInsideABox : public ScriptedUiServices
{
protected:
    // The outer box is recorded first, and only then is the inner one asked, as it would be from
    // inside the outer box's loop.
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        const int answer = ScriptedUiServices::DoMessageBox(text, caption, type, owner);
        if (text == QStringLiteral("outer"))
            inner = Ui().MessageBox(QStringLiteral("inner"), QStringLiteral("page"), MB_YESNO);
        return answer;
    }

public:
    int inner = 0;
};

}

// Once the close is taken nothing is shown and each call answers as its Escape would; the close's
// own word is shown, but not what comes up in that box's loop.
TEST(UiServicesClosing, NothingIsShownOnceTheCloseIsTakenButTheClosesOwnWord)
{
    auto scripted = std::make_shared<BoxInsideABox>();
    ScopedUiServices use(scripted);
    CloseTaken close;
    close.Now();
    // Each call answers as Escape would: MB_OKCANCEL gives IDCANCEL and AskYesNo gives false.
    // Alerts and notices are dropped, so no call is recorded.
    EXPECT_EQ(Ui().MessageBox("t", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_FALSE(Ui().AskYesNo("t", "c"));
    EXPECT_FALSE(Ui().FileDialog({}).has_value());
    EXPECT_FALSE(Ui().ChooseColour(RGB(1, 2, 3)).has_value());
    Ui().DesktopAlert({});
    Ui().Notice("t", "c", nullptr, "k");
    EXPECT_TRUE(scripted->Calls().empty());
    {
        // Only inside this scope is the close's own word shown. The inner box raised in its loop
        // is still suppressed and answers IDNO, the Escape answer of MB_YESNO.
        const ClosingWordScope word;
        EXPECT_EQ(Ui().MessageBox("outer", "close", MB_OK), IDOK);
    }
    EXPECT_EQ(scripted->inner, IDNO);
    EXPECT_EQ(scripted->Texts(ScriptedUiServices::Kind::MessageBox), QStringList{"outer"});
}

// A worker's box whose turn on the GUI thread comes after the close was taken is not shown,
// unless it is the close's own word.
TEST(UiServicesClosing, AWorkersBoxWhoseTurnComesAfterTheCloseIsNotShown)
{
    for (const bool closesOwnWord : {false, true}) {
        auto scripted = std::make_shared<ScriptedUiServices>();
        ScopedUiServices use(scripted);
        CloseTaken close;
        close.AtTheNextHandedCall();
        std::atomic<int> answer{0};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            // The scope is made on the worker, so the test checks that it still counts when the
            // call is handed to the GUI thread.
            std::optional<ClosingWordScope> word;
            if (closesOwnWord)
                word.emplace();
            answer = Ui().MessageBox("worker", "c", MB_YESNO);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
        worker.join();
        EXPECT_TRUE(ProgramClosing());
        // The shown word gets the scripted default first button, IDYES; the suppressed box answers
        // IDNO as Escape.
        EXPECT_EQ(answer, closesOwnWord ? IDYES : IDNO) << closesOwnWord;
        EXPECT_EQ(scripted->Calls().size(), closesOwnWord ? 1u : 0u) << closesOwnWord;
    }
}
