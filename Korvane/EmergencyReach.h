#pragma once
// The emergency stop within reach from every window of the program. A modal window (a dialog, a
// question or a file box) blocks the main window, its toolbar's "急停" included, for as long as it
// is up; a drive that runs meanwhile must still be stoppable at once. So every modal window the
// program shows gets a "急停" button of its own, and one key (kStopKey) stops from whichever
// window has the keyboard. Both only ever stop: releasing the stop stays the toolbar's "取消".
#include <QObject>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

class CEmergencyReach : public QObject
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
    // The buttons of the windows up now in the current language (after a switch made from one
    // of them, the settings sheet).
    void RetextButtons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddButton(QWidget *window);
    static void PlaceButton(QWidget *window, QPushButton *button);

    std::function<void()> m_fnPress;
    std::function<QString()> m_fnText;
    std::function<void()> m_fnModalUp;
};
