/*
 * Builds the picker page from the list text and the folder's pictures. BuildEmotesPreviewPage
 * compares a count to decide whether the old page can stay, then reads the template. It walks the
 * list one line at a time, and GetAlternativeEmoteCodes takes the same picture's further lines out
 * of the rest so that each picture gets one cell. Pictures the list never names get their own
 * cells after that, and the result is written through QSaveFile.
 */
#include "EmotePickerPage.h"

#include "EmoteFolder.h"
#include "HtmlCommand.h"
#include "HtmlSanitizer.h"
#include "Windows1252.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

#include <QFile>
#include <QSaveFile>

namespace {

// The list text uses CR LF line ends, so both splitting and searching in the list use this.
const QLatin1String kLineEnd("\r\n");
constexpr int kCellsPerRow = 3;

// Adds one cell, starting a new row after every third.
void appendCell(QString &cells, int &column, const QString &cell)
{
    // The caller starts column at 0. On the fourth cell column becomes 4, is reset to 1, and the
    // current row is closed before a new one opens.
    if (++column > kCellsPerRow) {
        column = 1;
        cells += QLatin1String("</tr>") + kLineEnd + QLatin1String("<tr>");
    }
    cells += cell;
}

// Takes out every occurrence of line; false when there was none.
bool removeLine(QString &rest, const QString &line)
{
    // Replacing a non-empty line with nothing shortens the text exactly when at least one copy was
    // present.
    const qsizetype before = rest.size();
    rest.replace(line, QString());
    return rest.size() != before;
}

} // namespace

namespace EmotePickerPage {

QString pickerCell(const QString &code, const QString &picture, const QString &alternatives)
{
    // The picture and code are HTML-escaped here, and the link argument is percent-encoded by
    // address(). alternatives is inserted as given, because it arrives already escaped.
    return QLatin1String("<td align=\"center\" style=\"border: 1px dotted;\" vstyle=\"middle\"><a href=\"")
        + HtmlCommand::address(QStringLiteral("emote"), code) + QLatin1String("\"><IMG border=\"0\" src=\"")
        + HtmlSanitizer::escapeHtml(picture) + QLatin1String("\"></a><BR><b>") + HtmlSanitizer::escapeHtml(code)
        + alternatives + QLatin1String("</b></td>");
}

QString GetAlternativeEmoteCodes(const QString &picture, QString &rest)
{
    // The head "smile.gif=" marks a line of the picture only at the start of rest or right after
    // CR LF. The contains check returns early when neither can match.
    const QString head = picture + u'=';
    if (!rest.contains(head))
        return QString();
    const QString laterLine = kLineEnd + head;
    QString alternatives;

    // Further lines of the picture right at the start, while no later line has it.
    while (rest.startsWith(head) && !rest.contains(laterLine)) {
        // The search starts after the head. On the last line there is no CR LF, so lineEnd is -1
        // and the code runs to the end of rest.
        const qsizetype lineEnd = rest.indexOf(kLineEnd, head.size());
        const QString code = lineEnd < 0 ? rest.mid(head.size()) : rest.mid(head.size(), lineEnd - head.size());
        alternatives += QLatin1String(" or <b>") + HtmlSanitizer::escapeHtml(code) + QLatin1String("</b>");
        // removeLine takes out every identical line, so a repeated line is listed once. Stopping
        // when nothing was removed keeps the loop from repeating on unchanged text.
        if (!removeLine(rest, lineEnd < 0 ? head + code : head + code + kLineEnd))
            break;
    }

    // Lines of the picture further on.
    while (rest.contains(laterLine)) {
        // at is the first place the picture name appears anywhere in rest, and equals is the first
        // "=" after it.
        const qsizetype at = rest.indexOf(picture);
        const qsizetype equals = rest.indexOf(u'=', at);
        const qsizetype lineEnd = rest.indexOf(kLineEnd, equals);
        const QString code = lineEnd < 0 ? rest.mid(equals + 1) : rest.mid(equals + 1, lineEnd - equals - 1);
        alternatives +=
            QLatin1String("&nbsp;&nbsp;or&nbsp;&nbsp;<b>") + HtmlSanitizer::escapeHtml(code) + QLatin1String("</b>");
        // A picture name met inside another line names no line of its own: stop.
        if (!removeLine(rest, head + code + kLineEnd))
            break;
    }
    return alternatives;
}

void RemoveEmoteFileFromList(QStringList &list, const QString &name)
{
    list.removeAll(name);
}

BuildResult BuildEmotesPreviewPage(const QString &path, qint32 &lastEmoteFileCount)
{
    const QStringList files = EmoteFolder::pictureFiles();
    const std::optional<QString> listText = EmoteFolder::readListText();
    if (!listText)
        return BuildResult::ListMissing;
    // For example, 4 pictures and 6 non-empty lines give 10. The page is reused only if the file
    // exists and the stored count is 10.
    const qint32 lineCount = qint32(listText->split(kLineEnd, Qt::SkipEmptyParts).size());
    const qint32 count = qint32(files.size()) + lineCount;
    if (QFile::exists(path) && lastEmoteFileCount == count)
        return BuildResult::Reused;
    // The count is stored before the template is read. After TemplateMissing, a later call with
    // the same count finds the old page and returns Reused.
    lastEmoteFileCount = count;

    // The pictures the list names are taken out of this copy, so what remains is the unlisted
    // pictures.
    QStringList unlisted = files;
    QFile templateFile(EmoteFolder::folderPath() + EmoteFolder::kPickerTemplate);
    if (!templateFile.open(QIODevice::ReadOnly))
        return BuildResult::TemplateMissing;
    // The template is read as Windows-1252, and the page is written back in the same encoding.
    const QString page = Windows1252::toUnicode(templateFile.readAll());

    QString cells;
    int column = 0;
    QString rest = *listText;
    while (!rest.isEmpty()) {
        QString code = mdlWinsock::GetNextToken(rest, QString(kLineEnd));
        const QString picture = mdlWinsock::GetNextToken(code, u"=");
        const QString alternatives = GetAlternativeEmoteCodes(picture, rest);
        appendCell(cells, column, pickerCell(code, picture, alternatives));
        // Names are compared with exact letter case, so "Smile.gif" in the list leaves "smile.gif"
        // as a second, unlisted cell.
        RemoveEmoteFileFromList(unlisted, picture);
    }
    for (const QString &file : unlisted)
        appendCell(cells, column, pickerCell(u'{' + mdlGlobals::RemoveFileExtension(file) + u'}', file, QString()));

    QString filled = page;
    filled.replace(QLatin1String("{emotes}"), cells);
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous page at
    // the path.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return BuildResult::WriteFailed;
    out.write(Windows1252::fromUnicode(filled + kLineEnd));
    return out.commit() ? BuildResult::Written : BuildResult::WriteFailed;
}

} // namespace EmotePickerPage
