#pragma once
// The emergency stop within reach from every window of the program. A modal window (a dialog, a
// question or a file box) blocks the main window, its toolbar's "急停" included, for as long as it
// is up; a drive that runs meanwhile must still be stoppable at once. So every modal window the
// program shows gets a "急停" button of its own, and one key (kStopKey) stops from whichever
// window has the keyboard. Both only ever stop: releasing the stop stays the toolbar's "取消".
//
// A stop the modal window on top keeps from the user's hands stays within reach too: the toolkit
// drops every press on a window a modal one blocks, so while one is up a face of each stop still
// in view (the toolbar's, the own button of a modal window under a question) lies over it on a
// small window of the top modal window's own, which the toolkit never blocks; it looks as the
// stop does and stops when pressed. The faces are there from the moment the modal window shows,
// before the window is registered as modal, so a press as a box rises lands on the stop or on
// its face, never on a blocked window; a press the display had already delivered to the main
// window when the box rose is read from the display's own events, which the toolkit would drop.
// Behind a modal window the toolbar's button only stops: a release goes out only where the user
// sees it done.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QWidget;

class CEmergencyReach : public QObject, public QAbstractNativeEventFilter
{
public:
    // The key that stops the drive from any window of the program.
    static constexpr int kStopKey = Qt::Key_F12;

    // `press` carries the stop out; `text` is the button's caption in the current language;
    // `modalUp` (may be empty) hears of each modal window as it comes up. Watches the whole
    // application while it lives.
    CEmergencyReach(std::function<void()> press, std::function<QString()> text, QObject *parent,
                    std::function<void()> modalUp = {});
    ~CEmergencyReach() override;

    // The stop button of a modal window (null when it has none).
    static QPushButton *ButtonOf(const QWidget *window);
    // The buttons of the windows up now, and the faces over them, in the current language
    // (after a switch made from one of them, the settings sheet).
    void RetextButtons();
    // The faces of the stops a modal window keeps from the user (none shown when none is).
    static QList<QWidget *> FacesOn(const QWidget *window);

    // The main window's own stop: `rect` gives its place in `owner` (empty while it is not
    // shown); `pressed` carries out a press on its face.
    void SetBlockedStop(QWidget *owner, std::function<QRect()> rect, std::function<void()> pressed);
    // The stop's look or place changed: the face follows.
    void RefreshFace();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddButton(QWidget *window);
    static void PlaceButton(QWidget *window, QPushButton *button);
    // Each stop in view but blocked gets its face on the modal window on top, and only there.
    void PlaceFaces();
    void FixFaces();
    bool Tracks(const QObject *window) const;
    void KeyPress();

    std::function<void()> m_fnPress;
    std::function<QString()> m_fnText;
    std::function<void()> m_fnModalUp;
    QPointer<QWidget> m_pStopOwner;
    std::function<QRect()> m_fnStopRect;
    std::function<void()> m_fnFacePress;
    // The modal windows up, in the order they came: the last is on top.
    std::vector<QPointer<QWidget>> m_modals;
    // Faces shown on the top window before the toolkit had it on top: they show again once it has.
    bool m_bFacesEarly = false;
    // The stop key is down: a press without a release since is the same press held.
    bool m_bKeyDown = false;
};
