/*
 * Path, size, padding and colour helpers. The wire-name functions split on the last backslash and
 * never touch the file system. FileExists alone reads it: it turns the native path into a
 * std::filesystem path through Qt's file-name encoding and, when the last part holds "*" or "?",
 * scans that folder for a matching name.
 */
#include "mdlGlobals.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace {

constexpr QChar kWireSeparator = u'\\';

std::filesystem::path toFsPath(const QString &nativePath)
{
    const QByteArray encoded = QFile::encodeName(nativePath);
    return std::filesystem::path(encoded.toStdString());
}

bool isNormalFile(const std::filesystem::path &path, const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec); // follows links
}

QRegularExpression wildcardPattern(const QString &pattern)
{
    // Only "*" and "?" are special; everything else, "[" included, is literal.
    QString rx;
    for (const QChar c : pattern) {
        if (c == u'*')
            rx += QLatin1String(".*");
        else if (c == u'?')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // The pattern is anchored, so "*.gif" must match the whole name: "a.gif" matches, "a.gift"
    // does not.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx));
}

} // namespace

namespace mdlGlobals {

QString GetFileName(const QString &path)
{
    // With no separator lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(kWireSeparator) + 1);
}

QString GetFilePath(const QString &path)
{
    const qsizetype pos = path.lastIndexOf(kWireSeparator);
    return pos < 0 ? QString() : path.left(pos);
}

QString RemoveFileExtension(const QString &name)
{
    const qsizetype pos = name.lastIndexOf(u'.');
    return pos < 0 ? QString() : name.left(pos);
}

QString AddBackslash(const QString &path)
{
    return path.endsWith(kWireSeparator) ? path : path + kWireSeparator;
}

bool FileExists(const QString &nativePath)
{
    if (nativePath.isEmpty())
        return false;
    const qsizetype sep = nativePath.lastIndexOf(u'/');
    // With no "/" the pattern is searched in the current folder. The folder keeps its trailing
    // "/", so "a/b" gives folder "a/" and pattern "b".
    const QString folder = sep < 0 ? QStringLiteral(".") : nativePath.left(sep + 1);
    QString pattern = nativePath.mid(sep + 1);
    if (pattern.isEmpty())
        pattern = QStringLiteral("*");

    // Without wildcards the path is checked directly, following links, and the name test still
    // rejects a hidden file.
    if (!pattern.contains(u'*') && !pattern.contains(u'?'))
        return isNormalFile(toFsPath(nativePath), pattern);

    const QRegularExpression rx = wildcardPattern(pattern);
    std::error_code ec;
    std::filesystem::directory_iterator it(toFsPath(folder), ec);
    if (ec)
        return false;
    for (const std::filesystem::directory_entry &entry : it) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (rx.match(name).hasMatch() && isNormalFile(entry.path(), name))
            return true;
    }
    return false;
}

QString FormatFileSize(qint64 size)
{
    static const char *const units[] = {"KB", "MB", "GB"};
    QString result = QString::number(size) + QLatin1String(" B");
    double value = double(size);
    const QLocale locale;
    // The value is divided only while it exceeds 1024, so 1024 stays "1024 B" and 1536 gives "1.50
    // KB" in an English locale. Above 1024 GB the value stays in GB.
    for (const char *unit : units) {
        if (value <= 1024)
            break;
        value /= 1024;
        result = locale.toString(value, 'f', 2) + u' ' + QLatin1String(unit);
    }
    return result;
}

QString PadWithZeros(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u'0') + text;
}

bool LongToRGB(qint32 colour, qint16 &red, qint16 &green, qint16 &blue)
{
    // For 0x00336699 this gives red 0x99, green 0x66 and blue 0x33.
    red = qint16(colour % 256);
    green = qint16((colour / 256) % 256);
    blue = qint16((colour / 65536) % 256);
    return true;
}

} // namespace mdlGlobals
