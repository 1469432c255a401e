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
    // The style draws the label a pixel in from either side of the field.
    int room = field.width() - 2;
    if (!opt.currentIcon.isNull())
        room -= opt.iconSize.width() + 4;
    return room;
}

QString CElidedComboBox::ShownText() const
{
    if (isEditable())
        return currentText();
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, LabelRoom());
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
