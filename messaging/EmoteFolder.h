#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The emoticons of the data folder's "Emotes" folder: the pictures ("*.gif") and the
// list file "emotes.ini", whose lines read picture "=" code in matching order.
//
// A list code (":-)") stands for its picture in the own list only; the picture code
// "{" + picture name without ".gif" + "}" stands for that picture everywhere. The
// sending side turns list codes into picture codes, the showing side turns both
// kinds into picture elements and asks the peers for pictures it lacks.
namespace EmoteFolder {

inline constexpr QLatin1String kListFile("emotes.ini");
inline constexpr QLatin1String kPickerTemplate("preview.html");

struct ListLine {
    QString picture; // as written in the list
    QString code;    // everything after the first "="
};

// The native path of the folder, ending in "/".
QString folderPath();
// The whole list file with CR LF line ends; nullopt when it cannot be read.
std::optional<QString> readListText();
// The list's lines in file order (empty lines left out); nullopt as above.
std::optional<QList<ListLine>> readList();
// The names of the folder's "*.gif" files in alphabetical order.
QStringList pictureFiles();

// List codes of the own list to picture codes, before a text is sent. Without a
// list file the text is returned as it is.
QString SubstituteMyEmotesIniCharsWithGlobalChars(const QString &text);

// Picture codes back to the typed form for places that show plain text (the toast,
// the plain-text history, the history viewer): "{regular_smile}" becomes the first code
// the own list gives that picture (":-)"), names compared without regard to case. A
// picture the list gives no code, and every other text, stays as it is; so does the
// whole text when there is no list file.
QString TypedEmoteText(const QString &text);

// List codes, then picture codes, to picture elements relative to a design folder.
// A picture of zero length is deleted so that it is asked for again; each code left
// without a picture calls requestPicture with its name in lower case when that is a
// plain file name. Each picture file put into the text calls shownPicture with its
// file name, once however often it stands there. nullopt when the list file cannot be
// read.
std::optional<QString> ReplaceEmoteCodesWithImages(const QString &text,
                                                   const std::function<void(const QString &)> &requestPicture,
                                                   const std::function<void(const QString &)> &shownPicture = {});

} // namespace EmoteFolder
