#pragma once
// How keys, the wheel and clicks reach the controls, the same on every page: installed once on
// the application, so a page only says which of its controls move the motor or talk to the drive.
//
// - The wheel changes a combo box, spin box or slider only when the user gave it focus (a click
//   or Tab); over one he did not, the wheel scrolls whatever holds it, as over a label. Focus
//   that fell to it (another control disabled itself, a box closed, the window came back) is
//   not focus the user gave.
// - A motion control (it starts motion, switches the servo or sends settings to the drive) takes
//   focus by a click only, is never a dialog's default button, and ignores Return, Enter and
//   Space; when focus comes to it any other way (a box closed, its window came back) it moves on
//   to a control that moves nothing.
// - A one-click control (its meaning changes when it is clicked, or it starts a drive command)
//   takes a press only after a double-click's interval with no press on it at all: the second
//   click of a double-click is dropped whole (press or double-click and its release), and so is
//   every later press of a burst, however long it goes on; two deliberate clicks further apart
//   both act. A press toward a stop or an off is never dropped: on a control that says what its
//   press means (SetPressKind), only a press that would undo a stop or an off (a release after a
//   stop, an on after an off) is.
#include <QtGlobal>

#include <cstdint>
#include <functional>

class QInputEvent;
class QPoint;
class QWidget;

namespace platform {

// Idempotent; also done by the first page made.
void InstallInputRules();

void MarkMotionControl(QWidget *w);
// `where` (local position), for an owner-drawn control: the parts that take one click; the
// rest (a caption that maximises on a double-click) keeps its double-clicks. None: all of it.
// Two presses are one double-click only where they land close together.
void MarkOneClick(QWidget *w, std::function<bool(const QPoint &)> where = {});
// The same for an owner-drawn control of several buttons: `part` names the button at a local
// position (-1: none that takes one click). A double-click is two presses on the same button: a
// press on another acts however soon it follows.
void MarkOneClickParts(QWidget *w, std::function<int(const QPoint &)> part);
// Both: a motion control whose meaning changes when it is clicked (servo on/off, start/stop).
inline void MarkMotionToggle(QWidget *w)
{
    MarkMotionControl(w);
    MarkOneClick(w);
}
bool IsMotionControl(const QWidget *w);

// What a press on a one-click control means at the moment it comes (local position).
enum class PressKind {
    Plain,       // a command like any other: the second press of a double-click is dropped
    TowardStop,  // a stop or an off: never dropped
    Undo,        // a run, an on or a release of a stop: dropped as the second press
};
void SetPressKind(QWidget *w, std::function<PressKind(const QPoint &)> kind);
// The same for a control whose meaning depends on when the press came: `pressedAt` is the press's
// own time on the input rules' clock (InputTimeOf), not the moment a busy program filters it.
void SetPressKind(QWidget *w, std::function<PressKind(const QPoint &, qint64 pressedAt)> kind);

// A one-click control that has just come up in another's place, or changed its meaning: it takes
// no press for a double-click's interval (the press was aimed at what was there before).
void HoldOffClicks(QWidget *w);
// A one-click control whose meaning changed without the user (a servo that dropped to off by
// itself): for a double-click's interval it takes a press toward a stop or an off only; an on
// then was aimed at the off the user still saw.
void QuietAfterChange(QWidget *w);

// The clock (ms, never going back) the rules measure the gap between presses, the hold-off and the
// quiet interval on: the steady clock, unless a test owns it. A press the display server stamped
// is placed on it at the moment the user made it (platform/EventClock.h), not when the program
// got round to it. A test whose subject is a burst of
// presses or clicks kept apart sets its own, so that a gap is what the test says however slowly
// the machine runs; it hands it back with an empty function, after which the steady clock
// carries on from the test's last reading. Nothing in the program sets it. GUI thread only.
qint64 InputClockMs();
// The same clock read on a worker: the moment a drive's answer came, stamped where it came, so
// that what follows from it on the GUI thread is measured from then, not from when a busy GUI
// thread got round to it. A test's clock handed in must be safe to read from any thread.
qint64 InputClockMsOnAnyThread();
void SetInputClock(std::function<qint64()> clock);
// When the user made the press `e` carries, on that clock: the display's own stamp of it, placed on
// the clock, for a press the display server delivered; the moment it is handled for any other
// (one the program or a test made), and whenever a test owns the clock.
qint64 InputTimeOf(const QInputEvent *e);
// The same for a press the display stamped `serverMs` that reached no widget (one read from the
// display's raw events): when the user made it, on that clock.
qint64 InputTimeOfDisplayStamp(std::uint32_t serverMs);

}  // namespace platform
