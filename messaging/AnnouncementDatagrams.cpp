/*
 * Builds the three announcement datagrams through the shared datagram builder, scrambling the text
 * with the recipient's address, and converts line breaks between wire and display form.
 */
#include "AnnouncementDatagrams.h"

#include "PeerProtocol.h"
#include "mdlCipher.h"
#include "mdlWinsock.h"

namespace AnnouncementDatagrams {

QString Announcement(const QString &ownAddress, const QString &recipient, const QString &text)
{
    return mdlWinsock::BuildDatagram(PeerProtocol::Command::Announcement,
                                     {ownAddress, mdlCipher::EncryptText(recipient, text)});
}

QString Question(const QString &ownAddress, qint32 handle, const QString &recipient, const QString &text, qint16 mode)
{
    // Handle and mode travel as decimal text: handle 42 with mode 2 gives the fields "42" and "2".
    return mdlWinsock::BuildDatagram(
        PeerProtocol::Command::Question,
        {ownAddress, QString::number(handle), mdlCipher::EncryptText(recipient, text), QString::number(mode)});
}

QString Answer(const QString &ownAddress, qint32 handle, const QString &word)
{
    return mdlWinsock::BuildDatagram(PeerProtocol::Command::QuestionAnswer,
                                     {ownAddress, QString::number(handle), word});
}

QString lineBreaksForWire(const QString &text)
{
    // Normalizing to LF first keeps existing CR LF pairs from doubling: "a\r\nb\rc" becomes
    // "a\r\nb\r\nc".
    QString lf = lineBreaksForDisplay(text);
    return lf.replace(u'\n', QLatin1String("\r\n"));
}

QString lineBreaksForDisplay(const QString &text)
{
    QString lf = text;
    // Pairs are replaced before lone CRs; otherwise each CR LF would become two LFs.
    lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lf.replace(u'\r', u'\n');
    return lf;
}

} // namespace AnnouncementDatagrams
