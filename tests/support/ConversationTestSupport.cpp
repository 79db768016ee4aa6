/*
 * Gives conversation tests a host that records each call it receives as one line of text, red PNG
 * pictures of any size, and a data folder filled by unpacking the program's packed resources. Each
 * recorded line starts with a word naming the call, so callsOf can pick lines out by prefix while
 * keeping their order. UnpackedDataFolder's constructor unpacks seven resources, each into its own
 * folder, and its write, read and remove all work on paths made by path().
 */
#include "ConversationTestSupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

namespace testsupport {

QByteArray pictureBytes(int width, int height)
{
    // A solid red RGB32 image, saved through a QBuffer so the PNG encoding lands directly in
    // bytes.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

RecordingConversationHost::RecordingConversationHost()
{
    settings.MyName = QStringLiteral("Me");
    settings.MessageFont = QStringLiteral("Tahoma");
}

void RecordingConversationHost::BeginSendMessage(const QString &theMessage, const QString &theName,
                                                 const QString &theTime, const QString &theDate, bool removeHTMLcode,
                                                 bool sendLocal, bool dontCloseOrHide, bool isASystemMsg)
{
    // The four texts are joined by '|', then the four flags follow as 0/1 digits with no
    // separator; with sendLocal alone true, for example, the line ends "|0100".
    calls << QStringLiteral("send %1|%2|%3|%4|%5%6%7%8")
                 .arg(theMessage, theName, theTime, theDate)
                 .arg(int(removeHTMLcode))
                 .arg(int(sendLocal))
                 .arg(int(dontCloseOrHide))
                 .arg(int(isASystemMsg));
}

void RecordingConversationHost::SendWinsockMessageToMultiple(const QString &addressList, const QString &head,
                                                             const QString &payload, int versionFilter)
{
    // The version filter is the last field, after the last '|'.
    calls << QStringLiteral("multi %1|%2|%3|%4").arg(addressList, head, payload).arg(versionFilter);
}

void RecordingConversationHost::OpenLink(const QUrl &url)
{
    // FullyEncoded makes the recorded line show the percent-encoded form, so tests compare exact
    // encoded text.
    calls << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
}

void RecordingConversationHost::ConfirmOpenFileLink(const QUrl &url)
{
    calls << QStringLiteral("confirm ") + url.toString(QUrl::FullyEncoded);
}

// Matching is by plain prefix, so "trim" would also match any line starting "trimX"; a trailing
// space in the prefix avoids that.
QStringList RecordingConversationHost::callsOf(const QString &prefix) const
{
    QStringList found;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            found << call;
    }
    return found;
}

UnpackedDataFolder::UnpackedDataFolder()
{
    // ASSERT in unpack only returns from unpack, so a failing resource still lets the constructor
    // go on to the next one.
    unpack(QStringLiteral("AQUALINES"), QStringLiteral("MessageWindow/Aqua Lines"));
    unpack(QStringLiteral("CARTOON"), QStringLiteral("MessageWindow/Cartoon"));
    unpack(QStringLiteral("CORPORATE"), QStringLiteral("MessageWindow/Corporate"));
    unpack(QStringLiteral("DEFAULT"), QStringLiteral("MessageWindow/Default"));
    unpack(QStringLiteral("OLDSTYLE"), QStringLiteral("MessageWindow/Old Style"));
    unpack(QStringLiteral("EMOTES"), QStringLiteral("Emotes"));
    unpack(QStringLiteral("USERIMAGES"), QStringLiteral("Images"));
}

void UnpackedDataFolder::write(const QString &relative, const QByteArray &bytes) const
{
    const QString target = path(relative);
    // Parent folders are made first so relative paths with subfolders can be written.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // A failed open ends write here, with a fatal test failure naming the target; nothing is
    // written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(target);
    file.write(bytes);
}

void UnpackedDataFolder::remove(const QString &relative) const
{
    ASSERT_TRUE(QFile::remove(path(relative)));
}

QByteArray UnpackedDataFolder::read(const QString &relative) const
{
    QFile file(path(relative));
    // A missing or unreadable file yields an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void UnpackedDataFolder::unpack(const QString &resource, const QString &folder)
{
    const QByteArray packed = mdlVarloPackedFile::loadPackedResource(resource);
    ASSERT_FALSE(packed.isEmpty()) << qPrintable(resource);
    const QString target = path(folder) + u'/';
    ASSERT_TRUE(QDir().mkpath(target));
    // Answers every unpack error with true, so unpacking goes on past errors.
    AlwaysContinue question;
    mdlVarloPackedFile::VPF_UnpackBuffer(packed, target, question);
}

} // namespace testsupport
