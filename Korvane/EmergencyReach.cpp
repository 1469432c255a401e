#include "EmergencyReach.h"

#include "TraceLog.h"
#include "platform/DisplayPress.h"
#include "platform/InputRules.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

#define REACH_LOG KLOG("MainFrm")

namespace {

const QString kButtonName = QStringLiteral("kvEmergencyStop");
constexpr int kGap = 8;

// The strip the button takes below the window's own content.
int StripHeight(const QPushButton *button)
{
    return button->sizeHint().height() + kGap;
}

// The program's own window of that native id, if it has made one.
QWidget *OwnWindow(std::uintptr_t id)
{
    if (!id)
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->internalWinId() == WId(id))
            return w;
    return nullptr;
}

QPoint FromDisplay(const QWidget *window, QPoint native)
{
    return (QPointF(native) / window->devicePixelRatioF()).toPoint();
}

// The toolkit gives no press to `window` while a modal window other than it, or than one it lies
// on, is up: the toolkit's own rule for application-modal windows, which all of the program's are.
bool Blocked(const QWidget *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    for (const QWidget *w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == modal)
            return false;
    return true;
}

}

CEmergencyReach::CEmergencyReach(std::function<void()> press, std::function<QString()> text, QObject *parent,
                                 std::function<void(bool)> modals)
    : QObject(parent), m_fnPress(std::move(press)), m_fnText(std::move(text)), m_fnModals(std::move(modals))
{
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    if (platform::WatchRawPresses())
        REACH_LOG << "presses read from the display's raw events too";
}

CEmergencyReach::~CEmergencyReach()
{
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
}

bool CEmergencyReach::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (const std::optional<platform::RawDisplayPress> raw = platform::ReadRawDisplayPress(eventType, message)) {
        if (raw->button == 1)
            OnRawPress(raw->time);
        return false;
    }
    const std::optional<platform::DisplayPress> press = platform::ReadDisplayPress(eventType, message);
    if (!press)
        return false;
    if (press->time != 0) {
        m_delivered[m_nNextDelivered] = press->time;
        m_nNextDelivered = (m_nNextDelivered + 1) % m_delivered.size();
    }
    // Carried out from its raw press already (the window manager handed it on late): the
    // toolkit's copy is dropped as it comes (eventFilter).
    if (press->button != 1 || Took(press->time))
        return false;
    QWidget *window = OwnWindow(press->window);
    if (!window)
        return false;
    QPoint at = FromDisplay(window, press->at);
    QWidget *popup = QApplication::activePopupWidget();
    // An open popup holds the pointer: the server reports every press on the popup, wherever it
    // landed. Outside it, the window the user pressed on is the one the server shows there.
    if (window->windowType() == Qt::Popup) {
        if (window->rect().contains(at))
            return false;
        const platform::DisplayWindowPoint under =
            platform::DisplayWindowAt(press->root, [](std::uintptr_t id) { return OwnWindow(id) != nullptr; });
        window = OwnWindow(under.window);
        if (!window || window->windowType() == Qt::Popup)
            return false;
        at = FromDisplay(window, under.at);
    }
    const bool blocked = Blocked(window);
    if (m_pStopOwner && window == m_pStopOwner->window() && m_fnStopRect && m_pStopOwner->isVisible()) {
        const QRect rect = m_fnStopRect();
        const QPoint local = m_pStopOwner->mapFrom(window, at);
        if (rect.contains(local) && !blocked && !popup) {
            // The toolkit's to hand on, unless a modal window comes up before it gets to the press
            // (raised by a click before it in the same batch of input) and it drops the press, or
            // it drops it on its own: then the press is carried out here (WatchToolkitCopy).
            WatchToolkitCopy(press->time, local);
            return false;
        }
        if (rect.contains(local)) {
            // Carried out once the display's event is handled, as a click's command is.
            if (blocked) {
                Take(press->time);
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        REACH_LOG << "emergency stop: the toolbar's button pressed behind a modal window";
                        (m_fnBlockedPress ? m_fnBlockedPress : m_fnPress)();
                    },
                    Qt::QueuedConnection);
            } else {
                // The popup takes the press to close: the toolbar gets it as the click it was, at
                // its own time, through every rule of its clicks.
                const ulong stamp = press->time;
                QMetaObject::invokeMethod(
                    this, [this, local, stamp] { ClickToolbarAsPressed(local, stamp, "pressed over an open popup"); },
                    Qt::QueuedConnection);
            }
            return false;
        }
    }
    // What the toolkit hands to the window as it is needs nothing here.
    if (!blocked && !popup)
        return false;
    QPushButton *own = ButtonOf(window);
    if (own && own->isVisible() && own->isEnabled() && own->geometry().contains(at)) {
        Take(press->time);
        QMetaObject::invokeMethod(
            this,
            [this, blocked] {
                REACH_LOG << (blocked ? "emergency stop from a modal window's button behind another"
                                      : "emergency stop from a modal window's button over an open popup");
                m_fnPress();
            },
            Qt::QueuedConnection);
    }
    return false;
}

void CEmergencyReach::Take(std::uint32_t stamp)
{
    // A press stamped 0 is none the display made (a test's): nothing of it comes twice.
    if (stamp == 0)
        return;
    m_taken[m_nNextTaken] = stamp;
    m_nNextTaken = (m_nNextTaken + 1) % m_taken.size();
}

void CEmergencyReach::WatchToolkitCopy(std::uint32_t stamp, QPoint local)
{
    if (stamp == 0)
        return;
    m_leftToToolkit.push_back(stamp);
    // Once the toolkit has had its turn at the batch the press came in (a turn of posted events
    // after the one the display's events of that batch are handed on in), it has handed it on or
    // a modal window that came up first has been met (CarryOutLeftPresses). A press it has not
    // handed on by then it dropped (a press that came before the release of the one ahead of it,
    // on a loaded machine): the display saw it on the stop in view, so it is the toolbar's click
    // all the same, at its own time. Should the toolkit hand it on later after all, its copy is
    // dropped by the stamp.
    QMetaObject::invokeMethod(
        this,
        [this, stamp, local] {
            QMetaObject::invokeMethod(
                this,
                [this, stamp, local] {
                    if (std::find(m_leftToToolkit.begin(), m_leftToToolkit.end(), stamp) == m_leftToToolkit.end())
                        return;
                    std::erase(m_leftToToolkit, stamp);
                    Take(stamp);
                    ClickToolbarAsPressed(local, stamp, "pressed, the press dropped by the toolkit");
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void CEmergencyReach::ClickToolbarAsPressed(QPoint local, ulong stamp, const char *how)
{
    if (!m_pStopOwner)
        return;
    REACH_LOG << "emergency stop: the toolbar's button " << how;
    const QPointer<QWidget> owner = m_pStopOwner;
    const bool was = std::exchange(m_bReplaying, true);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        if (!owner)
            break;
        QMouseEvent click(type, QPointF(local), QPointF(owner->mapToGlobal(local)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        click.setTimestamp(stamp);
        QCoreApplication::sendEvent(owner, &click);
    }
    m_bReplaying = was;
}

void CEmergencyReach::CarryOutLeftPresses()
{
    // A modal window comes up before the toolkit handed on a press on the toolbar's stop: it
    // will drop the press, so it is carried out here, as behind any modal window; should the
    // toolkit hand it on after all (the window gone again by then), its copy is dropped by stamp.
    for (const std::uint32_t stamp : std::exchange(m_leftToToolkit, {})) {
        Take(stamp);
        QMetaObject::invokeMethod(
            this,
            [this] {
                REACH_LOG << "emergency stop: the toolbar's button pressed as a modal window came up";
                (m_fnBlockedPress ? m_fnBlockedPress : m_fnPress)();
            },
            Qt::QueuedConnection);
    }
}

bool CEmergencyReach::Delivered(std::uint32_t stamp) const
{
    return stamp != 0 && std::find(m_delivered.begin(), m_delivered.end(), stamp) != m_delivered.end();
}

void CEmergencyReach::OnRawPress(std::uint32_t stamp)
{
    // The raw press comes before the device's own press: what the display hands on follows it.
    if (stamp == 0 || Delivered(stamp))
        return;
    // Read at once: the pointer is where the press left it (the server moves it no further while
    // a grab holds the device's events, and a user pressing a button holds it still).
    const std::optional<QPoint> root = platform::DisplayPointer();
    if (!root)
        return;
    const platform::DisplayWindowPoint under =
        platform::DisplayWindowAt(*root, [](std::uintptr_t id) { return OwnWindow(id) != nullptr; });
    QWidget *window = OwnWindow(under.window);
    // A popup on top there took the press for itself.
    if (!window || window->windowType() == Qt::Popup || !window->isVisible())
        return;
    const QPoint at = FromDisplay(window, under.at);
    if (m_pStopOwner && window == m_pStopOwner->window() && m_fnStopRect && m_pStopOwner->isVisible() &&
        m_fnStopRect().contains(m_pStopOwner->mapFrom(window, at))) {
        AwaitHandedOn(stamp, true);
        return;
    }
    QPushButton *own = ButtonOf(window);
    if (own && own->isVisible() && own->isEnabled() && own->geometry().contains(at))
        AwaitHandedOn(stamp, false);
}

void CEmergencyReach::AwaitHandedOn(std::uint32_t stamp, bool toolbar)
{
    // The press before it on the toolbar's stop is taken now, in the order the server read them.
    std::optional<std::uint32_t> before;
    if (toolbar)
        before = std::exchange(m_lastToolbarPress, stamp);
    QTimer::singleShot(kRawPressBoundMs, this, [this, stamp, toolbar, before] {
        if (Delivered(stamp) || Took(stamp))
            return;
        if (toolbar && m_fnSettledCancelSince) {
            // On a settled "取消" the first press is aimed at the release, which goes out only where
            // the user sees it done: it stays the toolkit's. A press that follows one there
            // (however soon) stops, as does every press on a face that meant stop.
            const qint64 pressedAt = platform::InputTimeOfDisplayStamp(stamp);
            const std::optional<qint64> since = m_fnSettledCancelSince(pressedAt);
            const bool follows = before && platform::InputTimeOfDisplayStamp(*before) >= since.value_or(0);
            if (since && !follows) {
                REACH_LOG << "emergency stop: a press on \"取消\" the display has not handed on is left to it";
                return;
            }
        }
        CarryOutHeldPress(stamp, toolbar);
    });
}

void CEmergencyReach::CarryOutHeldPress(std::uint32_t stamp, bool toolbar)
{
    Take(stamp);
    if (toolbar) {
        REACH_LOG << "emergency stop: the toolbar's button pressed, the press held from the program";
        (m_fnBlockedPress ? m_fnBlockedPress : m_fnPress)();
        return;
    }
    REACH_LOG << "emergency stop: a modal window's own button pressed, the press held from the program";
    m_fnPress();
}

bool CEmergencyReach::Took(std::uint32_t stamp) const
{
    return stamp != 0 && std::find(m_taken.begin(), m_taken.end(), stamp) != m_taken.end();
}

bool CEmergencyReach::IsStopPress(QObject *watched, const QEvent *event) const
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    return (m_pStopOwner && w == m_pStopOwner) || (w->isVisible() && ButtonOf(w->window()) == w);
}

QPushButton *CEmergencyReach::ButtonOf(const QWidget *window)
{
    return window ? window->findChild<QPushButton *>(kButtonName, Qt::FindDirectChildrenOnly) : nullptr;
}

void CEmergencyReach::SetToolbarStop(QWidget *owner, std::function<QRect()> rect, std::function<void()> blockedPress)
{
    m_pStopOwner = owner;
    m_fnStopRect = std::move(rect);
    m_fnBlockedPress = std::move(blockedPress);
}

void CEmergencyReach::SetToolbarFace(std::function<std::optional<qint64>(qint64)> settledCancelSince)
{
    m_fnSettledCancelSince = std::move(settledCancelSince);
}

bool CEmergencyReach::ModalUp() const
{
    return std::any_of(m_modals.begin(), m_modals.end(), [](const QPointer<QWidget> &w) { return w && w->isVisible(); });
}

bool CEmergencyReach::Tracks(const QObject *window) const
{
    return std::any_of(m_modals.begin(), m_modals.end(), [window](const QPointer<QWidget> &w) { return w == window; });
}

void CEmergencyReach::KeyPress(const QKeyEvent *key)
{
    // A key held down is one press: it ends with the key's own release. The display repeats a
    // held key as a release and a press stamped alike; the toolkit marks the pair a repeat only
    // when both had arrived by the time it looked, which a busy program misses.
    const bool repeat = m_bKeyDown || (key->timestamp() != 0 && key->timestamp() == m_nReleaseStamp);
    m_bKeyDown = true;
    if (repeat)
        return;
    REACH_LOG << "emergency stop by its key";
    m_fnPress();
}

bool CEmergencyReach::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The toolkit's copy of a press on a stop that was carried out from the display: the
        // modal window that would have dropped it went before the toolkit got to it.
        if (IsStopPress(watched, event) && !m_bReplaying) {
            const auto stamp = std::uint32_t(static_cast<QMouseEvent *>(event)->timestamp());
            if (Took(stamp)) {
                REACH_LOG << "emergency stop: the toolkit's copy of a press carried out from the display dropped";
                return true;
            }
            // Handed on: the toolbar carries it out.
            std::erase(m_leftToToolkit, stamp);
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() != kStopKey)
            break;
        KeyPress(static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != kStopKey)
            break;
        // A release the toolkit knows to be the repeat's is no release of the key.
        if (!key->isAutoRepeat()) {
            m_bKeyDown = false;
            m_nReleaseStamp = key->timestamp();
        }
        return true;
    }
    case QEvent::ApplicationStateChange:
        // A key let go in another program's window is never seen here.
        if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive) {
            m_bKeyDown = false;
            m_nReleaseStamp = 0;
        }
        break;
    case QEvent::ShortcutOverride:
        // The key is the stop's wherever the keyboard is: no shortcut of a window takes it.
        if (static_cast<QKeyEvent *>(event)->key() == kStopKey) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Show:
        // Before the window's own show handling, which may fix its size from its layout.
        if (watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isModal()) {
                CarryOutLeftPresses();
                AddButton(w);
                std::erase_if(m_modals, [w](const QPointer<QWidget> &m) { return !m || m == w; });
                m_modals.emplace_back(w);
                if (m_fnModals)
                    m_fnModals(true);
            }
        }
        break;
    case QEvent::Hide:
        if (Tracks(watched)) {
            std::erase_if(m_modals, [watched](const QPointer<QWidget> &m) { return !m || m == watched; });
            if (m_fnModals && !ModalUp())
                m_fnModals(false);
        }
        break;
    case QEvent::Resize:
        if (watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                if (QPushButton *b = ButtonOf(w))
                    PlaceButton(w, b);
        }
        break;
    default:
        break;
    }
    return false;
}

void CEmergencyReach::RetextButtons()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (QPushButton *button = ButtonOf(window)) {
            button->setText(m_fnText());
            PlaceButton(window, button);
        }
    }
}

void CEmergencyReach::AddButton(QWidget *window)
{
    QPushButton *button = ButtonOf(window);
    if (button) {
        button->setText(m_fnText());  // the language may have changed since it was last up
        PlaceButton(window, button);
        return;
    }
    button = new QPushButton(m_fnText(), window);
    button->setObjectName(kButtonName);
    // It must not take the window's Enter, nor the keyboard's focus from its fields.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(button->sizeHint());
    // A stop goes at the press: whatever rises over the window before the release (a question,
    // a box) cannot take it back.
    connect(button, &QPushButton::pressed, this, [this] {
        REACH_LOG << "emergency stop from a modal window";
        m_fnPress();
    });
    // A strip of its own below the window's content: a laid-out window makes room through its
    // margins, one placed by hand grows by the strip.
    const int strip = StripHeight(button);
    QMargins m = window->contentsMargins();
    m.setBottom(m.bottom() + strip);
    window->setContentsMargins(m);
    if (QLayout *layout = window->layout()) {
        layout->activate();
        if (window->height() < window->minimumHeight())
            window->resize(window->width(), window->minimumHeight());
    } else {
        const bool fixed = window->minimumHeight() == window->maximumHeight();
        if (fixed)
            window->setFixedHeight(window->height() + strip);
        else
            window->resize(window->width(), window->height() + strip);
    }
    PlaceButton(window, button);
    button->show();
    button->raise();
}

void CEmergencyReach::PlaceButton(QWidget *window, QPushButton *button)
{
    const QSize size = button->sizeHint();
    button->setGeometry(kGap, window->height() - StripHeight(button) + kGap / 2, size.width(), size.height());
}
