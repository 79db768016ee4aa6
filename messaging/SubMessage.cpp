/*
 * Turns the protocol's sub-message texts (file offers, questions and offer closings) into what the
 * windows and the toast show. PreProcessMessageForSubMessages runs first and rewrites an offer's
 * length into display text while keeping its prefix and name. PostProcessMessageForSubMessages
 * then strips the prefix and name and appends push buttons whose commands carry the name or
 * question. The closing builders produce the texts that splitOfferClosing, isTransferNotice and
 * peerClosingNotice later take apart. readableText gives the plain-text form of each kind.
 */
#include "SubMessage.h"

#include "BidiText.h"
#include "HtmlCommand.h"
#include "HtmlSanitizer.h"
#include "HtmlViewTokenizer.h"
#include "MessagingProtocol.h"
#include "PeerProtocol.h"
#include "mdlGlobals.h"
#include "mdlWinsock.h"

namespace {

using PeerProtocol::kFieldSeparator;
// Held as a QString because GetNextToken is given it as the separator for every field split.
const QString kSeparator = kFieldSeparator;

const QLatin1String kTransferring("Transferring: ");
// The program's answer to a click under a question: kAnswerStart, the question, a line.
const QLatin1String kAnswerStart("Response to: ");
const QLatin1String kYesLine("\r\nYes");
const QLatin1String kNoLine("\r\nNo");

QString escapedIf(bool escape, const QString &text)
{
    return escape ? HtmlSanitizer::escapeHtml(text) : text;
}

// One push button; an empty id gives a button without one.
QString button(const QString &id, const QString &name, const QString &caption, const QString &word,
               const QString &argument)
{
    QString markup = QLatin1String("<input type=\"submit\"");
    if (!id.isEmpty())
        markup += QLatin1String(" id=\"") + id + u'"';
    // The click navigates to a command address, so the window sees the word and argument as a link
    // rather than as a form submit.
    return markup + QLatin1String(" name=\"") + name + QLatin1String("\" value=\"") + caption
        + QLatin1String("\" onclick=\"document.location='") + HtmlCommand::address(word, argument)
        + QLatin1String("'\">");
}

QString buttonRow(const QStringList &buttons)
{
    return QLatin1String("<BR><p align=\"center\">") + buttons.join(QLatin1String("&nbsp;"))
        + QLatin1String("<BR><BR></p>");
}

// The name is escaped for the label, while the progress bar gets the raw name, which
// FormatNewProgressCode escapes itself.
QString transferringText(const QString &name)
{
    return kTransferring + HtmlSanitizer::escapeHtml(name) + QLatin1String("\r\n")
        + SubMessage::FormatNewProgressCode(name) + QLatin1String("<br>");
}

// A closing is the cancel prefix, the name exactly as the offer gave it, the field separator and
// the notice, so splitOfferClosing can take the name off again.
QString closing(const QString &argument, const QString &notice)
{
    return MessagingProtocol::kCancelFileOffer + argument + kFieldSeparator + notice;
}

const QLatin1String kWantsToSend(" wants to send you: ");

// The fields of an offer "file:!" name "~!@~" length: the name as it was offered, the
// name shown (without folder) and the size as text.
struct Offer {
    QString fileName;
    QString shownName;
    QString size;
};

Offer splitOffer(const QString &text)
{
    // The prefix is cut off, and the name and length are read in order from what remains.
    QString rest = text.mid(MessagingProtocol::kFileOffer.size());
    Offer offer;
    offer.fileName = mdlWinsock::GetNextToken(rest, kSeparator);
    const QString length = mdlWinsock::GetNextToken(rest, kSeparator);
    bool ok = false;
    // A length that is not a number, or is zero or negative, is shown as size 0, so "abc" and "-5"
    // both format as a size of 0.
    const qint64 bytes = length.trimmed().toLongLong(&ok);
    offer.size = mdlGlobals::FormatFileSize(ok && bytes > 0 ? bytes : 0);
    // The name shown keeps only the file name, so a name offered with a folder reads without it.
    offer.shownName = mdlGlobals::GetFileName(offer.fileName);
    return offer;
}

// The text a browser would show for markup, on one line: tags and comments go, the
// content of scripts and styles with them, character references are decoded and
// every run of white space (line breaks included) becomes one blank.
QString shownText(const QString &markup)
{
    QString text;
    HtmlViewTokenizer tokenizer(markup);
    while (!tokenizer.atEnd()) {
        const HtmlViewToken token = tokenizer.next();
        if (token.kind == HtmlViewToken::Text) {
            text += HtmlViewTokenizer::decodeEntities(token.text);
        } else if (token.kind == HtmlViewToken::StartTag) {
            // The content of a script or style is consumed here, so none of it reaches the text.
            if (HtmlViewTokenizer::isRawTextElement(token.text))
                tokenizer.takeRawText(token.text);
            // Each tag becomes a blank, so "a<br>b" reads "a b" rather than "ab"; simplified later
            // merges the runs of blanks.
            text += u' ';
        } else if (token.kind == HtmlViewToken::EndTag) {
            text += u' ';
        }
    }
    return text.simplified();
}

} // namespace

namespace SubMessage {

void PreProcessMessageForSubMessages(QString &theMessage, const QString &fromName, bool ownCopy, bool &isActionMessage,
                                     bool forHtml)
{
    if (theMessage.startsWith(MessagingProtocol::kFileOffer)) {
        const Offer offer = splitOffer(theMessage);
        // Names are isolated, so that none can turn around the words after it.
        const QString nameAndSize =
            escapedIf(forHtml, BidiText::isolated(offer.shownName)) + QLatin1String(" (") + offer.size + u')';
        // The prefix and offered name stay in front, so PostProcessMessageForSubMessages can still
        // find the name; only the length is replaced by the display line.
        if (!ownCopy) {
            theMessage = MessagingProtocol::kFileOffer + offer.fileName + kFieldSeparator
                + escapedIf(forHtml, BidiText::isolated(fromName)) + kWantsToSend + nameAndSize;
        } else {
            // The own copy switches to the cancel-offer prefix, so the later pass gives it a
            // Cancel button instead of Accept and Decline.
            theMessage = MessagingProtocol::kFileCancel + offer.fileName + kFieldSeparator
                + QLatin1String("Waiting for acceptance to send: ") + nameAndSize;
        }
        isActionMessage = true;
    }
    // Checked after the rewrite; closings show no buttons but still count as action messages.
    if (theMessage.startsWith(MessagingProtocol::kCancelFileOffer))
        isActionMessage = true;
}

OfferButtons PostProcessMessageForSubMessages(QString &theMessage, const QString &idSuffix)
{
    OfferButtons offer;
    // The buttons of a question get no id, and each carries the whole question as its argument.
    if (theMessage.startsWith(MessagingProtocol::kQuery)) {
        const QString question = theMessage.mid(MessagingProtocol::kQuery.size());
        theMessage =
            question
            + buttonRow(
                {button(QString(), QStringLiteral("cmdYes"), QStringLiteral("Yes"), QStringLiteral("yes"), question),
                 button(QString(), QStringLiteral("cmdNo"), QStringLiteral("No"), QStringLiteral("no"), question)});
    }
    const auto offerWithButtons = [&](QLatin1String prefix, const QStringList &names) {
        if (!theMessage.startsWith(prefix))
            return;
        QString rest = theMessage.mid(prefix.size());
        offer.fileName = mdlWinsock::GetNextToken(rest, kSeparator);
        // Each call that matches starts the list afresh, so only the buttons of the prefix that
        // matched are reported.
        offer.ids.clear();
        QStringList buttons;
        for (const QString &name : names) {
            // The id joins "cmd", the caption and the suffix: "Accept" with suffix "7" gives
            // "cmdAccept7", and the word sent is "accept".
            const QString id = QLatin1String("cmd") + name + idSuffix;
            offer.ids << id;
            buttons << button(id, QLatin1String("cmd") + name, name, name.toLower(), offer.fileName);
        }
        // The shown text is whatever follows the name's separator, with the button row after it.
        theMessage = rest + buttonRow(buttons);
    };
    offerWithButtons(MessagingProtocol::kFileOffer, {QStringLiteral("Accept"), QStringLiteral("Decline")});
    offerWithButtons(MessagingProtocol::kFileCancel, {QStringLiteral("Cancel")});
    return offer;
}

QString GetAlphaNumericOnly(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Only ASCII letters and digits pass: "my file.txt" gives "myfiletxt", and "é" is dropped.
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out += c;
    }
    return out;
}

QString progressCellId(const QString &fileName)
{
    return QLatin1String("pct") + GetAlphaNumericOnly(fileName);
}

QString FormatNewProgressCode(const QString &fileName)
{
    const QString id = progressCellId(fileName);
    return QLatin1String("<table cellpadding=\"0\" cellspacing=\"0\" width=\"90%\" height=\"25\" border=\"2\" "
                         "bordercolor=\"#000000\"><tr><td id=")
        + id + QLatin1String(" name=\"") + id + QLatin1String("\" bgcolor=\"#FF0000\" filename=\"")
        + HtmlSanitizer::escapeHtml(fileName) + QLatin1String("\" width=\"1%\"></td><td></td></tr></table>");
}

QString cancelledOffer(const QString &argument)
{
    // The notice shows only the file name, escaped, because the notice is shown as markup.
    return closing(argument,
                   QLatin1String("Cancelled sending of: ")
                       + HtmlSanitizer::escapeHtml(mdlGlobals::GetFileName(argument)) + QLatin1String("<br><br>"));
}

QString declinedOffer(const QString &argument)
{
    return closing(argument,
                   QLatin1String("Declined receiving of: ")
                       + HtmlSanitizer::escapeHtml(mdlGlobals::GetFileName(argument)) + QLatin1String("<br><br>"));
}

QString acceptedOffer(const QString &argument)
{
    // An accepted offer's notice is the transfer line with a fresh progress bar, which
    // isTransferNotice recognises by its start.
    return closing(argument, transferringText(mdlGlobals::GetFileName(argument)));
}

QString answerToQuestion(const QString &quotedQuestion, bool yes)
{
    return kAnswerStart + quotedQuestion + (yes ? kYesLine : kNoLine);
}

bool isTypedByUser(const QString &text)
{
    if (text.startsWith(MessagingProtocol::kFileOffer) || text.startsWith(MessagingProtocol::kCancelFileOffer))
        return false;
    // An answer is recognised by its start together with its final Yes or No line, the same three
    // parts that answerToQuestion joins.
    return !(text.startsWith(kAnswerStart) && (text.endsWith(kYesLine) || text.endsWith(kNoLine)));
}

bool splitOfferClosing(const QString &text, QString &fileName, QString &notice)
{
    if (!text.startsWith(MessagingProtocol::kCancelFileOffer))
        return false;
    notice = text.mid(MessagingProtocol::kCancelFileOffer.size());
    // Whatever follows the name and separator is used as the notice.
    fileName = mdlWinsock::GetNextToken(notice, kSeparator);
    return true;
}

bool isTransferNotice(const QString &text, QString &fileName)
{
    QString notice;
    return splitOfferClosing(text, fileName, notice) && notice.startsWith(kTransferring);
}

QString readableText(const QString &text, const QString &fromName)
{
    if (text.startsWith(MessagingProtocol::kFileOffer)) {
        const Offer offer = splitOffer(text);
        // Plain text: the names are neither escaped nor isolated, unlike the window's markup form.
        return fromName + kWantsToSend + offer.shownName + QLatin1String(" (") + offer.size + u')';
    }
    if (text.startsWith(MessagingProtocol::kQuery))
        return HtmlViewTokenizer::decodeEntities(text.mid(MessagingProtocol::kQuery.size()));
    QString fileName;
    QString notice;
    if (splitOfferClosing(text, fileName, notice))
        return notice.startsWith(kTransferring) ? kTransferring + mdlGlobals::GetFileName(fileName) : shownText(notice);
    return HtmlViewTokenizer::decodeEntities(text);
}

QString peerClosingNotice(const QString &fileName, const QString &notice, const HtmlSanitizer &sanitizer)
{
    // A peer's transfer notice is rebuilt locally from the name, so its bar keeps the id derived
    // from that name and none of the peer's markup is used.
    if (notice.startsWith(kTransferring))
        return transferringText(mdlGlobals::GetFileName(fileName));
    return sanitizer.clean(notice);
}

} // namespace SubMessage
