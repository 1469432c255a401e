#include "EmergencyReach.h"

#include "TraceLog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

#define REACH_LOG KLOG("MainFrm")

namespace {

const QString kButtonName = QStringLiteral("kvEmergencyStop");
constexpr int kGap = 8;

// The strip the button takes below the window's own content.
int StripHeight(const QPushButton *button)
{
    return button->sizeHint().height() + kGap;
}

}

CEmergencyReach::CEmergencyReach(std::function<void()> press, std::function<QString()> text, QObject *parent,
                                 std::function<void()> modalUp)
    : QObject(parent), m_fnPress(std::move(press)), m_fnText(std::move(text)), m_fnModalUp(std::move(modalUp))
{
    qApp->installEventFilter(this);
}

CEmergencyReach::~CEmergencyReach()
{
    qApp->removeEventFilter(this);
}

QPushButton *CEmergencyReach::ButtonOf(const QWidget *window)
{
    return window ? window->findChild<QPushButton *>(kButtonName, Qt::FindDirectChildrenOnly) : nullptr;
}

bool CEmergencyReach::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != kStopKey)
            break;
        // A key held down is one press.
        if (!key->isAutoRepeat()) {
            REACH_LOG << "emergency stop by its key";
            m_fnPress();
        }
        return true;
    }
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
                AddButton(w);
                if (m_fnModalUp)
                    m_fnModalUp();
            }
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
    connect(button, &QPushButton::clicked, this, [this] {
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
