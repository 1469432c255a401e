#include "InputRules.h"

#include "platform/AppFilterOnce.h"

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
#include <functional>
#include <optional>

namespace platform {
namespace {

constexpr const char *kMotion = "kvMotionControl";
constexpr const char *kOneClick = "kvOneClick";
constexpr const char *kLastPress = "kvLastPressMs";
constexpr const char *kDropRelease = "kvDropRelease";
constexpr const char *kLastPressAt = "kvLastPressAt";
constexpr const char *kFocusByClick = "kvFocusByClick";
// Until when (Now) a one-click control that has just come up or changed its meaning takes no press.
constexpr const char *kHoldOffUntil = "kvHoldOffUntil";
// Until when (Now) a control that changed by itself takes no press but one toward a stop or off.
constexpr const char *kQuietUntil = "kvQuietUntil";


// The parts of an owner-drawn control that take one click (its buttons, not its caption).
class OneClickParts : public QObject
{
public:
    OneClickParts(QWidget *owner, std::function<bool(const QPoint &)> where) : QObject(owner), m_where(std::move(where))
    {
        setObjectName(QStringLiteral("kvOneClickParts"));
    }
    bool Contains(const QPoint &p) const { return !m_where || m_where(p); }

private:
    std::function<bool(const QPoint &)> m_where;
};

// What a press on a control means when it comes.
class PressKinds : public QObject
{
public:
    PressKinds(QWidget *owner, std::function<PressKind(const QPoint &)> kind) : QObject(owner), m_kind(std::move(kind))
    {
        setObjectName(QStringLiteral("kvPressKinds"));
    }
    PressKind At(const QPoint &p) const { return m_kind ? m_kind(p) : PressKind::Plain; }

private:
    std::function<PressKind(const QPoint &)> m_kind;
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

qint64 Now()
{
    if (const auto &owned = OwnedClock())
        return owned();
    return SteadyClock().elapsed() + SteadyOffset();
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

class InputRules : public QObject
{
public:
    using QObject::QObject;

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
        if (parts && !parts->Contains(e->position().toPoint()))
            return false;
        const qint64 now = Now();
        const QPoint at = e->globalPosition().toPoint();
        const QVariant last = w->property(kLastPress);
        const QVariant quietUntil = w->property(kQuietUntil);
        const int distance = QApplication::startDragDistance();
        // Every press counts toward the quiet interval, the dropped ones too: in a burst of
        // presses none but the first is a deliberate one, however long the burst goes on.
        w->setProperty(kLastPress, now);
        w->setProperty(kLastPressAt, at);
        // Just come up where another control was (or changed its meaning): a press now was aimed
        // at what was there before.
        if (const QVariant until = w->property(kHoldOffUntil); until.isValid() && now < until.toLongLong()) {
            w->setProperty(kDropRelease, true);
            return true;
        }
        const bool second = e->type() == QEvent::MouseButtonDblClick ||
                            (last.isValid() && now - last.toLongLong() < QApplication::doubleClickInterval() &&
                             (at - w->property(kLastPressAt).toPoint()).manhattanLength() <= distance) ||
                            (quietUntil.isValid() && now < quietUntil.toLongLong());
        const auto *kinds = w->findChild<PressKinds *>(QStringLiteral("kvPressKinds"), Qt::FindDirectChildrenOnly);
        // A stop or an off goes through however soon it follows the last press.
        if (second && !(kinds && kinds->At(e->position().toPoint()) == PressKind::TowardStop)) {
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
        new OneClickParts(w, std::move(where));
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

void SetInputClock(std::function<qint64()> clock)
{
    const qint64 handedBack = Now();
    OwnedClock() = std::move(clock);
    if (!OwnedClock())
        SteadyOffset() = std::max(SteadyOffset(), handedBack - SteadyClock().elapsed());
}

void SetPressKind(QWidget *w, std::function<PressKind(const QPoint &)> kind)
{
    if (!w)
        return;
    delete w->findChild<PressKinds *>(QStringLiteral("kvPressKinds"), Qt::FindDirectChildrenOnly);
    if (kind)
        new PressKinds(w, std::move(kind));
}

}  // namespace platform
