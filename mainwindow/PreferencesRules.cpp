/*
 * Holds the preferences window's rules that need no widget: the fixed choice lists, the reading of
 * typed numbers and the folder summaries of the files page. leadingNumber feeds beepValue, which
 * rounds and clamps; folderSummary counts a folder's visible files and passes their totals to
 * folderSizeText.
 */
#include "PreferencesRules.h"

#include "SystemNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cmath>
#include <limits>

namespace PreferencesRules {

QStringList autoAwayChoices()
{
    // Index 0 is "never", so a stored value of 0 means no automatic away.
    return {QStringLiteral("never"),      QStringLiteral("1 minute"),   QStringLiteral("5 minutes"),
            QStringLiteral("10 minutes"), QStringLiteral("15 minutes"), QStringLiteral("20 minutes"),
            QStringLiteral("30 minutes")};
}

QStringList userImageLimitChoices()
{
    return {QStringLiteral("Not Limited"), QStringLiteral("32 x 32"), QStringLiteral("48 x 48"),
            QStringLiteral("64 x 64"),     QStringLiteral("96 x 96"), QStringLiteral("128 x 128")};
}

QStringList contactLabelChoices()
{
    return {QStringLiteral("NickName"),
            QStringLiteral("FullName"),
            QStringLiteral("FullName - NickName"),
            QStringLiteral("NickName (FullName)"),
            QStringLiteral("FullName (Department)"),
            QStringLiteral("FullName (Department, Location)")};
}

double leadingNumber(const QString &text)
{
    // For example "  -2.5kg" gives -2.5: the blanks are skipped, the sign and "2.5" are kept, and
    // the rest is ignored.
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    // Digits before and after the point count together, so ".5" reads as 0.5, while "-." or "+"
    // alone reads as 0. No exponent is read: "1e5" gives 1.
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    // A value too large for a double gives 0 rather than infinity.
    return ok && std::isfinite(value) ? value : 0;
}

qint16 beepValue(const QString &text)
{
    // For example 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(leadingNumber(text)); // the default mode rounds halves to even
    constexpr double low = std::numeric_limits<qint16>::min();
    constexpr double high = std::numeric_limits<qint16>::max();
    // For example 40000 becomes 32767 and -40000 becomes -32768.
    return qint16(std::clamp(rounded, low, high));
}

QString defaultNickName()
{
    return GetCurrentUserLoggedIn() + QLatin1String(" on ") + GetCurrentComputerName();
}

QString folderSizeText(qint64 fileCount, qint64 totalBytes)
{
    const double megabytes = double(totalBytes) / 1024.0 / 1024.0;
    const qint64 whole = qint64(std::nearbyint(megabytes));
    // For example 524288 bytes is 0.5 MB and rounds to 0: with files present the text says "< 1
    // MB", with none it says "0 MB"; 1572864 bytes (1.5 MB) shows 2.
    if (whole == 0 && fileCount > 0)
        return QStringLiteral("Total size of folder is < 1 MB");
    return QStringLiteral("Total size of folder is %1 MB").arg(whole);
}

FolderSummary folderSummary(const QString &folderName, const QString &folderPath)
{
    FolderSummary summary;
    const QFileInfo folder(folderPath);
    // A missing path or a plain file gives exists false and an empty sizeText.
    if (!folder.isDir()) {
        summary.countText = QStringLiteral("There are 0 files in the %1 Folder").arg(folderName);
        return summary;
    }
    summary.exists = true;
    // Without QDir::Hidden and QDir::System those files are left out of the count and the size.
    const QFileInfoList files = QDir(folderPath).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        ++summary.fileCount;
        summary.totalBytes += file.size();
    }
    summary.countText = QStringLiteral("There are %1 files in the %2 Folder").arg(summary.fileCount).arg(folderName);
    summary.sizeText = folderSizeText(summary.fileCount, summary.totalBytes);
    return summary;
}

int deleteFilesIn(const QString &folderPath)
{
    int failed = 0;
    const QFileInfoList entries =
        QDir(folderPath).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!QFile::remove(entry.filePath()))
            ++failed;
    }
    return failed;
}

} // namespace PreferencesRules
