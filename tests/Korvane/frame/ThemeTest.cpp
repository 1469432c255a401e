// The theme's background cache and its toolbox colours.
#include "CustomTheme.h"
#include "ToolBoxEx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Builds a 40 by 20 picture in one flat colour, (10, 20, 200), so any point of a cache scaled from
// it must read that same colour, whatever the cache's size.
QImage Picture()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 200));
    return image;
}

// The steps run in order on one theme, so contexts and bitmaps are running totals. The first call
// makes one of each. Repeating 300x200 makes nothing. 320x200 adds only a bitmap (2). A null
// device changes no counter. A 16-bit device at the same size adds a context (2) and a bitmap (3).
TEST(ThemeCache, MadeAgainOnlyWhenDepthOrSizeChange)
{
    CCustomTheme theme(Picture());
    QImage deep(1, 1, QImage::Format_RGB32);
    QImage shallow(1, 1, QImage::Format_RGB16);
    const struct
    {
        const char *step;
        const QImage *device;
        QSize size;
        int contexts, bitmaps;
        bool valid;
    } steps[] = {
        {"first size", &deep, QSize(300, 200), 1, 1, true},
        {"same size keeps the bitmap", &deep, QSize(300, 200), 1, 1, true},
        {"new size, new bitmap", &deep, QSize(320, 200), 1, 2, true},
        {"no device does nothing", nullptr, QSize(10, 10), 1, 2, true},
        {"other depth, new context and bitmap", &shallow, QSize(320, 200), 2, 3, true},
    };
    for (const auto &s : steps) {
        theme.PrepareCache(s.device, s.size);
        EXPECT_EQ(theme.m_nContextsMade, s.contexts) << s.step;
        EXPECT_EQ(theme.m_nBitmapsMade, s.bitmaps) << s.step;
        EXPECT_EQ(theme.m_bCacheValid, s.valid) << s.step;
        // With no device the size is not checked, because that step is expected to leave the cache
        // as the step before it left it.
        if (s.device) {
            EXPECT_EQ(theme.m_sizeCache, s.size) << s.step;
        }
        // Only caches drawn for the 32-bit device are sampled. The point (100, 100) lies inside
        // both 300x200 and 320x200.
        if (s.device == &deep) {
            EXPECT_EQ(theme.m_bmpCache.pixelColor(100, 100), QColor(10, 20, 200)) << s.step;
        }
    }
    // After the last step, on the RGB16 device, the cache bitmap's depth follows that device.
    EXPECT_EQ(theme.m_bmpCache.depth(), 16);
}

// A window's cache made off the GUI thread: while one is made, the sizes asked for end in the
// window's last one, and the picture in it is the one a cache made at once holds.
TEST(ThemeCache, MadeInTheBackgroundAtTheWindowsLastSize)
{
    // The top ten rows stay blue and the bottom ten turn orange, so the picture's vertical scaling
    // shows in the cache. At 240 high, y = 30 maps to a top row and y = 200 to a bottom row.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 200));
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixelColor(x, y, QColor(200, 100, 0));
    CCustomTheme theme(picture);
    QWidget frame;
    // All three sizes are asked for back to back, with no wait between them, so later requests
    // arrive while earlier ones may still be pending.
    for (const QSize size : {QSize(300, 200), QSize(310, 200), QSize(320, 240)})
        theme.PrepareCacheInBackground(&frame, size);
    QElapsedTimer waited;
    waited.start();
    // Events are pumped in 5 ms slices until nothing is pending and the cache has the last size.
    // The 20000 ms cap stops a stalled job from hanging the test.
    while ((theme.CachePending() || theme.m_sizeCache != QSize(320, 240)) && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(theme.m_bCacheValid);
    EXPECT_EQ(theme.m_sizeCache, QSize(320, 240));
    EXPECT_EQ(theme.m_nBitmapsMade, 1) << "no cache of a size the window had already left";

    // A second theme builds its cache synchronously at the same size, and the whole image must
    // match pixel for pixel.
    CCustomTheme atOnce(picture);
    atOnce.PrepareCache(&frame, QSize(320, 240));
    EXPECT_EQ(theme.m_bmpCache, atOnce.m_bmpCache);
    EXPECT_EQ(theme.m_bmpCache.pixelColor(160, 30), QColor(10, 20, 200));
    EXPECT_EQ(theme.m_bmpCache.pixelColor(160, 200), QColor(200, 100, 0));
}

// With an empty picture PrepareCache still counts one bitmap made, yet leaves the cache marked
// invalid.
TEST(ThemeCache, WithoutPictureTheCacheStaysInvalid)
{
    CCustomTheme theme{QImage()};
    QImage device(1, 1, QImage::Format_RGB32);
    theme.PrepareCache(&device, QSize(50, 50));
    EXPECT_FALSE(theme.m_bCacheValid);
    EXPECT_EQ(theme.m_nBitmapsMade, 1);
}

// Each case erases a black 10x10 image at depth 32. Checked gives (210, 1, 59) whether or not the
// button is hot, so checked wins. Hot alone gives (29, 58, 88). Neither returns false and leaves
// the image black.
TEST(ThemeColours, ToolboxAndToolbar)
{
    CCustomTheme theme(Picture());
    QImage image(10, 10, QImage::Format_RGB32);
    const struct
    {
        int depth;
        bool checked, hot;
        bool erased;
        QColor fill;
    } cases[] = {
        {32, true, false, true, QColor(210, 1, 59)},
        {32, false, true, true, QColor(29, 58, 88)},
        {32, true, true, true, QColor(210, 1, 59)},
        {32, false, false, false, QColor(0, 0, 0)},
    };
    for (const auto &c : cases) {
        // The depth is written straight into the theme, so each case picks the look without a real
        // screen.
        theme.m_nScreenDepth = c.depth;
        image.fill(Qt::black);
        // Each case opens its own painter and ends it before the pixel is read and before the next
        // fill.
        QPainter p(&image);
        EXPECT_EQ(theme.OnEraseToolBoxButton(p, image.rect(), c.checked, c.hot), c.erased);
        p.end();
        EXPECT_EQ(image.pixelColor(5, 5), c.fill) << c.checked << c.hot;
    }
    // A screen of 8 bits or less keeps the plain look.
    theme.m_nScreenDepth = 8;
    image.fill(Qt::black);
    QPainter p(&image);
    EXPECT_TRUE(theme.OnEraseToolBoxButton(p, image.rect(), true, false));
    p.end();
    EXPECT_NE(image.pixelColor(5, 5), QColor(210, 1, 59));

    // With the first argument true, Pressed and Highlighted both give light grey (220, 220, 220).
    // Regular with false must differ.
    EXPECT_EQ(theme.GetToolbarButtonTextColor(true, CCustomTheme::ButtonState::Pressed), QColor(220, 220, 220));
    EXPECT_EQ(theme.GetToolbarButtonTextColor(true, CCustomTheme::ButtonState::Highlighted), QColor(220, 220, 220));
    EXPECT_NE(theme.GetToolbarButtonTextColor(false, CCustomTheme::ButtonState::Regular), QColor(220, 220, 220));
}

}
