/*
 * Reads and writes the analysis settings file and the ".msf" result files as whitespace-separated
 * text in the C locale, with CR LF line ends. Each save builds the whole text in memory and hands
 * it to platform::WriteWholeFile in one call. Each load splits the file into tokens with Tokens
 * and takes them by position. The result loader fills a heap MaResult and copies it into the
 * caller's object only after every token it used has been accepted.
 */
#include "Wnds/auxFunction/MaFiles.h"

#include "PathHelpers.h"
#include "platform/SaveFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <memory>

namespace {

QString Fixed6(double v)
{
    // Fixed notation with six decimals and no exponent, e.g. 1.5 gives "1.500000" and 1e-9 gives
    // "0.000000".
    return QString::number(v, 'f', 6);
}

QStringList Tokens(const QString &path, bool *opened)
{
    // `opened` tells "cannot open" apart from an empty file, since both return no tokens.
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    if (!*opened)
        return {};
    // Splitting on any whitespace makes CR LF, LF, tabs and spaces all separators, so the
    // tab-separated lines written by SaveMsfFile read back as single tokens.
    return QString::fromLatin1(file.readAll()).split(QRegularExpression(QStringLiteral("\\s+")),
                                                     Qt::SkipEmptyParts);
}

}

double MaLeadingDouble(const QString &text)
{
    // Compiled once and shared by all calls. Examples: "  -1.5e3xyz" gives -1500, ".5" gives 0.5,
    // "abc" gives 0.
    static const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString MaSettingsPath()
{
    return GetModulePath(QStringLiteral("config/Aid/MechanismAnalysis.ini"));
}

bool SaveMaSettings(const QString &path, const QString &amplitudeText, const QString &offsetText,
                    const QString &smoothingText)
{
    auto truncated = [](const QString &t) {
        const double v = std::trunc(MaLeadingDouble(t));
        // Values outside the int range, and NaN (which fails every comparison), become 0. For
        // example "1e12" saves as 0, and so does "1e400", which reads as infinity.
        if (!(std::abs(v) < 2147483648.0))
            return 0;
        return static_cast<int>(v);
    };
    // The amplitude and offset go through MaLeadingDouble and truncation, so "12.9" is saved as
    // 12; the smoothing text goes through LeadingInt.
    const QString text = QStringLiteral("%1\r\n%2\r\n%3\r\n")
                             .arg(truncated(amplitudeText))
                             .arg(truncated(offsetText))
                             .arg(LeadingInt(smoothingText));
    return platform::WriteWholeFile(path, text.toLatin1());
}

bool LoadMaSettings(const QString &path, MaSettings &out)
{
    bool opened = false;
    const QStringList t = Tokens(path, &opened);
    if (!opened)
        return false;
    // A file with fewer than three tokens still loads, and the missing values are set to 0.
    out.nAmplitude = t.size() > 0 ? LeadingInt(t[0]) : 0;
    out.nOffset = t.size() > 1 ? LeadingInt(t[1]) : 0;
    out.nSmoothing = t.size() > 2 ? LeadingInt(t[2]) : 0;
    return true;
}

bool SaveMsfFile(const QString &path, const MaResult &r, platform::FileFault *fault)
{
    QString text;
    text += QStringLiteral("%1\r\n%2\r\n%3\r\n%4\r\n").arg(r.nSampleRate).arg(r.nAmplitude).arg(r.nOffset).arg(r.nCount);
    text += Fixed6(r.dGainMax) + QStringLiteral("\r\n") + Fixed6(r.dGainMin) + QStringLiteral("\r\n");
    text += Fixed6(r.dPhaseMax) + QStringLiteral("\r\n") + Fixed6(r.dPhaseMin) + QStringLiteral("\r\n");
    text += Fixed6(r.dStopGain) + '\t' + Fixed6(r.dStopFreq) + QStringLiteral("\r\n");
    // The point count is clamped to 0..kMaMaxPoints, so the arrays are never overrun: -1 writes no
    // point lines and 5000 writes 4096.
    const int n = std::min(std::max(r.nCount, 0), kMaMaxPoints);
    for (int i = 0; i < n; ++i)
        text += Fixed6(r.freq[i]) + '\t' + Fixed6(r.phase[i]) + '\t' + Fixed6(r.gain[i]) + QStringLiteral("\r\n");
    return platform::WriteWholeFile(path, text.toLatin1(), fault);
}

MsfLoad LoadMsfFile(const QString &path, MaResult &out)
{
    bool opened = false;
    const QStringList t = Tokens(path, &opened);
    if (!opened)
        return MsfLoad::CannotOpen;
    // Ten tokens form the header: four integers (rate, amplitude, offset, count), then gain
    // max/min, phase max/min, stop gain and stop frequency.
    constexpr int kHeader = 10;
    if (t.size() < kHeader)
        return MsfLoad::Malformed;
    bool ok = true;
    // The integer and real readers each AND their own success into `ok`, so every field is read
    // first and a single check after the header reports any bad token. A strict toInt refuses
    // "12.0".
    auto integer = [&](int i) {
        bool good = false;
        const int v = t[i].toInt(&good);
        ok = ok && good;
        return v;
    };
    auto real = [&](int i) {
        bool good = false;
        const double v = t[i].toDouble(&good);
        // "nan" and "inf" read as numbers, but no analysis gives them.
        ok = ok && good && std::isfinite(v);
        return v;
    };
    // The result goes on the heap because its three 4096-entry arrays are large, and filling a
    // copy leaves `out` untouched on every Malformed return.
    auto r = std::make_unique<MaResult>();
    r->nSampleRate = integer(0);
    r->nAmplitude = integer(1);
    r->nOffset = integer(2);
    r->nCount = integer(3);
    r->dGainMax = real(4);
    r->dGainMin = real(5);
    r->dPhaseMax = real(6);
    r->dPhaseMin = real(7);
    r->dStopGain = real(8);
    r->dStopFreq = real(9);
    // nCount is range-checked before it is used in the size test, and `||` stops there, so 3 *
    // nCount stays at most 12288. A count of 2 needs at least 16 tokens; extra tokens are ignored.
    if (!ok || r->nCount < 0 || r->nCount > kMaMaxPoints || t.size() < kHeader + 3 * r->nCount)
        return MsfLoad::Malformed;
    for (int i = 0; i < r->nCount; ++i) {
        r->freq[i] = real(kHeader + 3 * i);
        r->phase[i] = real(kHeader + 3 * i + 1);
        r->gain[i] = real(kHeader + 3 * i + 2);
    }
    if (!ok)
        return MsfLoad::Malformed;
    // `out` is reached only after both checks have passed.
    out = *r;
    return MsfLoad::Ok;
}
