/*
 * Routes the program's message boxes, notices, file and colour dialogs, desktop alerts and shell
 * opens through a replaceable UiServices object. Each public UiServices call first checks whether
 * the program is closing, then asks BlockingCallAllowed, then hands its Do* step to the GUI thread
 * through RunOnGuiThread, which posts a GuiCallEvent and waits on a promise. QtUiServices carries
 * the steps out with Qt widgets; ScriptedUiServices records each call under its mutex and answers
 * from queues filled beforehand. Ui() makes a QtUiServices on first use unless SetUiServices
 * installed another, and MainWindow supplies the default parent. A process-wide closing flag and a
 * per-thread count of ClosingWordScopes decide which boxes are logged instead of shown.
 */
#include "platform/UiServices.h"

#include "platform/BlockingCheck.h"
#include "platform/ModalWindowLog.h"
#include "platform/PopupWindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <glog/logging.h>

#include <atomic>
#include <utility>
#include <future>

namespace platform {

namespace {

// Guards the current services pointer; Ui and SetUiServices read and replace it only while holding
// this lock.
std::mutex g_servicesLock;
// Empty until Ui or SetUiServices fills it.
std::shared_ptr<UiServices> &CurrentServices()
{
    static std::shared_ptr<UiServices> current;
    return current;
}

// A QPointer turns null when the widget is destroyed, so MainWindow then returns null rather than
// a dangling pointer.
QPointer<QWidget> &MainWindowRef()
{
    static QPointer<QWidget> w;
    return w;
}

// With no application object there is no GUI thread to hand calls to, so the caller counts as
// being on it and every call runs inline.
bool OnGuiThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// R must be default-constructible: when RunOnGuiThread returns false (a refused blocking call or a
// dropped call), the caller gets R{}, which is 0 for int, nullopt for an optional and false for
// bool.
template <class R>
R OnGui(const std::function<R()> &f)
{
    if (OnGuiThread())
        return f();
    R result{};
    RunOnGuiThread([&] { result = f(); });
    return result;
}

// "Text(*.txt)|*.txt|All(*.*)|*.*||" -> "Text(*.txt) (*.txt);;All(*.*) (*.*)"
QString QtFilter(const QString &filter)
{
    // Descriptions and patterns alternate. The example splits into six parts: "Text(*.txt)",
    // "*.txt", "All(*.*)", "*.*", "", "". Pairs start at 0, 2 and 4, and a last description
    // without a pattern is dropped by the i + 1 check.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // The empty pair that the trailing "||" makes ends the list.
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        QString patterns = parts[i + 1];
        // Qt separates several patterns with spaces, so "*.c;*.h" becomes "*.c *.h".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// The answer the scripted services give when no answer is queued: the first button in the order
// DoMessageBox lays them out.
int FirstButton(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

}

namespace {

// A call handed to the GUI thread. Qt queues the event under a lock of its own that race
// checkers cannot see; a release once the event (and the call in it) is built and an acquire
// where the GUI thread starts on it show them the order.
std::atomic<unsigned> g_guiCallHandOver{0};
// A fresh event type id is taken once, during static initialisation.
const QEvent::Type kGuiCallType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Posted with postEvent, which gives Qt ownership of the event; Qt deletes the event, and the call
// in it, after delivery.
class GuiCallEvent : public QEvent
{
public:
    explicit GuiCallEvent(std::function<void()> call) : QEvent(kGuiCallType), m_call(std::move(call))
    {
        // The release comes after m_call is built, so the acquire in GuiCallReceiver::event orders
        // the call's construction before the call runs.
        g_guiCallHandOver.fetch_add(1, std::memory_order_release);
    }
    std::function<void()> m_call;
};

class GuiCallReceiver : public QObject
{
public:
    // Events of any other type go on to QObject's own handling.
    bool event(QEvent *e) override
    {
        if (e->type() != kGuiCallType)
            return QObject::event(e);
        (void)g_guiCallHandOver.load(std::memory_order_acquire);
        // Runs on the receiver's thread, which is the application thread.
        static_cast<GuiCallEvent *>(e)->m_call();
        return true;
    }
};

// Lives on the application's thread for the rest of the process; made by the first caller.
QObject *GuiCallTarget()
{
    // A function-local static is initialised once even when workers race to it. The first call
    // needs an application object, because instance() is dereferenced here.
    static QObject *const target = [] {
        auto *receiver = new GuiCallReceiver;
        // Moved to the application thread so that its posted events are delivered by that thread's
        // event loop.
        receiver->moveToThread(QCoreApplication::instance()->thread());
        return receiver;
    }();
    return target;
}

}

// On the GUI thread, f runs inline and the result is true. On a worker, the result is false when
// BlockingCallAllowed refuses; otherwise the worker blocks until the GUI thread has run f. An
// exception thrown by f is stored in the promise, and get() rethrows it in the worker: only
// std::future_error is turned into false, and any other exception reaches the caller.
bool RunOnGuiThread(const std::function<void()> &f)
{
    if (OnGuiThread()) {
        f();
        return true;
    }
    if (!BlockingCallAllowed("RunOnGuiThread"))
        return false;
    // The worker waits on a promise that the GUI thread fulfils; when the call is dropped
    // unrun (the application is going away) the broken promise releases the worker.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // f is captured by reference, and the worker stays in finished.get() until the call has run,
    // so f outlives its use.
    QCoreApplication::postEvent(GuiCallTarget(), new GuiCallEvent([&f, done] {
        try {
            f();
            // The release comes before set_value, and the acquire after get() pairs with it, so
            // the worker sees whatever f wrote.
            g_guiCallHandOver.fetch_add(1, std::memory_order_release);
            done->set_value();
        } catch (...) {
            g_guiCallHandOver.fetch_add(1, std::memory_order_release);
            done->set_exception(std::current_exception());
        }
    }));
    try {
        finished.get();
    } catch (const std::future_error &) {
        return false;
    }
    (void)g_guiCallHandOver.load(std::memory_order_acquire);
    return true;
}

namespace {

// Set by SetProgramClosing and read from any thread.
std::atomic<bool> g_programClosing{false};
// The number of ClosingWordScopes alive on this thread. While it is positive, this thread's boxes
// are shown even while the program closes.
thread_local int t_closingWords = 0;

// A call the program's end leaves unshown, logged so that what it would have said is not lost.
// A box asked for on a worker crosses to the GUI thread in a queued call, and the close may be
// taken between the ask and its turn there: it is judged again at its turn, with the asker's
// leave to speak (a close's own word) as it was at the ask.
bool SilencedAtItsTurn(bool closingWord, const char *what, const QString &caption, const QString &text)
{
    // For example, with the closing flag set and no scope on the asking thread, the call is logged
    // and this returns true; the caller then gives its dismissal answer without showing anything.
    if (closingWord || !g_programClosing.load())
        return false;
    // Into the program's log, where its other records of boxes go.
    LOG(INFO) << "the program is closing; not shown: " << what << ' ' << caption.toStdString() << " | "
              << text.toStdString();
    return true;
}

// Judges by the asking thread's own count at the moment of the ask.
bool SilencedByClose(const char *what, const QString &caption, const QString &text)
{
    return SilencedAtItsTurn(t_closingWords > 0, what, caption, text);
}

// The close's own word lets only its own box through: what comes up in the loop the box runs
// (a page's verdict) is silenced again.
class ClosingWordSpent
{
public:
    // Saves the count and zeroes it, and the destructor restores it. Boxes raised on this thread
    // while this box's modal loop runs therefore need a scope of their own. Only MessageBox and
    // Notice hold one.
    ClosingWordSpent() : m_was(std::exchange(t_closingWords, 0)) {}
    ~ClosingWordSpent() { t_closingWords = m_was; }
    ClosingWordSpent(const ClosingWordSpent &) = delete;
    ClosingWordSpent &operator=(const ClosingWordSpent &) = delete;

private:
    int m_was;
};

}

void SetProgramClosing(bool closing)
{
    // Only the flag changes; boxes already up stay up.
    g_programClosing = closing;
}

bool ProgramClosing()
{
    return g_programClosing.load();
}

// Scopes nest: each one adds one to the count and takes it away again when it ends.
ClosingWordScope::ClosingWordScope()
{
    ++t_closingWords;
}

ClosingWordScope::~ClosingWordScope()
{
    --t_closingWords;
}

// The answer a box gives as if it were dismissed: Cancel where the box has one, No for Yes/No,
// Abort for Abort/Retry/Ignore, and OK otherwise.
int EscapeAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

// The close is judged twice, once on the asking thread and once at the call's turn on the GUI
// thread, with the leave the asker had at the ask. A refused blocking call gives IDCANCEL.
int UiServices::MessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner)
{
    if (SilencedByClose("message box", caption, text))
        return EscapeAnswer(type);
    // Read before `spent` zeroes the count, so the leave carries over to the GUI thread.
    const bool closingWord = t_closingWords > 0;
    const ClosingWordSpent spent;
    if (!BlockingCallAllowed("MessageBox"))
        return IDCANCEL;
    return OnGui<int>([&] {
        if (SilencedAtItsTurn(closingWord, "message box", caption, text))
            return EscapeAnswer(type);
        return DoMessageBox(text, caption, type, owner);
    });
}

// A silenced box gives IDNO and a refused one gives IDCANCEL, so both give false.
bool UiServices::AskYesNo(const QString &text, const QString &caption, QWidget *owner)
{
    return MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION, owner) == IDYES;
}

// nullopt for a silenced call, a refused call or a cancelled dialog. No ClosingWordSpent is held
// here, so the thread's count stays as it is while the dialog runs.
std::optional<QString> UiServices::FileDialog(const FileDialogRequest &request)
{
    if (SilencedByClose("file dialog", request.title, QString()))
        return std::nullopt;
    const bool closingWord = t_closingWords > 0;
    if (!BlockingCallAllowed("FileDialog"))
        return std::nullopt;
    return OnGui<std::optional<QString>>([&]() -> std::optional<QString> {
        if (SilencedAtItsTurn(closingWord, "file dialog", request.title, QString()))
            return std::nullopt;
        return DoFileDialog(request);
    });
}

// nullopt when the call is silenced or refused, or when the dialog is cancelled.
std::optional<COLORREF> UiServices::ChooseColour(COLORREF initial, QWidget *owner)
{
    if (SilencedByClose("colour dialog", QString(), QString()))
        return std::nullopt;
    const bool closingWord = t_closingWords > 0;
    if (!BlockingCallAllowed("ChooseColour"))
        return std::nullopt;
    return OnGui<std::optional<COLORREF>>([&]() -> std::optional<COLORREF> {
        if (SilencedAtItsTurn(closingWord, "colour dialog", QString(), QString()))
            return std::nullopt;
        return DoChooseColour(initial, owner);
    });
}

// Returns once the alert is shown; the result of RunOnGuiThread is not used.
void UiServices::DesktopAlert(const DesktopAlertRequest &request)
{
    if (SilencedByClose("desktop alert", request.caption, request.text))
        return;
    const bool closingWord = t_closingWords > 0;
    if (!BlockingCallAllowed("DesktopAlert"))
        return;
    RunOnGuiThread([&] {
        if (!SilencedAtItsTurn(closingWord, "desktop alert", request.caption, request.text))
            DoDesktopAlert(request);
    });
}

// Holds a ClosingWordSpent like MessageBox. Whether an existing notice box is updated or a new one
// is opened is decided by DoNotice.
void UiServices::Notice(const QString &text, const QString &caption, QWidget *owner, const QString &key,
                        bool onlyIfOpen)
{
    if (SilencedByClose("notice", caption, text))
        return;
    const bool closingWord = t_closingWords > 0;
    const ClosingWordSpent spent;
    if (!BlockingCallAllowed("Notice"))
        return;
    RunOnGuiThread([&] {
        if (!SilencedAtItsTurn(closingWord, "notice", caption, text))
            DoNotice(text, caption, owner, key, onlyIfOpen);
    });
}

// Not silenced by a close. False when the call is refused or dropped, or when the desktop could
// not open the target.
bool UiServices::ShellOpen(const QString &pathOrUrl)
{
    if (!BlockingCallAllowed("ShellOpen"))
        return false;
    return OnGui<bool>([&] { return DoShellOpen(pathOrUrl); });
}

// ---- Qt services

namespace {

// Only the icon bits are read. Any value other than the four listed gives no icon.
QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A text that would make the box taller than half the screen (a long result list): shown in a
// box of a size that fits, whose text scrolls.
bool NeedsScrolling(const QString &text, const QWidget *near)
{
    // Uses the near widget's screen, falling back to the primary screen. With no screen at all,
    // the text never scrolls.
    const QScreen *screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QFontMetrics fm(QApplication::font());
    // Measured with word wrap at 600 px wide and unlimited height. On a screen with 1000 px of
    // available height, any text taller than 500 px gets the scrolling box.
    const QRect need = fm.boundingRect(QRect(0, 0, 600, 100000), Qt::TextWordWrap, text);
    return need.height() > screen->availableGeometry().height() / 2;
}

}

int QtUiServices::DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner)
{
    InstallModalWindowLog();
    // Falls back to the main window, which may be null; the box then has no parent.
    QWidget *parent = owner ? owner : MainWindow();
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(caption);
    box.setIcon(IconOf(type));
    // The caption is shown whole: the box is at least as wide as its title needs.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(box.fontMetrics().horizontalAdvance(caption) + 160, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    struct Button
    {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons all;
    for (const Button &b : buttons)
        all |= b.button;
    // The default-button bits shifted down to an index: MB_DEFBUTTON2 (0x100) gives 1, the second
    // button in the list.
    const size_t def = (type & MB_DEFMASK) >> 8;
    int r = 0;
    if (NeedsScrolling(text, parent)) {
        QDialog dlg(parent);
        dlg.setWindowTitle(caption);
        auto *layout = new QVBoxLayout(&dlg);
        auto *view = new QPlainTextEdit(text, &dlg);
        view->setReadOnly(true);
        view->setObjectName(QStringLiteral("messageText"));
        layout->addWidget(view);
        // Offers the same standard buttons. done() returns the clicked StandardButton value, which
        // is what QMessageBox::exec returns, so both branches feed the same matching below.
        auto *row = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(all)), &dlg);
        layout->addWidget(row);
        QObject::connect(row, &QDialogButtonBox::clicked, &dlg,
                         [&](QAbstractButton *b) { dlg.done(int(row->standardButton(b))); });
        // An index beyond the buttons leaves no default.
        if (def < buttons.size())
            if (QPushButton *b = row->button(QDialogButtonBox::StandardButton(int(buttons[def].button))))
                b->setDefault(true);
        const QRect avail = (parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
                                ->availableGeometry();
        // At most 700 px wide and at most 90% of the available width; two thirds of the available
        // height.
        dlg.resize(std::min(700, avail.width() * 9 / 10), avail.height() * 2 / 3);
        r = dlg.exec();
    } else {
        box.setStandardButtons(all);
        if (def < buttons.size())
            box.setDefaultButton(buttons[def].button);
        r = box.exec();
    }
    // Turns the returned Qt button back into its numeric answer.
    for (const Button &b : buttons)
        if (r == b.button)
            return b.id;
    // Closed without a button: Cancel where there is one, else the only button.
    for (const Button &b : buttons)
        if (b.id == IDCANCEL || b.id == IDNO)
            return b.id;
    // Reached only when nothing matched: the first button's answer.
    return buttons.front().id;
}

namespace {

// The file name typed or picked, as it stands: Qt's own dialog reads a name holding a double quote
// as a list of quoted names ("a" "b") and would give back a part of it, or grey out Open.
class OneFileDialog : public QFileDialog
{
public:
    // The filter arrives in the pipe-separated form and is converted by QtFilter.
    OneFileDialog(const FileDialogRequest &request, QWidget *parent)
        : QFileDialog(parent, request.title, request.initialDir, QtFilter(request.filter)), m_request(request)
    {
    }

    // The chosen file when the name held a quote; else the dialog's own answer.
    std::optional<QString> m_literal;

    // A name without a double quote goes through Qt's usual handling. A quoted name is taken
    // whole: a folder is entered, a missing file keeps an open dialog up, and replacing an
    // existing file on save asks first when overwritePrompt is set. QDialog::accept is then called
    // directly, skipping QFileDialog's own reading of the name.
    void accept() override
    {
        const QString text = NameEdit() ? NameEdit()->text() : QString();
        if (!text.contains(QLatin1Char('"'))) {
            QFileDialog::accept();
            return;
        }
        const QString path = LiteralPath(text);
        const QFileInfo info(path);
        if (info.isDir()) {
            // The dialog stays open in the new folder with an empty name.
            setDirectory(path);
            NameEdit()->clear();
            return;
        }
        if (!m_request.save && !info.exists())
            return;
        if (m_request.save && info.exists() && m_request.overwritePrompt &&
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        // DoFileDialog returns this in preference to selectedFiles().
        m_literal = path;
        QDialog::accept();
    }

protected:
    // m_watching ensures the signal is connected once, even when the dialog is shown again.
    void showEvent(QShowEvent *e) override
    {
        QFileDialog::showEvent(e);
        // The widgets are made by now (a dialog of the desktop's own has none, and reads names
        // itself). Connected after the dialog's own handler, which judged the text as a list.
        QLineEdit *edit = NameEdit();
        if (edit && !m_watching) {
            m_watching = true;
            connect(edit, &QLineEdit::textChanged, this, [this] { FixOkButton(); });
            FixOkButton();
        }
    }

private:
    // Found by the object name of the widget-based dialog's own line edit; null when no such child
    // exists.
    QLineEdit *NameEdit() const { return findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }

    // Relative names are resolved against the dialog's current folder, and the default extension
    // is added when there is no suffix. With folder /home/u, default extension txt and text a"b,
    // the path is /home/u/a"b.txt.
    QString LiteralPath(const QString &text) const
    {
        QString path = QFileInfo(text).isAbsolute() ? text : directory().absoluteFilePath(text);
        if (!m_request.defaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).isDir())
            path += QLatin1Char('.') + m_request.defaultExt;
        return path;
    }

    // Acts only on quoted names, leaving all others to Qt. Save is always enabled; Open is enabled
    // only when the file exists.
    void FixOkButton()
    {
        QLineEdit *edit = NameEdit();
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QPushButton *ok = buttons ? buttons->button(m_request.save ? QDialogButtonBox::Save : QDialogButtonBox::Open) : nullptr;
        if (!edit || !ok || !edit->text().contains(QLatin1Char('"')))
            return;
        const QFileInfo info(LiteralPath(edit->text()));
        ok->setEnabled(m_request.save || info.exists());
    }

    FileDialogRequest m_request;
    bool m_watching = false;
};

}

// Reuses the visible box of the same key among the parent's direct children, updating its title
// and text. With onlyIfOpen and no such box, nothing happens. A new box is non-modal and deletes
// itself when closed, so this returns at once. With no parent, no search is made.
void QtUiServices::DoNotice(const QString &text, const QString &caption, QWidget *owner, const QString &key,
                            bool onlyIfOpen)
{
    QWidget *parent = owner ? owner : MainWindow();
    // The box of this owner and key, while it is up.
    const QString name = QStringLiteral("kvNotice:") + key;
    QMessageBox *box = nullptr;
    if (parent) {
        // When several are visible, the last one found is used.
        for (QMessageBox *b : parent->findChildren<QMessageBox *>(name, Qt::FindDirectChildrenOnly))
            if (b->isVisible())
                box = b;
    }
    if (!box) {
        if (onlyIfOpen)
            return;
        box = new QMessageBox(parent);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setStandardButtons(QMessageBox::Ok);
        box->setIcon(QMessageBox::Information);
    }
    box->setWindowTitle(caption);
    box->setText(text);
    box->show();
    box->raise();
}

std::optional<QString> QtUiServices::DoFileDialog(const FileDialogRequest &request)
{
    InstallModalWindowLog();
    OneFileDialog dlg(request, request.owner ? request.owner : MainWindow());
    // The toolkit's own dialog, whatever the desktop offers: a dialog of the desktop's (a GTK
    // platform theme's) is no window of the program's, so it would carry no "急停" and take no
    // stop key, and the names it reads are its own.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog without fileMustExist also takes names of files that do not exist.
    dlg.setFileMode(request.save ? QFileDialog::AnyFile
                                 : (request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (!request.overwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultExt.isEmpty())
        dlg.setDefaultSuffix(request.defaultExt);
    if (!request.initialName.isEmpty())
        dlg.selectFile(request.initialName);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // The quoted name the dialog took whole, if there was one.
    if (dlg.m_literal)
        return dlg.m_literal;
    if (dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().front();
}

std::optional<COLORREF> QtUiServices::DoChooseColour(COLORREF initial, QWidget *owner)
{
    // The toolkit's own dialog, as for files: the desktop's would carry no stop.
    const QColor c = QColorDialog::getColor(ColorFromRef(initial), owner ? owner : MainWindow(), QString(),
                                            QColorDialog::DontUseNativeDialog);
    // An invalid colour means the dialog was cancelled.
    if (!c.isValid())
        return std::nullopt;
    return RefFromColor(c);
}

void QtUiServices::DoDesktopAlert(const DesktopAlertRequest &request)
{
    // A window made by makeWindow is used when given. Otherwise a PopupWindow is built with a
    // centred, wrapped label in textColour that closes after seconds * 1000 ms; for example, 5
    // seconds gives 5000.
    QWidget *w = request.makeWindow ? request.makeWindow() : nullptr;
    if (!w) {
        auto *popup = new PopupWindow;
        popup->SetCaption(request.caption);
        auto *label = new QLabel(request.text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ColorFromRef(request.textColour));
        label->setPalette(pal);
        popup->SetContent(label);
        popup->SetAutoCloseTime(request.seconds * 1000);
        w = popup;
    }
    // A window from makeWindow that is itself a PopupWindow is placed with ShowAt as well.
    if (auto *popup = qobject_cast<PopupWindow *>(w)) {
        popup->ShowAt(request.pos);
    } else {
        w->move(request.pos);
        w->show();
    }
}

bool QtUiServices::DoShellOpen(const QString &pathOrUrl)
{
    // An existing path becomes a file URL. Anything else is parsed as a URL, including a relative
    // path that does not exist.
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

// ---- scripted services

void ScriptedUiServices::PushAnswer(int id)
{
    // Pushes take the lock because the Do* steps read the queues on the GUI thread while a test
    // may push from another thread.
    std::lock_guard<std::mutex> g(m_lock);
    m_answers.push_back(id);
}

void ScriptedUiServices::PushFile(std::optional<QString> path)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_files.push_back(std::move(path));
}

void ScriptedUiServices::PushColour(std::optional<COLORREF> colour)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_colours.push_back(colour);
}

void ScriptedUiServices::SetShellOpenResult(bool ok)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_shellOk = ok;
}

std::vector<ScriptedUiServices::Call> ScriptedUiServices::Calls() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
}

QStringList ScriptedUiServices::Texts(Kind kind) const
{
    std::lock_guard<std::mutex> g(m_lock);
    QStringList texts;
    for (const Call &c : m_calls)
        if (c.kind == kind)
            texts << c.text;
    return texts;
}

void ScriptedUiServices::ClearCalls()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_calls.clear();
}

// Callers hold m_lock. Each call is recorded with the thread it ran on.
void ScriptedUiServices::Record(Call c)
{
    c.onGuiThread = OnGuiThread();
    m_calls.push_back(std::move(c));
}

int ScriptedUiServices::DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *)
{
    std::lock_guard<std::mutex> g(m_lock);
    Call c{Kind::MessageBox, text, caption, type, {}, {}, 0, false};
    Record(std::move(c));
    // With no queued answer, the first button's answer is given.
    if (m_answers.empty())
        return FirstButton(type);
    const int id = m_answers.front();
    m_answers.pop_front();
    return id;
}

// A queued nullopt is used up and means a cancelled dialog, and so does an empty queue.
std::optional<QString> ScriptedUiServices::DoFileDialog(const FileDialogRequest &request)
{
    std::lock_guard<std::mutex> g(m_lock);
    Record({Kind::FileDialog, request.title, request.title, 0, request, {}, 0, false});
    if (m_files.empty())
        return std::nullopt;
    const bool chosen = m_files.front().has_value();
    const QString path = chosen ? *m_files.front() : QString();
    m_files.pop_front();
    if (!chosen)
        return std::nullopt;
    return path;
}

// nullopt when no colour is queued; otherwise the queued entry is used up, even when it is
// nullopt.
std::optional<COLORREF> ScriptedUiServices::DoChooseColour(COLORREF initial, QWidget *)
{
    std::lock_guard<std::mutex> g(m_lock);
    Record({Kind::ChooseColour, {}, {}, 0, {}, {}, initial, false});
    if (m_colours.empty())
        return std::nullopt;
    auto r = m_colours.front();
    m_colours.pop_front();
    return r;
}

// A call with onlyIfOpen is recorded as an update of an open notice rather than as a new notice.
void ScriptedUiServices::DoNotice(const QString &text, const QString &caption, QWidget *, const QString &,
                                  bool onlyIfOpen)
{
    std::lock_guard<std::mutex> g(m_lock);
    Record({onlyIfOpen ? Kind::NoticeUpdate : Kind::Notice, text, caption, 0, {}, {}, 0, false});
}

void ScriptedUiServices::DoDesktopAlert(const DesktopAlertRequest &request)
{
    std::lock_guard<std::mutex> g(m_lock);
    Record({Kind::DesktopAlert, request.text, request.caption, 0, {}, request, request.textColour, false});
}

bool ScriptedUiServices::DoShellOpen(const QString &pathOrUrl)
{
    std::lock_guard<std::mutex> g(m_lock);
    Record({Kind::ShellOpen, pathOrUrl, {}, 0, {}, {}, 0, false});
    return m_shellOk;
}

// ---- the current services

UiRef Ui()
{
    // Makes a QtUiServices on first use when SetUiServices has installed nothing.
    std::lock_guard<std::mutex> g(g_servicesLock);
    auto &current = CurrentServices();
    if (!current)
        current = std::make_shared<QtUiServices>();
    return UiRef(current);
}

// Returns the services that were in place. Passing null makes the next Ui() call create a fresh
// QtUiServices.
std::shared_ptr<UiServices> SetUiServices(std::shared_ptr<UiServices> services)
{
    std::lock_guard<std::mutex> g(g_servicesLock);
    auto previous = std::move(CurrentServices());
    CurrentServices() = std::move(services);
    return previous;
}

// Held as a QPointer, so MainWindow returns null once the widget is gone.
void SetMainWindow(QWidget *w)
{
    MainWindowRef() = w;
}

QWidget *MainWindow()
{
    return MainWindowRef().data();
}

}
