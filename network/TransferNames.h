#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <optional>

// The names that transfers carry: paths relative to the data folder, written with "\"
// as peers write them. Only a few forms are ever acted on, on either side:
//   "Sent files\" + a plain file name  a file offered in a message window
//   "images\" + a plain file name      a contact picture
//   "emotes\" + a plain file name      an emoticon
//   a bare name (no "." and no "\")    an emoticon, as the oldest copies ask for it
// The folder prefixes are compared without regard to letter case.
namespace TransferNames {

inline constexpr QLatin1String kSentFilesFolder("Sent files\\");
inline constexpr QLatin1String kImagesFolder("images\\");
inline constexpr QLatin1String kEmotesFolder("emotes\\");
inline constexpr QLatin1String kReceivedFilesFolder("Received files");
inline constexpr QLatin1String kGifExtension(".gif");

// Neither "." nor "\" in it.
bool isBareName(QStringView name);
// One of the four forms above.
bool isAcceptableName(QStringView name);
// A name in "images\" or "emotes\", the folders of contact pictures and emoticons.
bool isPictureFolderName(QStringView name);
// A name in one of the picture folders that ends in ".gif": an emoticon or a contact
// picture, stored where its name says. Any other name is a regular file.
bool isPictureName(QStringView name);
// A picture name in "images\": a contact picture (any other picture is an emoticon).
bool isContactPictureName(QStringView name);
// The file name of an acceptable "Sent files\" name; "" for every other name.
QString offeredFileName(const QString &name);
// Where an acceptable name lives below the data folder, on the serving side and on the
// receiving side alike: a bare name N is "emotes\" + N + ".gif"; any other stays as it is.
QString localName(const QString &name);
// Where a received file goes below the data folder: a picture where its local name
// says, a regular file into "Received files\" under its own file name; "" (nowhere) for
// any other name of a picture folder, since those hold pictures only.
QString targetName(const QString &localName);

// The name a received file of fileName takes when earlier ones hold its name: number 1
// is fileName itself, number n > 1 is "stem (n)" + the extension ("report (2).txt",
// "README (2)", ".profile (2)"). The stem is cut where the name would be longer than a
// file name may be (kMaxFileNameBytes in the file system's encoding).
QString numberedFileName(const QString &fileName, int number);
inline constexpr qsizetype kMaxFileNameBytes = 255;
// Numbered names tried for one file at most.
inline constexpr int kMaxNumberedNames = 9999;

// A file request: command + own address + "~!@~" + name scrambled for the peer.
QString requestDatagram(QLatin1String command, const QString &ownAddress, const QString &peer, const QString &name);
// The name a file request of that command asked peer for, read back from the datagram
// as it was sent; nullopt for any other datagram.
std::optional<QString> sentRequestName(QLatin1String command, const QString &peer, const QByteArray &datagram);

} // namespace TransferNames
