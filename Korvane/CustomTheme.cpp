/*
 * Draws the program's own look. One background picture is stretched over a frame window, and its
 * bars take their pieces from a copy scaled to the window's size. The copy is made at once by
 * PrepareCache, or on the theme's own one-thread pool by PrepareCacheInBackground. That job hands
 * its image to ScaledDelivery under a mutex and posts an empty User event; on the GUI thread,
 * event() takes the result and calls TakeScaledCache, which installs it or, if another size was
 * asked for meanwhile, starts the next scaling. One theme lives in g_theme from InstallCustomTheme
 * until UninstallCustomTheme, and it also gives the colours of toolbar and toolbox buttons.
 */
#include "CustomTheme.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>

namespace {

// The one installed theme; null before InstallCustomTheme and after UninstallCustomTheme.
std::unique_ptr<CCustomTheme> g_theme;

const QColor kToolbarText(220, 220, 220);
const QColor kCheckedTool(210, 1, 59);
const QColor kHotTool(29, 58, 88);

}

// The scaling thread's result goes to the GUI thread through this lock, the event posted after
// it carrying nothing: the hand-over is ordered in this program's own code, whatever orders
// Qt's event queue.
struct CCustomTheme::ScaledDelivery : QObject
{
    explicit ScaledDelivery(CCustomTheme &theme) : m_theme(theme) {}

    // On the scaling thread.
    void Hand(const QSize &size, int depth, QImage cache)
    {
        {
            const std::lock_guard<std::mutex> g(m_lock);
            m_result = Result{size, depth, std::move(cache)};
        }
        // Posted after the lock is released. A second result handed before the event is handled
        // overwrites the first, so only the newest is taken.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        std::optional<Result> result;
        {
            const std::lock_guard<std::mutex> g(m_lock);
            // The swap leaves m_result empty, so a later event with nothing waiting does nothing.
            result.swap(m_result);
        }
        if (result)
            m_theme.TakeScaledCache(result->size, result->depth, std::move(result->cache));
        return true;
    }

    struct Result
    {
        QSize size;
        int depth;
        QImage cache;
    };
    CCustomTheme &m_theme;
    std::mutex m_lock;
    std::optional<Result> m_result;
};

// With no primary screen the depth stays at 32, the normal look.
CCustomTheme::CCustomTheme() : CCustomTheme(QImage(QStringLiteral(":/res/352.png")))
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_nScreenDepth = screen->depth();
}

CCustomTheme::CCustomTheme(QImage background)
    : m_imgBackground(std::move(background)), m_pDelivery(std::make_unique<ScaledDelivery>(*this))
{
    // One thread, so at most one scaling job runs at a time, besides the m_bScaling guard.
    m_scaler.setMaxThreadCount(1);
    m_scaler.setObjectName(QStringLiteral("theme scaling"));
}

CCustomTheme::~CCustomTheme()
{
    // clear drops jobs not yet started; waitForDone waits for a running one, which writes into
    // m_pDelivery, before the members go.
    m_scaler.clear();
    m_scaler.waitForDone();
}

bool CCustomTheme::DrawBackground(QPainter &painter, const QRect &clip) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(clip), m_imgBackground);
    painter.restore();
    return true;
}

void CCustomTheme::PrepareCache(const QPaintDevice *device, const QSize &size)
{
    if (!device)
        return;
    const int depth = device->depth();
    // A device of another depth drops the cache; the next step counts a new context for it.
    if (m_nCacheDepth != 0 && m_nCacheDepth != depth) {
        m_bmpCache = QImage();
        m_nCacheDepth = 0;
    }
    if (m_nCacheDepth == 0) {
        m_nCacheDepth = depth;
        ++m_nContextsMade;
    }
    // A new bitmap only for a new size or when there is none. An empty size is raised to 1×1, and
    // a depth of 16 bits or less gives a 16-bit format.
    if (size != m_sizeCache || m_bmpCache.isNull()) {
        m_sizeCache = size;
        m_bmpCache = QImage(size.expandedTo(QSize(1, 1)),
                            depth <= 16 ? QImage::Format_RGB16 : QImage::Format_RGB32);
        m_bmpCache.fill(Qt::black);
        ++m_nBitmapsMade;
        m_bCacheValid = false;
    }
    // Drawn again on every call, even at an unchanged size; with no picture a new cache stays
    // black and invalid.
    if (!m_imgBackground.isNull()) {
        QPainter painter(&m_bmpCache);
        m_bCacheValid = DrawBackground(painter, QRect(QPoint(0, 0), m_sizeCache));
    }
}

void CCustomTheme::PrepareCacheInBackground(QWidget *frame, const QSize &size)
{
    if (!frame)
        return;
    const int depth = frame->depth();
    // Nothing to scale, or a screen of another depth (rare): made here, as before.
    if (m_imgBackground.isNull() || (m_nCacheDepth != 0 && m_nCacheDepth != depth)) {
        PrepareCache(frame, size);
        return;
    }
    // Recorded before the early returns, so a size asked for during a scaling is picked up by
    // TakeScaledCache.
    m_sizeWanted = size;
    // A valid cache of that size needs nothing; while a scaling runs only the wanted size changes.
    if ((m_bCacheValid && m_sizeCache == size) || m_bScaling)
        return;
    m_bScaling = true;
    m_pScalingFor = frame;
    // The job gets a copy of the picture and the delivery pointer, never the theme itself.
    const QImage picture = m_imgBackground;
    ScaledDelivery *delivery = m_pDelivery.get();
    m_scaler.start([picture, size, depth, delivery] {
        QImage cache(size.expandedTo(QSize(1, 1)), depth <= 16 ? QImage::Format_RGB16 : QImage::Format_RGB32);
        cache.fill(Qt::black);
        {
            QPainter painter(&cache);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QRect(QPoint(0, 0), size)), picture);
        }
        delivery->Hand(size, depth, std::move(cache));
    });
}

void CCustomTheme::TakeScaledCache(const QSize &size, int depth, QImage cache)
{
    // Cleared first, so the restart below can begin a new scaling.
    m_bScaling = false;
    QWidget *frame = m_pScalingFor.data();
    m_pScalingFor.clear();
    // For example, an 800×600 scaling finishes after the window grew to 1024×768: the result is
    // dropped and 1024×768 is started, unless the frame has gone, when nothing is started.
    if (size != m_sizeWanted) {
        // The window was resized again meanwhile: its last size is made now.
        if (frame)
            PrepareCacheInBackground(frame, m_sizeWanted);
        return;
    }
    // Counts a context only when none existed, as PrepareCache does.
    if (m_nCacheDepth == 0)
        ++m_nContextsMade;
    m_nCacheDepth = depth;
    m_bmpCache = std::move(cache);
    m_sizeCache = size;
    m_bCacheValid = true;
    ++m_nBitmapsMade;
    if (!frame)
        return;
    // The frame and the bars that show their part of the picture.
    frame->update();
    // Direct children only: the bars that paint their piece of the cache.
    for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->update();
}

// Order of choice: a valid cache of another size is stretched over the frame, one of the frame's
// size is drawn one to one, and with no valid cache the picture is stretched over the viewport;
// with no picture nothing is drawn.
void CCustomTheme::PaintFrameBorder(QWidget *frame, QPainter &painter) const
{
    // A cache of another size is the one of the window's last size, its new one on the way.
    if (m_bCacheValid && frame && m_sizeCache != frame->size())
        painter.drawImage(frame->rect(), m_bmpCache);
    else if (m_bCacheValid)
        painter.drawImage(QPoint(0, 0), m_bmpCache);
    else if (!m_imgBackground.isNull())
        DrawBackground(painter, painter.viewport());
}

void CCustomTheme::OnFillBarBackground(QPainter &painter, const QWidget *bar, const QRect &client) const
{
    // A null bar, or a bar that is its own window, gets the palette's window fill.
    const QWidget *frame = bar ? bar->window() : nullptr;
    if (!frame || frame == bar) {
        painter.fillRect(client, QApplication::palette().window());
        return;
    }
    // With no valid cache nothing is painted.
    if (!m_bCacheValid)
        return;
    // The bar's offset in the frame picks its piece: a bar at (0, 30) with client (0, 0, 200, 24)
    // draws the cache's rectangle (0, 30, 200, 24).
    const QPoint offset = bar->mapTo(frame, QPoint(0, 0));
    painter.drawImage(client, m_bmpCache, client.translated(offset));
}

QColor CCustomTheme::GetToolbarButtonTextColor(bool ownButton, ButtonState state) const
{
    // Own buttons are light grey unless disabled; all other buttons, and any disabled one, take
    // the palette's button text colour.
    if (ownButton && state != ButtonState::Disabled)
        return kToolbarText;
    return state == ButtonState::Disabled ? QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText)
                                          : QApplication::palette().color(QPalette::ButtonText);
}

bool CCustomTheme::UseFallbackLook() const
{
    return m_nScreenDepth <= 8;
}

bool CCustomTheme::OnEraseToolBoxButton(QPainter &painter, const QRect &rect, bool checked, bool highlighted) const
{
    // False leaves the erasing to the caller.
    if (!checked && !highlighted)
        return false;
    const QPalette palette = QApplication::palette();
    if (UseFallbackLook())
        painter.fillRect(rect, checked ? palette.highlight() : palette.midlight());
    else
        painter.fillRect(rect, checked ? kCheckedTool : kHotTool);
    return true;
}

QColor CCustomTheme::GetToolBoxButtonTextColor(bool checked, bool highlighted) const
{
    const QPalette palette = QApplication::palette();
    if (UseFallbackLook())
        return checked ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText);
    // Checked or highlighted tools get white text, others a lighter grey.
    return checked || highlighted ? QColor(Qt::white) : QColor(230, 230, 230);
}

CCustomTheme *GetCustomTheme()
{
    return g_theme.get();
}

void InstallCustomTheme()
{
    // A second install keeps the first theme.
    if (g_theme)
        return;
    g_theme = std::make_unique<CCustomTheme>();
    // A process that never uninstalls it (a test) still ends its scaling with the application.
    qAddPostRoutine(UninstallCustomTheme);
}

void UninstallCustomTheme()
{
    // An explicit uninstall unregisters the post routine, so it is not run again when the
    // application ends.
    qRemovePostRoutine(UninstallCustomTheme);
    g_theme.reset();
}
