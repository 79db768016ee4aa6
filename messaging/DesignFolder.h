#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A message design: a folder below the data folder's "MessageWindow" holding the
// conversation page ("blank.html"), the header that opens the message region
// ("header.html"), the templates of incoming ("message_left.html") and own
// ("message_right.html") messages, a static preview and the pictures they use.
namespace DesignFolder {

// The design value that names no folder: the plain-text history.
inline constexpr QLatin1String kStandardText(":Standard Text:");

inline constexpr QLatin1String kBlankPage("blank.html");
inline constexpr QLatin1String kHeader("header.html");
inline constexpr QLatin1String kIncomingTemplate("message_left.html");
inline constexpr QLatin1String kOwnTemplate("message_right.html");

// The native path of the design's folder, ending in "/"; "" for a name that is not
// a plain folder name.
QString folderPath(const QString &design);

// The design a window opening now uses: the design itself when its folder holds a
// file, else kStandardText.
QString effectiveDesign(const QString &design);

// The file: address of the design's conversation page.
QUrl blankPageUrl(const QString &design);

// One of the design's files, read whole; nullopt when it cannot be read.
std::optional<QString> readFile(const QString &design, const QString &fileName);

// The header with every "{font}" replaced by the font. A design without a readable
// header gets the standard one (the region and the empty first block), so that its
// messages still have a place.
QString GetHeaderHTML(const QString &design, const QString &font);

// The values of a template's placeholders.
struct TemplateFields {
    QString from;      // {from}, the sender's name as markup text
    QString now;       // {now}
    QString date;      // {date}
    QString time;      // {time}
    QString font;      // {font}
    QString image;     // {image}, the picture element
    QString message;   // {message}, the prepared message markup
    QString messageId; // {message_id}
};

// Replaces every placeholder of the template by its value, in one pass over the
// template: the values themselves are never searched for placeholders, so a name or a
// message that holds "{message_id}" shows it as written.
QString fillTemplate(const QString &templateText, const TemplateFields &fields);

} // namespace DesignFolder
