/*
 * Checks the BMP writer: how RoundBitCount rounds to a file bit depth, the byte layout
 * BuildBitmapInfo and SaveBitmapToBmpFile produce for several image formats, that an existing file
 * is replaced, and the stop boxes shown on failure. The fixture installs a ScriptedUiServices, so
 * message boxes are recorded in ui->Calls() and not shown. Each test saves into a QTemporaryDir
 * and reads the raw bytes back to check header fields. It then reloads the file through QImage to
 * confirm that orientation and colours survive.
 */
#include "controls/BitmapFile.h"

#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads four bytes at the offset in host byte order, which matches the BMP header's little-endian
// fields on a little-endian machine.
std::uint32_t Dword(const QByteArray &b, int at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// Two-byte counterpart of Dword, used for the planes and bit-count fields.
std::uint16_t Word(const QByteArray &b, int at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

class BitmapFile : public ::testing::Test
{
protected:
    // Declared before scoped so that it is built first: members are initialised in declaration
    // order, and scoped is constructed from it.
    std::shared_ptr<platform::ScriptedUiServices> ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices scoped{ui};
    QTemporaryDir dir;

    // A null header is reported through EXPECT_NE, but the path is still returned and the write is
    // skipped, so Read then gives an empty array and the caller's size assertion fails.
    QString Save(const QImage &img, const QString &name)
    {
        const QString path = dir.filePath(name);
        auto info = BuildBitmapInfo(img, nullptr);
        EXPECT_NE(info, nullptr);
        if (info)
            SaveBitmapToBmpFile(path, nullptr, info.get(), img);
        return path;
    }

    // Returns an empty array when the file cannot be opened, for example after a failed save.
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}

TEST(BitmapDepth, RoundsUpToAFileDepth)
{
    // Depths round up to the next of 1, 4, 8, 16, 24 or 32: 0 becomes 1, 5 becomes 8, and 64 is
    // held at 32.
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {15, 16}, {16, 16}, {24, 24}, {32, 32}, {64, 32}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundBitCount(c[0]), c[1]) << c[0];
}

TEST_F(BitmapFile, ScreenPictureOf640x480WritesHeadersAndFourBytesAPixel)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    img.setPixelColor(0, 0, QColor(255, 0, 0));      // top-left
    img.setPixelColor(639, 479, QColor(0, 0, 255));  // bottom-right
    const QByteArray b = Read(Save(img, "screen.bmp"));
    // 640 x 480 x 4 = 1,228,800 pixel bytes follow a 14-byte file header and a 40-byte info
    // header; the colour count read at 46 is 0, so pixels start right at 54.
    ASSERT_EQ(b.size(), 54 + 1228800);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(Dword(b, 2), 54u + 1228800u);
    EXPECT_EQ(Dword(b, 6), 0u);
    EXPECT_EQ(Dword(b, 10), 54u);
    EXPECT_EQ(Dword(b, 14), 40u);
    EXPECT_EQ(Dword(b, 18), 640u);
    // A positive height means rows are stored bottom-up, which the byte checks below rely on.
    EXPECT_EQ(Dword(b, 22), 480u);
    EXPECT_EQ(Word(b, 26), 1u);
    EXPECT_EQ(Word(b, 28), 32u);
    EXPECT_EQ(Dword(b, 30), 0u);
    EXPECT_EQ(Dword(b, 34), 1228800u);
    EXPECT_EQ(Dword(b, 46), 0u);
    // Rows go from the bottom up: the first pixel stored is the bottom-left one.
    EXPECT_EQ(static_cast<unsigned char>(b[54]), 30);
    // Each pixel is stored blue, green, red, so 30, 20, 10 is the fill colour (10, 20, 30).
    EXPECT_EQ(static_cast<unsigned char>(b[55]), 20);
    EXPECT_EQ(static_cast<unsigned char>(b[56]), 10);

    // Reloading through QImage shows the bottom-up rows come back with red at the top left and
    // blue at the bottom right.
    QImage back(dir.filePath("screen.bmp"));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(640, 480));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(back.pixelColor(639, 479), QColor(0, 0, 255));
    EXPECT_EQ(back.pixelColor(320, 240), QColor(10, 20, 30));
    EXPECT_TRUE(ui->Calls().empty());
}

TEST_F(BitmapFile, OtherDepthsPadRowsAndCarryTheirColourTables)
{
    struct Case
    {
        const char *what;
        QImage::Format format;
        int width, height;
        std::uint32_t bits, colours, imageSize;
    } const cases[] = {
        {"24 bits, width 3: rows of 12 bytes", QImage::Format_RGB888, 3, 2, 24, 0, 24},
        {"16 bits: a table of 65,536 entries", QImage::Format_RGB16, 5, 3, 16, 65536, 36},
        {"8 bits", QImage::Format_Indexed8, 5, 2, 8, 256, 16},
        {"1 bit", QImage::Format_Mono, 9, 2, 1, 2, 8},
    };
    // Expected sizes follow the 4-byte row padding: 3 x 3 = 9 bytes round to 12, x 2 rows = 24; 5
    // x 2 = 10 round to 12, x 3 = 36; 5 bytes round to 8, x 2 = 16; 9 bits take 2 bytes, round to
    // 4, x 2 = 8.
    for (const Case &c : cases) {
        QImage img(c.width, c.height, c.format);
        // Indexed formats get a two-entry table, so pixel value 1 is white and 0 is black.
        if (c.format == QImage::Format_Indexed8 || c.format == QImage::Format_Mono) {
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            img.fill(0);
            img.setPixel(1, 0, 1);
        } else {
            img.fill(Qt::black);
            img.setPixelColor(1, 0, Qt::white);
        }
        // The first eight characters of each description, with spaces turned to underscores, give
        // every case its own file name.
        const QString name = QString::fromLatin1(c.what).left(8).simplified().replace(' ', '_') + ".bmp";
        const QByteArray b = Read(Save(img, name));
        // Each table entry takes 4 bytes, so at 16 bits the pixels start at 54 + 262,144.
        const std::uint32_t offset = 54 + 4 * c.colours;
        ASSERT_EQ(static_cast<std::uint32_t>(b.size()), offset + c.imageSize) << c.what;
        EXPECT_EQ(Dword(b, 2), offset + c.imageSize) << c.what;
        EXPECT_EQ(Dword(b, 10), offset) << c.what;
        EXPECT_EQ(Word(b, 28), c.bits) << c.what;
        EXPECT_EQ(Dword(b, 34), c.imageSize) << c.what;
        EXPECT_EQ(Dword(b, 46), c.colours) << c.what;
        QImage back(dir.filePath(name));
        ASSERT_FALSE(back.isNull()) << c.what;
        EXPECT_EQ(back.size(), QSize(c.width, c.height)) << c.what;
        EXPECT_GE(qGray(back.pixel(1, 0)), 0xF8) << c.what;  // 16 bits keep five bits a colour
        EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::black)) << c.what;
    }
    EXPECT_TRUE(ui->Calls().empty());
}

TEST_F(BitmapFile, SavingOverAFileReplacesIt)
{
    const QString path = dir.filePath("over.bmp");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(500000, 'x'));
    }
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::green);
    Save(img, "over.bmp");
    // 4 x 4 x 4 = 64 pixel bytes: none of the old 500,000 bytes remain.
    EXPECT_EQ(QFile(path).size(), 54 + 64);
    EXPECT_EQ(QImage(path).pixelColor(2, 2), QColor(Qt::green));
}

TEST_F(BitmapFile, FailuresAreToldInAStopBoxAndLeaveNoPartialFile)
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::green);

    // No picture: no header.
    EXPECT_EQ(BuildBitmapInfo(QImage(), nullptr), nullptr);
    // A folder that is not there.
    auto info = BuildBitmapInfo(img, nullptr);
    // info describes the 4 x 4 picture; it is reused below with the 8 x 8 one, and that mismatch
    // is the third failure.
    SaveBitmapToBmpFile(dir.filePath("missing/x.bmp"), nullptr, info.get(), img);
    // A header that does not describe the picture: the old file stays as it was.
    const QString kept = dir.filePath("kept.bmp");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QImage other(8, 8, QImage::Format_RGB32);
    SaveBitmapToBmpFile(kept, nullptr, info.get(), other);

    // Messages arrive in the order of the three failing calls.
    const auto calls = ui->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Unable to retrieve colour format, width and height of bitmap"));
    EXPECT_EQ(calls[1].text, QStringLiteral("Unable to open the file when saving bitmap\n") + TrText(QStringLiteral("文件或文件夹不存在")));
    EXPECT_EQ(calls[2].text, QStringLiteral("Unable to retrieve colour table when saving bitmap"));
    for (const auto &c : calls) {
        EXPECT_TRUE(c.caption.isEmpty());
        // Each failure is a stop box with an empty caption.
        EXPECT_EQ(c.type & MB_ICONMASK, MB_ICONHAND);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/x.bmp")));
    EXPECT_EQ(Read(kept), QByteArray("old"));
}
