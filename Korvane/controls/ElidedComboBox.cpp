#include "controls/ElidedComboBox.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

int CElidedComboBox::LabelRoom() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label a pixel in from the field's left edge and clips it at its right.
    int room = field.width() - 1;
    if (!opt.currentIcon.isNull())
        room -= opt.iconSize.width() + 4;
    return room;
}

QString CElidedComboBox::ShownText() const
{
    const QString text = currentText();
    const int room = LabelRoom();
    // A text the box has drawn whole so far stays as it was: cut only what its edge would clip.
    if (isEditable() || fontMetrics().horizontalAdvance(text) <= room)
        return text;
    return fontMetrics().elidedText(text, Qt::ElideRight, room);
}

QString CElidedComboBox::TipText() const
{
    const QString shown = ShownText();
    return shown != currentText() ? currentText() : toolTip();
}

void CElidedComboBox::paintEvent(QPaintEvent *e)
{
    if (isEditable()) {
        QComboBox::paintEvent(e);
        return;
    }
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = ShownText();
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

bool CElidedComboBox::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        const QString tip = TipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), tip, this);
        return true;
    }
    return QComboBox::event(e);
}
