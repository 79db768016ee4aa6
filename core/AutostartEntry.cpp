/*
 * Writes and removes the desktop's autostart entry for a start command. execLine splits the
 * command into a program and arguments, and execArgument quotes each of them by the desktop-entry
 * rules. write then escapes the joined line again for the key-file level and saves it atomically
 * through QSaveFile.
 */
#include "AutostartEntry.h"

#include "ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// These characters force an argument into double quotes; "%" is absent because it is doubled in
// any case.
const QLatin1String kReservedCharacters(" \t\n\"'\\><~|&;$*?#()`");
const QLatin1String kEscapedInQuotes("\"`$\\");

// The key-file level: a value is one line, and "\" starts an escape there.
QString keyFileEscaped(const QString &value)
{
    // Runs after execArgument, so a \" it added is stored as \\" and the reader's key-file pass
    // restores it.
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

namespace AutostartEntry {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/autostart/")
        + QString(kProductName).toLower() + QLatin1String(".desktop");
}

QString execArgument(const QString &argument)
{
    // An empty argument is quoted so that it stays one argument, written as "".
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || kReservedCharacters.contains(c);
    QString out;
    if (quote)
        out += u'"';
    for (const QChar c : argument) {
        if (quote && kEscapedInQuotes.contains(c))
            out += u'\\';
        out += c;
        // For example, 50% becomes 50%%, quoted or not.
        if (c == u'%')
            out += u'%';
    }
    if (quote)
        out += u'"';
    return out;
}

QString execLine(const QString &command)
{
    const QString text = command.trimmed();
    QString program;
    QString rest;
    if (text.startsWith(u'"')) {
        // With no closing quote, everything after the opening quote is the program and no
        // arguments follow.
        const qsizetype end = text.indexOf(u'"', 1);
        program = end < 0 ? text.mid(1) : text.mid(1, end - 1);
        rest = end < 0 ? QString() : text.mid(end + 1);
    } else {
        program = text; // an unquoted path may hold blanks of its own
    }
    if (program.isEmpty())
        return {};
    QStringList arguments{execArgument(program)};
    // Arguments are split on blanks; quotes inside them are escaped, not kept as grouping.
    for (const QString &argument : rest.split(u' ', Qt::SkipEmptyParts))
        arguments += execArgument(argument);
    return arguments.join(u' ');
}

bool write(const QString &command)
{
    const QString exec = execLine(command);
    if (exec.isEmpty())
        return false;
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString content = QLatin1String("[Desktop Entry]\nType=Application\nName=") + kProductName
        + QLatin1String("\nExec=") + keyFileEscaped(exec) + QLatin1String("\nTerminal=false\n");
    const QByteArray bytes = content.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // The old entry is replaced only when commit succeeds.
    return file.commit();
}

bool remove()
{
    QFile file(filePath());
    // A missing entry counts as removed.
    return !file.exists() || file.remove();
}

} // namespace AutostartEntry
