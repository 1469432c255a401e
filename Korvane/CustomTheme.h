#pragma once
// The program's own look: one large picture under the main window's border, toolbar and
// status bar (scaled once per window size into a cache, so the three show one continuous
// picture), light grey toolbar texts, no button borders or highlight fills on the toolbar, and
// crimson / dark blue for the selected / hovered tool of the navigation toolboxes. On a screen
// of 8 bits or less the plain look is used.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QThreadPool>

#include <memory>

class QPaintDevice;
class QPainter;
class QRect;
class QWidget;

class CCustomTheme
{
public:
    CCustomTheme();
    // A theme over a given picture (tests); a null picture draws no background.
    explicit CCustomTheme(QImage background);
    // Waits for a scaling under way: it paints, and must not outlive what it paints with.
    ~CCustomTheme();
    CCustomTheme(const CCustomTheme &) = delete;
    CCustomTheme &operator=(const CCustomTheme &) = delete;

    // Stretches the whole picture over `clip`.
    bool DrawBackground(QPainter &painter, const QRect &clip) const;
    // Keeps the cache at the window's outer size for the given device: a device of another
    // colour depth drops the cache, a new size makes a new bitmap, and the picture is drawn
    // into it again every time. Nothing without a device.
    void PrepareCache(const QPaintDevice *device, const QSize &size);
    // The same for a frame window, its picture scaled off the GUI thread (a smooth scaling to
    // a whole screen is long enough to hold the window's first answers up): meanwhile the
    // frame shows the cache it has, stretched, and it is repainted once the new one is in.
    // Sizes asked for while one is being made are made after it, the last one only.
    void PrepareCacheInBackground(QWidget *frame, const QSize &size);
    // A cache of the frame's size is being made.
    bool CachePending() const { return m_bScaling; }
    // The picture stretched over the whole frame window (only its border area stays visible
    // once the children paint).
    void PaintFrameBorder(QWidget *frame, QPainter &painter) const;
    // A toolbar or status bar of `frame`: the cached picture at the bar's place in the frame.
    // A floating bar (no frame) gets the plain fill.
    void OnFillBarBackground(QPainter &painter, const QWidget *bar, const QRect &client) const;

    enum class ButtonState { Regular, Pressed, Highlighted, Disabled };
    // Texts of the toolbar's command buttons and its label; `ownButton` says the button is one
    // of those two kinds.
    QColor GetToolbarButtonTextColor(bool ownButton, ButtonState state) const;
    // Fills a tool of a navigation toolbox; false when the tool is neither checked nor
    // highlighted (the caller erases it plainly).
    bool OnEraseToolBoxButton(QPainter &painter, const QRect &rect, bool checked, bool highlighted) const;
    QColor GetToolBoxButtonTextColor(bool checked, bool highlighted) const;

    // The plain look: a screen of 8 bits per pixel or less.
    bool UseFallbackLook() const;
    int m_nScreenDepth = 32;

    QImage m_imgBackground;
    QImage m_bmpCache;
    QSize m_sizeCache;
    int m_nCacheDepth = 0;  // 0: no cache context
    bool m_bCacheValid = false;
    // How often a cache context and a cache bitmap were made (tests watch the cache rule).
    int m_nContextsMade = 0;
    int m_nBitmapsMade = 0;

private:
    struct ScaledDelivery;
    void TakeScaledCache(const QSize &size, int depth, QImage cache);

    QSize m_sizeWanted;
    bool m_bScaling = false;
    // The frame the scaling under way is for; it may go meanwhile.
    QPointer<QWidget> m_pScalingFor;
    // Where the scaling thread leaves its result for the GUI thread; its notices go with it,
    // so a result that comes after the theme has gone is dropped.
    std::unique_ptr<ScaledDelivery> m_pDelivery;
    // The theme's own thread for scaling, joined with the theme: a job of the application's
    // shared pool would be waited for only by the application object, and one painting while
    // the process tears Qt down crashes it.
    QThreadPool m_scaler;
};

// The installed theme of the program; null until InstallCustomTheme (then the plain look).
CCustomTheme *GetCustomTheme();
// Installs the theme; it goes with the application object at the latest.
void InstallCustomTheme();
void UninstallCustomTheme();
