#include "EmergencyReach.h"

#include "TraceLog.h"
#include "platform/DisplayPress.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#define REACH_LOG KLOG("MainFrm")

namespace {

const QString kButtonName = QStringLiteral("kvEmergencyStop");
const QString kFaceName = QStringLiteral("kvEmergencyFace");
constexpr int kGap = 8;

// The main window's stop as it looks, over a modal window. A window of the modal window's own:
// the toolkit blocks none of those, whatever else the modal window blocks.
class StopFace : public QWidget
{
public:
    explicit StopFace(QWidget *modal) : QWidget(modal, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(kFaceName);
        // It must not take the modal window's keyboard: Enter and Escape stay the window's.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

    void Cover(QWidget *owner, const QRect &rect, std::function<void()> press)
    {
        m_pOwner = owner;
        m_rect = rect;
        m_fnPress = std::move(press);
        setGeometry(QRect(owner->mapToGlobal(rect.topLeft()), rect.size()));
        if (!isVisible()) {
            QWidget *active = QApplication::activeWindow();
            show();
            if (active && QApplication::activeWindow() != active)
                active->activateWindow();
        }
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_pOwner)
            return;
        QPainter painter(this);
        m_pOwner->render(&painter, QPoint(), QRegion(m_rect), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // A stop goes at the press, as the toolbar's does.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && m_fnPress)
            m_fnPress();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }

private:
    std::function<void()> m_fnPress;
    QPointer<QWidget> m_pOwner;
    QRect m_rect;
};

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
    qApp->installNativeEventFilter(this);
}

CEmergencyReach::~CEmergencyReach()
{
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
}

bool CEmergencyReach::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Only while a modal window is up: then the toolkit drops a press on the main window.
    if (m_modals.empty() || !m_pStopOwner || !m_fnStopRect)
        return false;
    const std::optional<platform::DisplayPress> press = platform::ReadDisplayPress(eventType, message);
    if (!press || press->button != 1)
        return false;
    QWidget *main = m_pStopOwner->window();
    // A press on a face or on a window of the dialog's reaches its widget as it is.
    if (press->window != std::uintptr_t(main->winId()))
        return false;
    const QRect rect = m_fnStopRect();
    const QRect stop(m_pStopOwner->mapTo(main, rect.topLeft()), rect.size());
    const QPoint at = (QPointF(press->at) / main->devicePixelRatioF()).toPoint();
    if (!stop.contains(at))
        return false;
    // Carried out once the display's event is handled, as a click's command is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            REACH_LOG << "emergency stop: a press the display gave the main window as a modal window rose";
            (m_fnFacePress ? m_fnFacePress : m_fnPress)();
        },
        Qt::QueuedConnection);
    return false;
}

QPushButton *CEmergencyReach::ButtonOf(const QWidget *window)
{
    return window ? window->findChild<QPushButton *>(kButtonName, Qt::FindDirectChildrenOnly) : nullptr;
}

QList<QWidget *> CEmergencyReach::FacesOn(const QWidget *window)
{
    return window ? window->findChildren<QWidget *>(kFaceName, Qt::FindDirectChildrenOnly) : QList<QWidget *>();
}

void CEmergencyReach::SetBlockedStop(QWidget *owner, std::function<QRect()> rect, std::function<void()> pressed)
{
    m_pStopOwner = owner;
    m_fnStopRect = std::move(rect);
    m_fnFacePress = std::move(pressed);
    PlaceFaces();
}

void CEmergencyReach::RefreshFace()
{
    PlaceFaces();
}

bool CEmergencyReach::Tracks(const QObject *window) const
{
    return std::any_of(m_modals.begin(), m_modals.end(), [window](const QPointer<QWidget> &w) { return w == window; });
}

void CEmergencyReach::PlaceFaces()
{
    std::erase_if(m_modals, [](const QPointer<QWidget> &w) { return w.isNull(); });
    QWidget *top = m_modals.empty() ? nullptr : m_modals.back().data();
    // A face on a window no longer on top is blocked by the one above it: a press there would
    // be dropped.
    for (const QPointer<QWidget> &w : m_modals)
        if (w != top)
            for (QWidget *face : FacesOn(w))
                face->hide();
    if (!top)
        return;
    // The toolkit decides whether a window is blocked as it shows: one shown over a further modal
    // window before the toolkit has that window on top is blocked by the one below, and stays so.
    // Such faces show at once all the same (a press as the window rises finds them there) and
    // show again the moment the toolkit blocks the window below (FixFaces).
    m_bFacesEarly = m_modals.size() > 1 && QApplication::activeModalWidget() != top;
    if (m_bFacesEarly)
        QTimer::singleShot(0, this, [this] { FixFaces(); });
    struct Stop
    {
        QWidget *owner;
        QRect rect;
        std::size_t firstAbove;  // the modal windows from this one on lie above the stop
        std::function<void()> press;
    };
    std::vector<Stop> stops;
    if (m_pStopOwner && m_fnStopRect && m_pStopOwner->isVisible() && !m_pStopOwner->window()->isMinimized())
        stops.push_back({m_pStopOwner, m_fnStopRect(), 0, [this] {
                             REACH_LOG << "emergency stop from the main window's button behind a modal window";
                             (m_fnFacePress ? m_fnFacePress : m_fnPress)();
                         }});
    for (std::size_t i = 0; i + 1 < m_modals.size(); ++i)
        if (QPushButton *b = ButtonOf(m_modals[i]); b && b->isVisible())
            stops.push_back({b, b->rect(), i + 1, [this] {
                                 REACH_LOG << "emergency stop from a modal window's button behind another";
                                 m_fnPress();
                             }});
    const QList<QWidget *> faces = FacesOn(top);
    qsizetype used = 0;
    for (const Stop &stop : stops) {
        if (stop.rect.isEmpty())
            continue;
        // A stop under a window of the program is out of sight: that window has its own.
        const QRect global(stop.owner->mapToGlobal(stop.rect.topLeft()), stop.rect.size());
        const bool covered = std::any_of(m_modals.begin() + std::ptrdiff_t(stop.firstAbove), m_modals.end(),
                                         [&](const QPointer<QWidget> &w) { return w && w->frameGeometry().intersects(global); });
        if (covered)
            continue;
        auto *face = static_cast<StopFace *>(used < faces.size() ? faces[used] : new StopFace(top));
        ++used;
        face->Cover(stop.owner, stop.rect, stop.press);
    }
    for (; used < faces.size(); ++used)
        faces[used]->hide();
}

void CEmergencyReach::FixFaces()
{
    if (!m_bFacesEarly || m_modals.empty() || QApplication::activeModalWidget() != m_modals.back())
        return;
    m_bFacesEarly = false;
    for (QWidget *face : FacesOn(m_modals.back())) {
        if (face->isVisible()) {
            face->hide();
            face->show();
        }
    }
}

void CEmergencyReach::KeyPress()
{
    // A key held down is one press: it ends with the key's own release. The toolkit's auto-repeat
    // mark is not set by every display server.
    if (m_bKeyDown)
        return;
    m_bKeyDown = true;
    REACH_LOG << "emergency stop by its key";
    m_fnPress();
}

bool CEmergencyReach::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() != kStopKey)
            break;
        KeyPress();
        return true;
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != kStopKey)
            break;
        // A release the toolkit knows to be the repeat's is no release of the key.
        if (!key->isAutoRepeat())
            m_bKeyDown = false;
        return true;
    }
    case QEvent::ApplicationStateChange:
        // A key let go in another program's window is never seen here.
        if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive)
            m_bKeyDown = false;
        break;
    case QEvent::ShortcutOverride:
        // The key is the stop's wherever the keyboard is: no shortcut of a window takes it.
        if (static_cast<QKeyEvent *>(event)->key() == kStopKey) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Show:
        // Before the window's own show handling, which may fix its size from its layout, and
        // before the toolkit blocks the windows below it.
        if (watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isModal()) {
                AddButton(w);
                std::erase_if(m_modals, [w](const QPointer<QWidget> &m) { return m == w; });
                m_modals.emplace_back(w);
                PlaceFaces();
                if (m_fnModalUp)
                    m_fnModalUp();
            }
        }
        break;
    case QEvent::WindowBlocked:
        FixFaces();
        break;
    case QEvent::Hide:
        // The toolkit has let the window go: the faces go to the modal window now on top.
        if (Tracks(watched)) {
            std::erase_if(m_modals, [watched](const QPointer<QWidget> &m) { return m == watched; });
            PlaceFaces();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (event->type() == QEvent::Resize && w->isWindow())
                if (QPushButton *b = ButtonOf(w))
                    PlaceButton(w, b);
            if (!m_modals.empty() && w->isWindow() &&
                (Tracks(w) || (m_pStopOwner && w == m_pStopOwner->window())))
                PlaceFaces();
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
    // The toolbar's stop reads anew too: its face over a modal window follows.
    PlaceFaces();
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
