/*
 * Turns the encoder settings into a lame command line. fnGetCBRVBR maps the mode in EncoderMode to
 * lame's mode options, BitRateOptionText gives the bit-rate option, and BuildEncoderCommand joins
 * them with the WAV and MP3 paths, both as an argument list and as a display line. getencoderratio
 * derives a size factor from the same rate text and mode.
 */
#include "core/encoderoptions.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

#include "platform/errors.h"
#include "core/globals.h"
#include "platform/pathbytes.h"

namespace {
const QString kModule = QStringLiteral("modMP3");
}

QString fnGetCBRVBR()
{
    // The CBR1 options are also the starting value, so a step that fails in the trap still gives
    // "-f ".
    QString options = QStringLiteral("-f ");
    Trap trap(kModule, QStringLiteral("fnGetCBRVBR"));
    trap([&] {
        const QString preset = EncoderMode.left(4).toUpper();
        if (preset == QLatin1String("CBR1"))
            options = QStringLiteral("-f ");
        else if (preset == QLatin1String("CBR2"))
            options = QString();
        else if (preset == QLatin1String("VBR1"))
            options = QStringLiteral("-v -V 0 ");
        else if (preset == QLatin1String("VBR2"))
            options = QStringLiteral("-v -V 4 ");
        else if (preset == QLatin1String("VBR3"))
            options = QStringLiteral("-v -V 9 ");
        else
            options = QStringLiteral("-f ");
    });
    return options;
}

double getencoderratio(const QString& rateText)
{
    try {
        // An empty factor counts as 0.
        std::optional<double> rate;
        // The checks run in order and later matches override earlier ones, so "-b64 " gives a rate
        // of 2.0.
        if (rateText.contains(QLatin1String("320")))
            rate = 128.0 / 320.0;
        if (rateText.contains(QLatin1String("256")))
            rate = 128.0 / 256.0;
        if (rateText.contains(QLatin1String("192")))
            rate = 128.0 / 192.0;
        if (rateText.contains(QLatin1String("128")))
            rate = 1.0;
        if (rateText.contains(QLatin1String("64")))
            rate = 2.0;
        const QString three = EncoderMode.left(3).toUpper();
        const QString four = EncoderMode.left(4).toUpper();
        std::optional<double> mode;
        if (three == QLatin1String("CBR"))
            mode = 1.0;
        if (four == QLatin1String("VBR1"))
            mode = 0.66;
        else if (four == QLatin1String("VBR2"))
            mode = 0.9;
        else if (four == QLatin1String("VBR3"))
            mode = 0.94;
        // Example: VBR1 at 64 kbps has its rate reset from 2.0 to 1.0 and keeps mode 0.66, giving
        // 1.0 × 11 × 0.66 = 7.26.
        if (three == QLatin1String("VBR") && rate && *rate == 2.0)
            rate = 1.0;
        // Example: VBR1 at 192 kbps has a rate of 0.667, below 1, so the mode becomes 1.0 and the
        // result is about 7.33; CBR at 128 gives 11.
        if (three == QLatin1String("VBR") && rate.value_or(0.0) < 1.0)
            mode = 1.0;
        return (rate.value_or(0.0) * 11.0) * mode.value_or(0.0);
    } catch (...) {
        return 1.0;
    }
}

QString BitRateOptionText(bool b320, bool b256, bool b192, bool b128, bool b64)
{
    QString rate;
    // Later flags win, so b64 overrides every other rate; with no flag set the text is empty.
    if (b320)
        rate = QStringLiteral("-b320 ");
    if (b256)
        rate = QStringLiteral("-b256 ");
    if (b192)
        rate = QStringLiteral("-b192 ");
    if (b128)
        rate = QStringLiteral("-b128 ");
    if (b64)
        rate = QStringLiteral("-b64 ");
    return rate;
}

QString GetWindowsSysDir()
{
    QString dir;
    Trap trap(kModule, QStringLiteral("GetWindowsSysDir"));
    trap([&] {
        const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
        if (!lame.isEmpty())
            dir = QFileInfo(lame).absolutePath();
    });
    // When lame is not on the PATH the directory is just "/".
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

EncoderCommand BuildEncoderCommand(const QString& rateText, const QString& wavPath, const QString& mp3Path)
{
    EncoderCommand c;
    const QString dir = GetWindowsSysDir();
    const QString options = fnGetCBRVBR();
    c.program = dir + QStringLiteral("lame");
    // Only the option text is split on blanks; the two paths are added as whole arguments, so
    // blanks in them stay intact.
    c.arguments = (options + rateText).split(' ', Qt::SkipEmptyParts);
    c.arguments << QStringLiteral("--nohist") << wavPath << mp3Path;
    c.display = dir + QStringLiteral("lame ") + options + rateText + '"' + ShownPathName(wavPath) +
                QStringLiteral("\" \"") + ShownPathName(mp3Path) + '"';
    return c;
}

QString EncoderSelectionText(const QString& mode)
{
    // "CBR" anywhere in the mode, in any case, means constant bit rate; every other mode is
    // described as variable.
    if (mode.contains(QLatin1String("CBR"), Qt::CaseInsensitive))
        return QStringLiteral("Constant Bit Rate ") + mode;
    return QStringLiteral("Variable Bit Rate ") + mode;
}

