#pragma once
// The emergency stop within reach from every window of the program. A modal window (a dialog, a
// question or a file box) blocks the main window, its toolbar's "急停" included, for as long as it
// is up; a drive that runs meanwhile must still be stoppable at once. So every modal window the
// program shows gets a "急停" button of its own, and one key (kStopKey) stops from whichever
// window has the keyboard. Both only ever stop: releasing the stop stays the toolbar's "取消".
//
// A stop in plain sight answers its first press, whatever the toolkit would make of the press:
// the toolkit drops a press on a window a modal one blocks (the toolbar's "急停", the own "急停"
// of a modal window under a question), and a press that closes an open popup (a context menu, a
// list) goes nowhere else. So every press is read as the display server delivers it, before the
// toolkit handles it (platform/DisplayPress.h): the server gives it to the window the user sees
// at that point, and while a popup holds the pointer the window under it is asked of the server.
// A press on the toolbar's stop the toolkit would hand on is left to it, unless a modal window
// comes up (raised by an earlier click of the same batch of input) before it got to the press,
// which it then drops, or unless the toolkit drops it on its own (a press that came before the
// release of the one ahead of it): that one is carried out here too. A press there on a stop the toolkit will
// not carry out is carried out here: behind a modal window the toolbar's button only stops (a release goes out only where the user sees it done);
// with a popup open it is the toolbar's own click, as if no popup had been. One press is one
// command: the toolkit's own copy of a press carried out here (one it hands on after all, the
// modal window having gone before it got to the press) is dropped, known by the display's stamp.
// Nothing is placed
// over a blocked stop, so no window manager's stacking decides whether it answers.
// A window manager may hold a click's events (it takes a press on a window it manages before the
// window does, and hands it on when it gets round to it): a starved one hands the press on late
// or never, and then neither the toolkit nor the reader above ever sees it. So the presses are
// read once more where no grab can divert them, as the server's raw presses, each judged by the
// point the pointer was at as it was read and by the face the stop had been painted with at the
// press's own time; a press on a stop in view that the display has not handed to the program
// within kRawPressBoundMs is carried out from there, as a stop only (a press on a settled
// "取消" stays the toolkit's: a release goes out only where the user sees it done). The
// toolkit's copy of it, should the window manager hand it on after all, is dropped by its stamp.
// Without such a display (a Wayland compositor, the offscreen tests) each modal window's own
// button and the key remain.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QPushButton;
class QWidget;

class CEmergencyReach : public QObject, public QAbstractNativeEventFilter
{
public:
    // The key that stops the drive from any window of the program.
    static constexpr int kStopKey = Qt::Key_F12;
    // How long after its raw press the display may take to hand a press to the program before
    // the press is carried out from the raw press: a window manager that holds the click hands
    // it on within this as a rule, and a copy it hands on later is dropped.
    static constexpr int kRawPressBoundMs = 100;

    // `press` carries the stop out; `text` is the button's caption in the current language;
    // `modals` (may be empty) hears of each modal window as it comes up (true) and of the last
    // one going (false). Watches the whole application while it lives.
    CEmergencyReach(std::function<void()> press, std::function<QString()> text, QObject *parent,
                    std::function<void(bool up)> modals = {});
    ~CEmergencyReach() override;

    // The stop button of a modal window (null when it has none).
    static QPushButton *ButtonOf(const QWidget *window);
    // The buttons of the windows up now in the current language (after a switch made from one of
    // them, the settings sheet).
    void RetextButtons();

    // The main window's own stop: `rect` gives its place in `owner` (empty while it is not
    // shown); `blockedPress` carries out a press on it while a modal window holds the main
    // window. A press on it that an open popup would take goes to `owner` as the click it was.
    void SetToolbarStop(QWidget *owner, std::function<QRect()> rect, std::function<void()> blockedPress);
    // What the toolbar's stop showed at a moment of the input rules' clock: the moment its
    // settled "取消" was painted, when a press then was aimed at the release (none: a press then
    // meant stop).
    void SetToolbarFace(std::function<std::optional<qint64>(qint64 at)> settledCancelSince);
    // A modal window of the program is up: the toolbar's stop only stops.
    bool ModalUp() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // The press the display stamped so was carried out here.
    bool Took(std::uint32_t stamp) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddButton(QWidget *window);
    static void PlaceButton(QWidget *window, QPushButton *button);
    bool Tracks(const QObject *window) const;
    void KeyPress(const QKeyEvent *key);
    // Notes a press carried out here.
    void Take(std::uint32_t stamp);
    // A press on the toolbar's stop (at `local` in it) left to the toolkit: watched until the
    // toolkit hands it on; one it never hands on is carried out here.
    void WatchToolkitCopy(std::uint32_t stamp, QPoint local);
    // The toolbar gets a press the display saw at `local` as the click it was, at its own time
    // (`stamp`), through every rule of its clicks; `how` is for the log.
    void ClickToolbarAsPressed(QPoint local, ulong stamp, const char *how);
    // A modal window comes up: the presses the toolkit has not handed on yet are carried out here.
    void CarryOutLeftPresses();
    // The press is a stop's the toolkit hands on (the toolbar's, a modal window's own).
    bool IsStopPress(QObject *watched, const QEvent *event) const;
    // The display handed the program a press stamped so.
    bool Delivered(std::uint32_t stamp) const;
    // A raw press read from the display: where the pointer is, and whether that is a stop in view.
    void OnRawPress(std::uint32_t stamp);
    // A raw press on a stop in view (the toolbar's: `toolbar`) that the display has not handed
    // on by the bound is carried out from here.
    void AwaitHandedOn(std::uint32_t stamp, bool toolbar);
    void CarryOutHeldPress(std::uint32_t stamp, bool toolbar);

    std::function<void()> m_fnPress;
    std::function<QString()> m_fnText;
    std::function<void(bool)> m_fnModals;
    QPointer<QWidget> m_pStopOwner;
    std::function<QRect()> m_fnStopRect;
    std::function<void()> m_fnBlockedPress;
    // The display's stamps of the latest presses carried out here, for the toolkit's copies.
    std::array<std::uint32_t, 8> m_taken{};
    std::size_t m_nNextTaken = 0;
    // The display's stamps of presses on the toolbar's stop left to the toolkit, in the batch of
    // input being handled.
    std::vector<std::uint32_t> m_leftToToolkit;
    // The display's stamps of the latest presses it handed to the program's windows.
    std::array<std::uint32_t, 16> m_delivered{};
    std::size_t m_nNextDelivered = 0;
    // The raw press last read on the toolbar's stop: a press after it on the same "取消" follows
    // a click there, and stops.
    std::optional<std::uint32_t> m_lastToolbarPress;
    std::function<std::optional<qint64>(qint64)> m_fnSettledCancelSince;
    // A press the display saw is being handed to the toolbar from here: its own stamp lets it by.
    bool m_bReplaying = false;
    // The modal windows up, in the order they came: the last is on top.
    std::vector<QPointer<QWidget>> m_modals;
    // The stop key is down: a press without a release since is the same press held.
    bool m_bKeyDown = false;
    // The display's stamp of the key's last release: a press stamped the same is the display's
    // repeat of the key held, whenever the program gets to the pair.
    unsigned long m_nReleaseStamp = 0;
};
