#include "EmoteFolder.h"

#include "HtmlSanitizer.h"
#include "PlainName.h"
#include "ProgramFolders.h"
#include "Windows1252.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QLatin1String kFolderName("Emotes");

// The picture element of an emoticon, relative to the design folder the conversation
// document lives in (two levels below the data folder).
QString pictureElement(const QString &fileName)
{
    return QLatin1String("<img src=\"../../") + resolveFolderName(PersonalPath(), kFolderName) + u'/'
        + HtmlSanitizer::escapeHtml(fileName) + QLatin1String("\">");
}

// The listed file that equals name without regard to letter case (list lines and
// codes name pictures so); the name itself when there is none.
QString listedFile(const QStringList &files, const QString &name)
{
    for (const QString &file : files) {
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return file;
    }
    return name;
}

// The next "{" name "}" at or after from: the position of its "{" and "}", or false.
bool nextBraces(const QString &text, qsizetype from, qsizetype &open, qsizetype &close)
{
    open = text.indexOf(u'{', from);
    if (open < 0)
        return false;
    close = text.indexOf(u'}', open);
    return close >= 0;
}

// A brace left open at a line's end reaches over the line break ("<BR>").
bool isOpenAtLineEnd(const QString &name)
{
    return name.startsWith(QLatin1String("<br>"), Qt::CaseInsensitive);
}

} // namespace

namespace EmoteFolder {

QString folderPath()
{
    return dataFolderPath(kFolderName + u'\\');
}

std::optional<QString> readListText()
{
    QFile file(folderPath() + kListFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = Windows1252::toUnicode(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\n', QLatin1String("\r\n"));
    return text;
}

std::optional<QList<ListLine>> readList()
{
    const std::optional<QString> text = readListText();
    if (!text)
        return std::nullopt;
    QList<ListLine> lines;
    for (const QString &raw : text->split(QLatin1String("\r\n"), Qt::SkipEmptyParts)) {
        QString code = raw;
        const QString picture = mdlWinsock::GetNextToken(code, u"=");
        lines.append({picture, code});
    }
    return lines;
}

QStringList pictureFiles()
{
    const QDir folder(folderPath());
    QStringList files;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
            files << entry.fileName();
    }
    return files;
}

QString SubstituteMyEmotesIniCharsWithGlobalChars(const QString &text)
{
    const std::optional<QList<ListLine>> list = readList();
    if (!list)
        return text;
    QString result = text;
    for (const ListLine &line : *list) {
        if (line.code.isEmpty() || !result.contains(line.code))
            continue;
        result.replace(line.code, u'{' + mdlGlobals::RemoveFileExtension(line.picture.toLower()) + u'}');
    }
    return result;
}

QString TypedEmoteText(const QString &text)
{
    if (!text.contains(u'{'))
        return text;
    const std::optional<QList<ListLine>> list = readList();
    if (!list)
        return text;
    QString result = text;
    qsizetype open = 0;
    qsizetype close = 0;
    for (qsizetype from = 0; nextBraces(result, from, open, close); from = close) {
        const QString name = result.mid(open + 1, close - open - 1);
        const auto line = std::find_if(list->cbegin(), list->cend(), [&name](const ListLine &entry) {
            return !entry.code.isEmpty()
                && mdlGlobals::RemoveFileExtension(entry.picture).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (line == list->cend())
            continue;
        result.replace(open, close - open + 1, line->code);
        // Carry on behind the code, which may itself hold a brace.
        close = open + line->code.size();
    }
    return result;
}

std::optional<QString> ReplaceEmoteCodesWithImages(const QString &text,
                                                   const std::function<void(const QString &)> &requestPicture,
                                                   const std::function<void(const QString &)> &shownPicture)
{
    const std::optional<QList<ListLine>> list = readList();
    if (!list)
        return std::nullopt;
    QStringList files = pictureFiles();
    QString result = text;
    QStringList shown;
    const auto show = [&shown](const QString &file) {
        if (!shown.contains(file))
            shown << file;
        return pictureElement(file);
    };

    // List codes, in file order, so that ":DDDD" goes before ":DDD" and ":D".
    for (const ListLine &line : *list) {
        if (line.code.isEmpty() || !result.contains(line.code))
            continue;
        result.replace(line.code, show(listedFile(files, line.picture.toLower())));
    }

    // Picture codes.
    const QString folder = folderPath();
    qsizetype open = 0;
    qsizetype close = 0;
    for (qsizetype from = 0; nextBraces(result, from, open, close); from = close) {
        const QString name = result.mid(open + 1, close - open - 1);
        if (isOpenAtLineEnd(name))
            continue;
        for (const QString &file : files) {
            if (mdlGlobals::RemoveFileExtension(file).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (QFileInfo(folder + file).size() != 0) {
                const QString element = show(file);
                result.replace(u'{' + name + u'}', element);
                // The text after the code moved; carry on behind its picture.
                close = open + element.size() - 1;
            } else {
                QFile::remove(folder + file);
                files.removeOne(file);
            }
            break;
        }
    }

    // Codes still without a picture are asked for.
    for (qsizetype from = 0; nextBraces(result, from, open, close); from = close) {
        const QString name = result.mid(open + 1, close - open - 1).toLower();
        if (isOpenAtLineEnd(name) || !isPlainName(name))
            continue;
        if (requestPicture)
            requestPicture(name);
    }
    if (shownPicture) {
        for (const QString &file : std::as_const(shown))
            shownPicture(file);
    }
    return result;
}

} // namespace EmoteFolder
