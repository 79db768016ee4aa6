/*
 * Classifies and maps the relative names that transfers carry. The checks build on each other:
 * isBareName and the case-insensitive folder prefix feed isAcceptableName, and the picture and
 * contact-picture tests. localName and targetName turn an acceptable name into the paths that the
 * serving and receiving sides use. numberedFileName derives the names tried when a received file's
 * name is taken, and requestDatagram and sentRequestName build a file request and read its name
 * back.
 */
#include "TransferNames.h"

#include <QFile>

#include "PeerProtocol.h"
#include "PlainName.h"
#include "Windows1252.h"
#include "mdlCipher.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

namespace TransferNames {

namespace {

// The folder prefix of name when it is one of the three, else "".
QLatin1String folderPrefix(QStringView name)
{
    // None of the three prefixes starts another, so at most one can match and the order of trying
    // does not matter.
    for (const QLatin1String prefix : {kSentFilesFolder, kImagesFolder, kEmotesFolder}) {
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return prefix;
    }
    return {};
}

} // namespace

bool isBareName(QStringView name)
{
    return !name.contains(u'.') && !name.contains(u'\\');
}

bool isAcceptableName(QStringView name)
{
    if (isBareName(name))
        return isPlainName(name);
    const QLatin1String prefix = folderPrefix(name);
    // A name with a "." or "\" must start with one of the three folders, and what follows the
    // prefix must pass isPlainName on its own.
    return !prefix.isEmpty() && isPlainName(name.mid(prefix.size()));
}

bool isPictureFolderName(QStringView name)
{
    const QLatin1String prefix = folderPrefix(name);
    return prefix == kImagesFolder || prefix == kEmotesFolder;
}

bool isPictureName(QStringView name)
{
    return isPictureFolderName(name) && name.endsWith(kGifExtension, Qt::CaseInsensitive);
}

bool isContactPictureName(QStringView name)
{
    return isPictureName(name) && folderPrefix(name) == kImagesFolder;
}

QString offeredFileName(const QString &name)
{
    if (!isAcceptableName(name) || folderPrefix(name) != kSentFilesFolder)
        return {};
    return name.mid(kSentFilesFolder.size());
}

QString localName(const QString &name)
{
    // Example: the bare name "smile" becomes "emotes\smile.gif"; a name with a folder is returned
    // unchanged.
    return isBareName(name) ? kEmotesFolder + name + kGifExtension : name;
}

QString targetName(const QString &localName)
{
    if (isPictureName(localName))
        return localName;
    // A picture-folder name without ".gif" is refused here rather than falling through to the
    // regular-file case below.
    if (isPictureFolderName(localName))
        return {};
    return kReceivedFilesFolder + QLatin1Char('\\') + mdlGlobals::GetFileName(localName);
}

QString numberedFileName(const QString &fileName, int number)
{
    if (number <= 1)
        return fileName;
    // The extension is what follows the last "." after the name's first character, so a
    // name such as ".profile" is all stem.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Example: for "report.txt" dot is 6, so the stem is "report" and the tail is " (2).txt". For
    // ".profile" dot is 0, so the whole name is the stem and the tail is " (2)".
    const qsizetype stemLength = dot > 0 ? dot : fileName.size();
    QString stem = fileName.left(stemLength);
    const QString tail = QStringLiteral(" (%1)").arg(number) + fileName.mid(stemLength);
    // Characters come off only the stem's end until the encoded name fits. The tail is never cut,
    // so a tail that is too long by itself leaves an empty stem.
    while (!stem.isEmpty() && QFile::encodeName(stem + tail).size() > kMaxFileNameBytes) {
        // A surrogate pair is removed whole, so the stem never ends in half a character.
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return stem + tail;
}

QString requestDatagram(QLatin1String command, const QString &ownAddress, const QString &peer, const QString &name)
{
    return mdlWinsock::BuildDatagram(command, {ownAddress, mdlCipher::EncryptText(peer, name)});
}

std::optional<QString> sentRequestName(QLatin1String command, const QString &peer, const QByteArray &datagram)
{
    if (!datagram.startsWith(QByteArrayView(command.data(), command.size())))
        return std::nullopt;
    const QString separator = PeerProtocol::kFieldSeparator;
    QString fields = Windows1252::toUnicode(QByteArrayView(datagram).sliced(command.size()));
    // The first field is the sender's own address. It is skipped, and the next field holds the
    // scrambled name.
    mdlWinsock::GetNextToken(fields, separator);
    return mdlCipher::DecryptText(peer, mdlWinsock::GetNextToken(fields, separator));
}

} // namespace TransferNames
