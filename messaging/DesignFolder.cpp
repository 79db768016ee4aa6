/*
 * Maps a design name to its folder below the data folder's "MessageWindow", reads the design's
 * files as Windows-1252 text, and builds the header and filled templates from them. folderPath
 * gates every other function: a name it rejects gives an empty path, so readFile returns nullopt,
 * blankPageUrl points at a bare "blank.html", and effectiveDesign falls back to kStandardText.
 */
#include "DesignFolder.h"

#include "PlainName.h"
#include "ProgramFolders.h"
#include "Windows1252.h"
#include "mdlGlobals.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace {

const QLatin1String kDesignsFolder("MessageWindow");

// What every shipped design's header holds: the region and the empty block 0, both
// left open.
const QLatin1String kStandardHeader("<div id=\"messageregion\" name=\"messageregion\">\r\n"
                                    "\t<div id=\"msg0\" name=\"msg0\">");

} // namespace

namespace DesignFolder {

QString folderPath(const QString &design)
{
    if (!isPlainName(design))
        return QString();
    // Backslash separators, turned by dataFolderPath into the native path ending in a separator.
    return dataFolderPath(kDesignsFolder + u'\\' + design + u'\\');
}

QString effectiveDesign(const QString &design)
{
    if (design == kStandardText)
        return design;
    const QString folder = folderPath(design);
    // A rejected name (empty path) or a folder FileExists reports false for gives the plain-text
    // design.
    return !folder.isEmpty() && mdlGlobals::FileExists(folder) ? design : QString(kStandardText);
}

QUrl blankPageUrl(const QString &design)
{
    return QUrl::fromLocalFile(folderPath(design) + kBlankPage);
}

std::optional<QString> readFile(const QString &design, const QString &fileName)
{
    const QString folder = folderPath(design);
    if (folder.isEmpty())
        return std::nullopt;
    QFile file(folder + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Windows1252::toUnicode(file.readAll());
}

QString GetHeaderHTML(const QString &design, const QString &font)
{
    // With no readable header the standard one is used, so its "{font}" is replaced the same way.
    QString header = readFile(design, kHeader).value_or(QString(kStandardHeader));
    header.replace(QLatin1String("{font}"), font);
    return header;
}

QString fillTemplate(const QString &templateText, const TemplateFields &fields)
{
    const std::pair<QLatin1String, const QString *> placeholders[] = {
        {QLatin1String("{from}"), &fields.from},       {QLatin1String("{now}"), &fields.now},
        {QLatin1String("{date}"), &fields.date},       {QLatin1String("{time}"), &fields.time},
        {QLatin1String("{font}"), &fields.font},       {QLatin1String("{image}"), &fields.image},
        {QLatin1String("{message}"), &fields.message}, {QLatin1String("{message_id}"), &fields.messageId},
    };
    const QStringView text(templateText);
    QString filled;
    filled.reserve(text.size() + fields.message.size());
    qsizetype copied = 0; // the template up to here is in filled
    qsizetype at = text.indexOf(u'{');
    // Each "{" is tested against the known placeholders; an unknown one stays in place and the
    // search moves one character on. Example: "{x}{from}" skips "{x}" at 0, matches "{from}" at 3,
    // copies "{x}", appends from, and sets copied to 9.
    while (at >= 0) {
        const auto found = std::find_if(std::begin(placeholders), std::end(placeholders),
                                        [rest = text.sliced(at)](const auto &p) { return rest.startsWith(p.first); });
        if (found == std::end(placeholders)) {
            at = text.indexOf(u'{', at + 1);
            continue;
        }
        filled += text.sliced(copied, at - copied);
        filled += *found->second;
        copied = at + found->first.size();
        // Searching from behind the placeholder means an inserted value is never scanned.
        at = text.indexOf(u'{', copied);
    }
    // The text after the last placeholder, or the whole template when none matched.
    filled += text.sliced(copied);
    return filled;
}

} // namespace DesignFolder
