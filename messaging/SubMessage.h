#pragma once

#include <QString>
#include <QStringList>

class HtmlSanitizer;

// Sub-messages: message texts that stand for a file offer, a yes/no question or the
// closing of a file offer (prefixes in MessagingProtocol.h). They travel as ordinary
// message texts and become readable lines with push buttons when they are shown.
//
//   "file:!" name "~!@~" length        an offer; the offerer's own copy is shown in
//                                      the display form "filecancel:!" name "~!@~" text
//   "query:!" question                 a question with Yes and No
//   "cancelfilead:!" name "~!@~" text  closes every offer of that name, shows text
namespace SubMessage {

// Rewrites a file offer into its display form and marks offers and closings as
// action messages. An offer that came from someone else reads "<fromName> wants to
// send you: <name> (<size>)", whatever the name; only the window's own copy of what it
// sent (ownCopy) becomes "filecancel:!" with "Waiting for acceptance to send: <name>
// (<size>)". With forHtml the names in the display text are escaped for markup.
void PreProcessMessageForSubMessages(QString &theMessage, const QString &fromName, bool ownCopy, bool &isActionMessage,
                                     bool forHtml);

// What a place that shows plain text (the toast) shows for a message from fromName:
// an offer as the line its window shows ("<fromName> wants to send you: <name>
// (<size>)"), a question as its question, the closing of an offer as its notice
// without markup; any other text as it is. Character references in a question or any
// other text are decoded, as the window shows them.
QString readableText(const QString &text, const QString &fromName);

// The buttons of a file offer: the name they act on and the ids given to them, so
// that a closing can disable them.
struct OfferButtons {
    QString fileName;
    QStringList ids;
    bool isEmpty() const { return ids.isEmpty(); }
};

// Appends the answer buttons of a question ("query:!": Yes, No), an offer ("file:!":
// Accept, Decline) or an own offer ("filecancel:!": Cancel) to the shown text, which
// loses its prefix and name. The buttons of an offer get ids ending in idSuffix.
// The argument of each button's command is the question or the file name itself.
OfferButtons PostProcessMessageForSubMessages(QString &theMessage, const QString &idSuffix);

// The progress bar of a transfer: a table whose first cell, "pct" followed by the
// name's letters and digits, is the bar.
QString FormatNewProgressCode(const QString &fileName);
// The id of that cell.
QString progressCellId(const QString &fileName);
// Only the characters 0-9, A-Z and a-z, in order.
QString GetAlphaNumericOnly(const QString &text);

// The message texts that close an offer (argument: the name as the offer gave it).
QString cancelledOffer(const QString &argument);
QString declinedOffer(const QString &argument);
QString acceptedOffer(const QString &argument);

// The program's answer to a click on Yes or No under a question: "Response to: ", the
// question as quoted, then a line "Yes" or "No".
QString answerToQuestion(const QString &quotedQuestion, bool yes);
// Whether a message text the user's copy sent is one the user typed: false for what the
// program sends on its own, a file offer, the closing of an offer (accepted, declined,
// cancelled, sent) and an answer to a question.
bool isTypedByUser(const QString &text);

// Splits "cancelfilead:!" name "~!@~" notice; false for any other text.
bool splitOfferClosing(const QString &text, QString &fileName, QString &notice);
// The closing that says the offer of fileName was accepted and its file is being
// fetched ("Transferring: "); false for any other text.
bool isTransferNotice(const QString &text, QString &fileName);

// The notice of a closing that came from a peer, fit to be shown: the transfer
// notice is built here again (its bar must keep its id and its name must stay text),
// any other notice is cleaned.
QString peerClosingNotice(const QString &fileName, const QString &notice, const HtmlSanitizer &sanitizer);

} // namespace SubMessage
