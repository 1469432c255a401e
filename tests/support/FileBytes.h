#pragma once
// Files a test lays down or reads back whole, as bytes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace testfiles {

// Empty when the file is missing or unreadable.
inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "<missing>" when the file is missing or unreadable, so that a comparison shows it.
inline QByteArray ReadAllOrMissing(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the file, making its folder where it is missing; a file that cannot be written fails
// the test where it is called.
inline void WriteAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

// Bytes no editor writes, the same in every run; no zero among them, which would make them look
// like 16-bit units.
inline QByteArray RandomBytes(int size, std::uint32_t seed = 2463534242u)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The engine's sequence is the standard's, so the bytes are the same with every library.
    std::independent_bits_engine<std::mt19937, 8, std::uint32_t> next(seed);
    for (char &c : bytes) {
        const auto b = static_cast<char>(next());
        c = b == 0 ? ' ' : b;
    }
    return bytes;
}

}  // namespace testfiles
