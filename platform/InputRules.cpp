#include "InputRules.h"

#include "platform/AppFilterOnce.h"
#include "platform/DisplayPress.h"
#include "platform/EventClock.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <optional>

namespace platform {
namespace {

constexpr const char *kMotion = "kvMotionControl";
constexpr const char *kOneClick = "kvOneClick";
constexpr const char *kLastPress = "kvLastPressMs";
constexpr const char *kDropRelease = "kvDropRelease";
constexpr const char *kLastPressAt = "kvLastPressAt";
constexpr const char *kLastPressPart = "kvLastPressPart";
constexpr const char *kFocusByClick = "kvFocusByClick";
// Until when (Now) a one-click control that has just come up or changed its meaning takes no press.
constexpr const char *kHoldOffUntil = "kvHoldOffUntil";
// Until when (Now) a control that changed by itself takes no press but one toward a stop or off.
constexpr const char *kQuietUntil = "kvQuietUntil";


// The parts of an owner-drawn control that take one click (its buttons, not its caption), each
// named by a number, or one part where two presses count as one only when close together.
class OneClickParts : public QObject
{
public:
    OneClickParts(QWidget *owner, std::function<int(const QPoint &)> part, bool byPlace)
        : QObject(owner), m_part(std::move(part)), m_byPlace(byPlace)
    {
        setObjectName(QStringLiteral("kvOneClickParts"));
    }
    int At(const QPoint &p) const { return m_part(p); }
    bool ByPlace() const { return m_byPlace; }

private:
    std::function<int(const QPoint &)> m_part;
    bool m_byPlace;
};

// What a press on a control means when it comes, judged at the press's own time.
class PressKinds : public QObject
{
public:
    PressKinds(QWidget *owner, std::function<PressKind(const QPoint &, qint64)> kind)
        : QObject(owner), m_kind(std::move(kind))
    {
        setObjectName(QStringLiteral("kvPressKinds"));
    }
    PressKind At(const QPoint &p, qint64 pressedAt) const { return m_kind ? m_kind(p, pressedAt) : PressKind::Plain; }

private:
    std::function<PressKind(const QPoint &, qint64)> m_kind;
};

QElapsedTimer &SteadyClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

std::function<qint64()> &OwnedClock()
{
    static std::function<qint64()> clock;
    return clock;
}

// Added to the steady clock once a test handed its own back, so that the time the rules read
// never goes back: a press stamped on the test's clock is not taken for one in the future.
qint64 &SteadyOffset()
{
    static qint64 offset = 0;
    return offset;
}

qint64 SteadyNow()
{
    return SteadyClock().elapsed() + SteadyOffset();
}

// Held while a worker reads the clock and while a test hands its own in or back.
std::mutex &ClockLock()
{
    static std::mutex lock;
    return lock;
}

qint64 Now()
{
    if (const auto &owned = OwnedClock())
        return owned();
    return SteadyNow();
}

// The display server's stamps placed on the steady clock, and the stamps of its latest presses:
// a mouse event carrying one of those is a press the user made on the display, at its own time.
struct DisplayTimes
{
    EventClock clock;
    std::array<std::uint32_t, 8> presses{};
    std::size_t next = 0;
    bool any = false;
};

DisplayTimes &Display()
{
    static DisplayTimes times;
    return times;
}

// When the user made the press `e` carries: on the display's own stamp when it came from the
// display, else (a press the program or a test made) when it is handled. A test that owns the
// clock decides alone.
qint64 PressTime(const QInputEvent *e)
{
    if (OwnedClock())
        return Now();
    const DisplayTimes &d = Display();
    const auto stamp = std::uint32_t(e->timestamp());
    if (d.any && e->timestamp() != 0 && std::find(d.presses.begin(), d.presses.end(), stamp) != d.presses.end())
        if (const std::optional<qint64> at = d.clock.OnClock(stamp))
            return std::min(*at, Now());
    return Now();
}

// Controls whose value the wheel turns.
bool TurnsWithWheel(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w);
}

// The control a wheel event over `w` would turn: `w` itself, or the control a part of it
// belongs to (the edit inside a spin box or an editable combo box).
QWidget *WheelControl(QWidget *w)
{
    for (int depth = 0; w && depth < 2 && !w->isWindow(); ++depth, w = w->parentWidget())
        if (TurnsWithWheel(w))
            return w;
    return nullptr;
}

// The control that turns with the wheel to which the user last gave the focus himself: a click
// on it, or Tab. Focus that fell to a control (another disabled itself, a box closed, the window
// came back) does not make it this one.
QPointer<QWidget> &UserFocused()
{
    static QPointer<QWidget> w;
    return w;
}

// When (Now) Tab or Backtab was last pressed: a focus that comes with the Tab reason right after
// it is the user's. A control that disables itself hands its focus on with the same reason.
std::optional<qint64> &LastTab()
{
    static std::optional<qint64> at;
    return at;
}

bool TabJustPressed()
{
    return LastTab() && Now() - *LastTab() < 100;
}

bool IsActivationKey(const QKeyEvent *k)
{
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

// Focus leaves a motion control for the next control in the window's tab order that moves
// nothing; with none, the window keeps no focus control.
void MoveFocusOn(QWidget *from)
{
    QWidget *window = from->window();
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w->window() != window || IsMotionControl(w) || !w->isEnabled() || !w->isVisible() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
    from->clearFocus();
}

class InputRules : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit InputRules(QObject *parent) : QObject(parent) { qApp->installNativeEventFilter(this); }
    ~InputRules() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // Read as the display hands the event over, the earliest the program can: the gap to its
        // stamp is the least here.
        if (const std::optional<std::uint32_t> stamp = ReadDisplayTime(eventType, message)) {
            DisplayTimes &d = Display();
            d.clock.Note(*stamp, SteadyNow());
            if (const std::optional<DisplayPress> press = ReadDisplayPress(eventType, message)) {
                d.presses[d.next] = press->time;
                d.next = (d.next + 1) % d.presses.size();
                d.any = true;
            }
        }
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Polish:
            if (auto *w = qobject_cast<QWidget *>(watched); w && TurnsWithWheel(w) &&
                                                             (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::Wheel:
            if (auto *w = qobject_cast<QWidget *>(watched))
                return Wheel(w, static_cast<QWheelEvent *>(e));
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(e)->key();
                if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                    LastTab() = Now();
            }
            if (auto *w = qobject_cast<QWidget *>(watched); w && IsMotionControl(w) &&
                                                             IsActivationKey(static_cast<QKeyEvent *>(e))) {
                e->accept();
                return e->type() != QEvent::ShortcutOverride;
            }
            break;
        case QEvent::FocusIn:
            if (auto *w = qobject_cast<QWidget *>(watched)) {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
                // Back from its own list, a box or another window: as it was.
                if (QWidget *control = WheelControl(w);
                    control && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    const bool given = reason == Qt::MouseFocusReason ||
                                       ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                                        TabJustPressed());
                    if (given)
                        UserFocused() = control;
                    else if (UserFocused() == control)
                        UserFocused() = nullptr;
                }
            }
            if (auto *w = qobject_cast<QWidget *>(watched); w && IsMotionControl(w)) {
                const bool byClick = static_cast<QFocusEvent *>(e)->reason() == Qt::MouseFocusReason;
                w->setProperty(kFocusByClick, byClick);
                // After the focus change is done, not inside it; a click that came meanwhile (a
                // hold that began) keeps it.
                if (!byClick)
                    QTimer::singleShot(0, w, [p = QPointer<QWidget>(w)] {
                        if (p && p->hasFocus() && !p->property(kFocusByClick).toBool())
                            MoveFocusOn(p);
                    });
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (auto *w = qobject_cast<QWidget *>(watched)) {
                // A click on it is the user's aim, whatever way the focus then comes (a list's
                // popup may hand it over only when it closes).
                if (e->type() == QEvent::MouseButtonPress && w->isEnabled() && w->focusPolicy() & Qt::ClickFocus)
                    if (QWidget *control = WheelControl(w))
                        UserFocused() = control;
                // Pressed, a motion control keeps the focus it has, however it came.
                if (e->type() != QEvent::MouseButtonRelease && IsMotionControl(w))
                    w->setProperty(kFocusByClick, true);
                if (w->property(kOneClick).toBool())
                    return Click(w, static_cast<QMouseEvent *>(e));
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool Wheel(QWidget *target, QWheelEvent *e)
    {
        QWidget *control = WheelControl(target);
        // Focus the user gave it: a click on it or Tab. Focus that fell to it does not count.
        if (!control || (control->hasFocus() && UserFocused() == control))
            return false;
        // Not aimed at the control: it goes to what holds the control, as a label's would.
        for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
            QWheelEvent passed(p->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                               e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(),
                               e->source());
            passed.setTimestamp(e->timestamp());
            QCoreApplication::sendEvent(p, &passed);
            if (passed.isAccepted() || p->isWindow() || p->testAttribute(Qt::WA_NoMousePropagation))
                break;
        }
        e->accept();
        return true;
    }

    static bool Click(QWidget *w, QMouseEvent *e)
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            if (!w->property(kDropRelease).toBool())
                return false;
            w->setProperty(kDropRelease, false);
            return true;
        }
        const auto *parts = w->findChild<OneClickParts *>(QStringLiteral("kvOneClickParts"), Qt::FindDirectChildrenOnly);
        const int part = parts ? parts->At(e->position().toPoint()) : 0;
        if (part < 0)
            return false;
        const qint64 now = PressTime(e);
        const QPoint at = e->globalPosition().toPoint();
        const QVariant last = w->property(kLastPress);
        const QVariant lastPart = w->property(kLastPressPart);
        const QPoint lastAt = w->property(kLastPressAt).toPoint();
        const QVariant quietUntil = w->property(kQuietUntil);
        // On the same control as the last press: the same button of an owner-drawn bar, or close
        // to it. A double-click the toolkit made is one unless its first press was on another
        // button (one that gave its place to this control at the first click counts as this).
        const bool otherPart = lastPart.isValid() && lastPart.toInt() != part;
        const bool byPart = parts && !parts->ByPlace();
        const bool samePlace = lastPart.isValid() && !otherPart &&
                               (byPart || (at - lastAt).manhattanLength() <= QApplication::startDragDistance());
        // Every press counts toward the quiet interval, the dropped ones too: in a burst of
        // presses none but the first is a deliberate one, however long the burst goes on.
        w->setProperty(kLastPress, now);
        w->setProperty(kLastPressAt, at);
        w->setProperty(kLastPressPart, part);
        // Just come up where another control was (or changed its meaning): a press now was aimed
        // at what was there before.
        if (const QVariant until = w->property(kHoldOffUntil); until.isValid() && now < until.toLongLong()) {
            w->setProperty(kDropRelease, true);
            return true;
        }
        const bool second = (e->type() == QEvent::MouseButtonDblClick && !otherPart) ||
                            (last.isValid() && now - last.toLongLong() < QApplication::doubleClickInterval() && samePlace) ||
                            (quietUntil.isValid() && now < quietUntil.toLongLong());
        const auto *kinds = w->findChild<PressKinds *>(QStringLiteral("kvPressKinds"), Qt::FindDirectChildrenOnly);
        // A stop or an off goes through however soon it follows the last press.
        if (second && !(kinds && kinds->At(e->position().toPoint(), now) == PressKind::TowardStop)) {
            w->setProperty(kDropRelease, true);
            return true;
        }
        w->setProperty(kDropRelease, false);
        return false;
    }
};

}  // namespace

void InstallInputRules()
{
    InstallAppFilterOnce<InputRules>();
}

void MarkMotionControl(QWidget *w)
{
    if (!w)
        return;
    InstallInputRules();
    w->setProperty(kMotion, true);
    w->setFocusPolicy(Qt::ClickFocus);
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void MarkOneClick(QWidget *w, std::function<bool(const QPoint &)> where)
{
    if (!w)
        return;
    InstallInputRules();
    w->setProperty(kOneClick, true);
    delete w->findChild<OneClickParts *>(QStringLiteral("kvOneClickParts"), Qt::FindDirectChildrenOnly);
    if (where)
        new OneClickParts(w, [where = std::move(where)](const QPoint &p) { return where(p) ? 0 : -1; }, true);
}

void MarkOneClickParts(QWidget *w, std::function<int(const QPoint &)> part)
{
    if (!w || !part)
        return;
    InstallInputRules();
    w->setProperty(kOneClick, true);
    delete w->findChild<OneClickParts *>(QStringLiteral("kvOneClickParts"), Qt::FindDirectChildrenOnly);
    new OneClickParts(w, std::move(part), false);
}

bool IsMotionControl(const QWidget *w)
{
    return w && w->property(kMotion).toBool();
}

void HoldOffClicks(QWidget *w)
{
    if (w && w->property(kOneClick).toBool())
        w->setProperty(kHoldOffUntil, Now() + QApplication::doubleClickInterval());
}

void QuietAfterChange(QWidget *w)
{
    if (w && w->property(kOneClick).toBool())
        w->setProperty(kQuietUntil, Now() + QApplication::doubleClickInterval());
}

qint64 InputClockMs()
{
    return Now();
}

qint64 InputTimeOf(const QInputEvent *e)
{
    return e ? PressTime(e) : Now();
}

qint64 InputTimeOfDisplayStamp(std::uint32_t serverMs)
{
    if (OwnedClock())
        return Now();
    if (const std::optional<qint64> at = Display().clock.OnClock(serverMs))
        return std::min(*at, Now());
    return Now();
}

qint64 InputClockMsOnAnyThread()
{
    const std::lock_guard lock(ClockLock());
    return Now();
}

void SetInputClock(std::function<qint64()> clock)
{
    const std::lock_guard lock(ClockLock());
    const qint64 handedBack = Now();
    OwnedClock() = std::move(clock);
    if (!OwnedClock())
        SteadyOffset() = std::max(SteadyOffset(), handedBack - SteadyClock().elapsed());
}

void SetPressKind(QWidget *w, std::function<PressKind(const QPoint &, qint64 pressedAt)> kind)
{
    if (!w)
        return;
    delete w->findChild<PressKinds *>(QStringLiteral("kvPressKinds"), Qt::FindDirectChildrenOnly);
    if (kind)
        new PressKinds(w, std::move(kind));
}

void SetPressKind(QWidget *w, std::function<PressKind(const QPoint &)> kind)
{
    if (!kind) {
        SetPressKind(w, std::function<PressKind(const QPoint &, qint64)>());
        return;
    }
    SetPressKind(w, std::function<PressKind(const QPoint &, qint64)>(
                        [kind = std::move(kind)](const QPoint &p, qint64) { return kind(p); }));
}

}  // namespace platform
