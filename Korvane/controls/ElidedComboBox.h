#pragma once
// A drop-down list whose closed box shows its choice cut with "..." where the box is too narrow
// for it (a long number on a panel that has no more room), and the whole choice as its tool tip
// then; the list itself always shows every entry whole.
#include <QComboBox>

class CElidedComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // The text the closed box draws: the current text, or as much of it as fits with "...".
    QString ShownText() const;
    // The tip a pointer resting on the box gets: the current text when it is cut, else the
    // box's own tool tip.
    QString TipText() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    int LabelRoom() const;
};
