/*
 * Renders a conversation's messages either into an HTML page built from a design's templates or,
 * for the plain-text design, into history lines the host keeps. The state goes from Closed to
 * Opening and then Ready, or straight from Closed to Plain; messages that arrive before then wait
 * in m_pending. Every shown message is tracked in m_shown, oldest first and bounded by count and
 * characters, and the oldest leave the page as new ones arrive. While the page is behind, new
 * blocks are held and later inserted together. Offer buttons are tracked per file so a closed
 * offer can disable them, and blocks that lacked emoticons are rendered again once the pictures
 * arrive.
 */
#include "ConversationView.h"

#include "AppSettings.h"
#include "BidiText.h"
#include "ConversationHost.h"
#include "DesignFolder.h"
#include "EmoteFolder.h"
#include "HtmlCommand.h"
#include "HtmlSanitizer.h"
#include "LinkFormatter.h"
#include "MessageText.h"
#include "MessagingProtocol.h"
#include "PeerNetwork.h"
#include "PeerProtocol.h"
#include "PlainName.h"
#include "TransferNames.h"
#include "ProgramFolders.h"
#include "UserImageName.h"
#include "mdlGlobals.h"

#include <QColor>
#include <QImageReader>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Message texts carry line breaks as CR LF; prepareForTemplate and plainFallbackBlock turn them
// into "<BR>", and WrapInMessageDiv frames each block with them.
const QLatin1String kLineBreak("\r\n");
// The contact pictures' folder as the pages name it.
const QLatin1String kImagesFolderName("images");
// Answers quote at most this much of a question.
constexpr int kQuotedQuestionLength = 20;

// Id of the div wrapping shown block number; number 0 is the anchor used when no drawn block
// remains.
QString blockId(int number)
{
    return QLatin1String("msg") + QString::number(number);
}

// Id of the element that holds a message's text; RefreshTextWithMissingEmotes replaces its inner
// HTML.
QString messageTextId(int number)
{
    return QLatin1String("imsgid") + QString::number(number);
}

// Message texts read left to right as the page around them does; isolated, so that
// nothing in them reorders the page's own text after them.
constexpr BidiText::Direction kTextDirection = BidiText::Direction::LeftToRight;

// A message as one line of plain text.
QString messageLine(const QString &name, const QString &time, const QString &text)
{
    // Example: name "Ann", time "10:15", text "hi" gives "Ann <10:15>: hi", with the name and the
    // text each isolated.
    return BidiText::isolated(name) + QLatin1String(" <") + time + QLatin1String(">: ")
        + BidiText::isolated(text, kTextDirection);
}

// The text as a template receives it: characters that travelled as references as the
// characters, tabs as two fixed blanks, optionally "<" and ">" as characters, line
// breaks as "<BR>".
QString prepareForTemplate(const QString &text, bool removeHTMLcode)
{
    // References are resolved before "<" and ">" are escaped, so when removeHTMLcode is set,
    // characters that travelled as references are escaped too. Example: "a\tb\r\nc" becomes
    // "a&nbsp;&nbsp;b<BR>c".
    QString prepared = MessageText::withReferencedCharacters(text);
    prepared.replace(u'\t', QLatin1String("&nbsp;&nbsp;"));
    if (removeHTMLcode) {
        prepared.replace(u'<', QLatin1String("&lt;"));
        prepared.replace(u'>', QLatin1String("&gt;"));
    }
    prepared.replace(kLineBreak, QLatin1String("<BR>"));
    return prepared;
}

bool isImageFile(const QString &fileName)
{
    return mdlGlobals::FileExists(dataFolderPath(TransferNames::kImagesFolder + fileName));
}

} // namespace

ConversationView::ConversationView(HtmlView &view, ConversationHost &host, QObject *parent)
    : QObject(parent),
      m_view(view),
      m_host(host)
{
    connect(&m_view, &HtmlView::ready, this, &ConversationView::onReady);
    // Held blocks go to the page once it has caught up; in any other state the signal is ignored.
    connect(&m_view, &HtmlView::caughtUp, this, [this] {
        if (m_state == State::Ready)
            drawHeld();
    });
    connect(&m_view, &HtmlView::navigationRequested, this, &ConversationView::onNavigationRequested);
    // A request for a new window goes straight to address opening, so it never runs a "varlo:"
    // command.
    connect(&m_view, &HtmlView::newWindowRequested, this, &ConversationView::openAddress);
}

ConversationView::~ConversationView() = default;

bool ConversationView::isPlainMode() const
{
    return m_state == State::Plain;
}

void ConversationView::open(const QString &design)
{
    // Only the first call from Closed counts. A plain design shows the waiting messages at once;
    // any other design makes the sanitizer and loads the blank page, and the waiting messages stay
    // until onReady.
    if (m_state != State::Closed)
        return;
    m_design = DesignFolder::effectiveDesign(design);
    if (m_design == DesignFolder::kStandardText) {
        m_state = State::Plain;
    } else {
        m_state = State::Opening;
        m_sanitizer = std::make_unique<HtmlSanitizer>(PersonalPath(), DesignFolder::folderPath(m_design));
        m_view.load(DesignFolder::blankPageUrl(m_design));
        return;
    }
    // Plain mode shows at once whatever waited.
    const QList<PendingMessage> waiting = std::exchange(m_pending, {});
    for (const PendingMessage &message : waiting)
        showMessage(message);
}

void ConversationView::onReady(bool ok)
{
    Q_UNUSED(ok); // a page that failed to load leaves an empty document to work on
    // Ignored unless the page is opening, so a second ready signal does not rebuild the document.
    // Empty messages that waited are dropped here.
    if (m_state != State::Opening)
        return;
    m_state = State::Ready;
    InitHistoryDocument();
    const QList<PendingMessage> waiting = std::exchange(m_pending, {});
    for (const PendingMessage &message : waiting) {
        if (!message.theMessage.isEmpty())
            showMessage(message);
    }
}

void ConversationView::InitHistoryDocument()
{
    // The body's margins are set to zero, its background to white, and the design's header is
    // inserted at the start of the body; later blocks are inserted after the last drawn block.
    UpdateMessageFontData();
    for (const char *margin : {"bottommargin", "leftmargin", "topmargin", "rightmargin"})
        m_view.setAttribute(HtmlView::BodyElement, QLatin1String(margin), QStringLiteral("0"));
    m_view.setAttribute(HtmlView::BodyElement, QStringLiteral("bgcolor"), QStringLiteral("#FFFFFF"));
    m_view.insertAdjacentHtml(HtmlView::BodyElement, HtmlView::Position::AfterBegin,
                              DesignFolder::GetHeaderHTML(m_design, m_host.Settings().MessageFont));
}

void ConversationView::AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                                  const QString &theTime, const QString &theDate, bool removeHTMLcode,
                                  bool isSystemMessage, bool isActionMessage)
{
    // The two entry points differ only in ownText. Note that the struct takes the name before the
    // address, unlike the parameter list.
    add({theMessage, FromName, FromIP, theTime, theDate, removeHTMLcode, isSystemMessage, isActionMessage, false});
}

void ConversationView::AddOwnMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                                     const QString &theTime, const QString &theDate, bool removeHTMLcode,
                                     bool isSystemMessage, bool isActionMessage)
{
    add({theMessage, FromName, FromIP, theTime, theDate, removeHTMLcode, isSystemMessage, isActionMessage, true});
}

void ConversationView::add(const PendingMessage &message)
{
    // While the page is not yet ready, messages queue in arrival order.
    if (m_state == State::Closed || m_state == State::Opening) {
        m_pending.append(message);
        return;
    }
    showMessage(message);
}

bool ConversationView::isLocalSender(const QString &FromIP) const
{
    // An empty address counts as the user's own. This only chooses the sender's picture; whether a
    // text is the user's own comes from ownText.
    return FromIP.isEmpty() || FromIP == m_host.Settings().LastKnownLocalIP || FromIP == m_host.LocalIP();
}

void ConversationView::showMessage(const PendingMessage &message)
{
    const bool plain = m_state == State::Plain;
    // Computed from the original text, because the preprocessing below may rewrite it.
    const bool isSubMessage = message.theMessage.startsWith(MessagingProtocol::kFileOffer)
        || message.theMessage.startsWith(MessagingProtocol::kCancelFileOffer);
    QString text = message.theMessage;
    bool isActionMessage = message.isActionMessage;
    // The preprocessing may rewrite text and may turn the message into an action message; the last
    // argument tells it whether HTML is shown.
    SubMessage::PreProcessMessageForSubMessages(text, message.FromName, message.ownText, isActionMessage, !plain);
    const bool isSystemMessage = message.isSystemMessage || isActionMessage;

    // The own offer of a file may be fetched by the recipients from now on; a peer's
    // text never makes one, not even when it comes from the own address (a source
    // address anyone on the network can put on a datagram).
    if (message.theMessage.startsWith(MessagingProtocol::kFileOffer) && text.startsWith(MessagingProtocol::kFileCancel)
        && message.ownText) {
        // The file name is the rest after the cancel prefix, up to the field separator. If there
        // is no separator, indexOf gives -1 and left(-1) keeps the whole rest.
        QString rest = text.mid(MessagingProtocol::kFileCancel.size());
        m_host.RegisterFileOffer(rest.left(rest.indexOf(PeerProtocol::kFieldSeparator)));
    }
    // A recipient accepted an offer and fetches the file.
    QString acceptedFile;
    // isTransferNotice fills acceptedFile with the name the peer gives.
    if (!message.ownText && SubMessage::isTransferNotice(message.theMessage, acceptedFile))
        m_host.FileOfferAccepted(message.FromIP, acceptedFile);

    if (plain) {
        // No pictures and no markup here: an emoticon shows as the code one types for
        // it, a character that travelled as a reference as the character.
        text = isSubMessage ? EmoteFolder::TypedEmoteText(text) : MessageText::plainText(text);
        // System and action lines are framed as "--[ text ]--" and carry no name or time.
        appendPlainLine(isSystemMessage
                            ? QLatin1String("--[ ") + BidiText::isolated(text, kTextDirection) + QLatin1String(" ]--")
                            : messageLine(message.FromName, message.theTime, text));
        return;
    }

    QString fileName;
    QString notice;
    // A closing of an offer disables that offer's buttons. The user's own notice is shown as it
    // is, while a peer's notice is rebuilt through the sanitizer.
    if (SubMessage::splitOfferClosing(text, fileName, notice)) {
        closeOffer(fileName);
        text = message.ownText ? notice : SubMessage::peerClosingNotice(fileName, notice, *m_sanitizer);
    }

    if (isSystemMessage) {
        showSystemMessage(text, message.removeHTMLcode, isActionMessage, isSubMessage);
        return;
    }
    // A copy with the processed text, so the template gets what the preprocessing made of it.
    PendingMessage shown = message;
    shown.theMessage = text;
    // Whose message it is comes with it: a contact may well carry the user's own name.
    showTemplateMessage(shown, !message.ownText);
}

// Action messages get a bordered grey box; other system messages get light grey centred text.
// Neither has a picture or a template.
void ConversationView::showSystemMessage(QString text, bool removeHTMLcode, bool isActionMessage, bool isSubMessage)
{
    // The callers that show a name in a line (presence, leaving) ask for text; the
    // sub-messages bring markup of their own.
    if (removeHTMLcode && !isSubMessage)
        text = HtmlSanitizer::escapeHtml(text);
    ShownMessage block;
    // The block records its buttons, so when it leaves the page its ids are dropped from the offer
    // map.
    keepOfferButtons(SubMessage::PostProcessMessageForSubMessages(text, nextButtonSuffix()), block);
    text = MessageText::isolatedMarkup(text, kTextDirection);

    // The shipped designs name the message font followed by the same fall-backs, so a
    // font this machine lacks gives the sans-serif face of the messages around the
    // line, not the browser's serif default.
    const QString font =
        HtmlSanitizer::escapeHtml(m_host.Settings().MessageFont) + QLatin1String(", Arial, Helvetica, sans-serif");
    QString html;
    if (isActionMessage) {
        html = QLatin1String("<div align=\"center\" style=\"color: #000000; font-size: x-small; font-weight: bold; "
                             "font-family: ")
            + font + QLatin1String("; background-color: #F4F4F4; border: 1px solid #D6D6D6;\"><br>") + text
            + QLatin1String("</div><br>");
    } else {
        html = QLatin1String("<div align=\"center\" style=\"color: #C0C0C0; font-size: x-small; font-weight: bold; "
                             "font-family: ")
            + font + QLatin1String(";\">") + text + QLatin1String("</div><br>");
    }
    InsertMsgIntoWBControl(html, std::move(block));
}

void ConversationView::showTemplateMessage(const PendingMessage &message, bool isIncoming)
{
    if (isIncoming) {
        m_host.ShowLastMessageCaption(QLatin1String("Last message received: ") + message.theTime + QLatin1String(" - ")
                                      + message.theDate);
    }
    ShownMessage block;
    // The number is set before formatting because the template's message id uses it.
    // InsertMsgIntoWBControl then hands out the same number, since it increments the same counter.
    block.number = m_blockCount + 1;
    const std::optional<QString> html = FormatMessageHTML(message, isIncoming, block);
    if (!html) {
        // A missing template or a failed rendering gives a plain line in a div. Its empty
        // ShownMessage lacks no picture, so it is never rendered again.
        InsertMsgIntoWBControl(plainFallbackBlock(message), ShownMessage());
        return;
    }
    InsertMsgIntoWBControl(*html, std::move(block));
}

std::optional<QString> ConversationView::FormatMessageHTML(const PendingMessage &message, bool isIncoming,
                                                           ShownMessage &block)
{
    const std::optional<QString> templateText =
        DesignFolder::readFile(m_design, isIncoming ? DesignFolder::kIncomingTemplate : DesignFolder::kOwnTemplate);
    if (!templateText)
        return std::nullopt;
    // The prepared text stays in the block so that it can be rendered again when missing emoticons
    // arrive.
    block.preparedText = prepareForTemplate(message.theMessage, message.removeHTMLcode);
    block.buttonSuffix = nextButtonSuffix();
    const std::optional<QString> text = renderMessageText(block);
    if (!text)
        return std::nullopt;

    DesignFolder::TemplateFields fields;
    fields.from = HtmlSanitizer::escapeHtml(BidiText::isolated(message.FromName));
    fields.now = m_host.CurrentDateText() + u' ' + m_host.CurrentTimeText();
    fields.date = message.theDate;
    fields.time = message.theTime;
    fields.font = m_host.Settings().MessageFont;
    const QString pictureFile = senderPictureFile(message.FromIP);
    // The sender's picture is remembered and reported as used each time a message shows it.
    m_shownPictures.insert(pictureFile);
    m_host.ContactPictureShown(pictureFile);
    fields.image = senderImage(pictureFile, message.FromName);
    fields.message = *text;
    fields.messageId = messageTextId(block.number);
    return DesignFolder::fillTemplate(*templateText, fields);
}

// The list keeps the missing names in order without duplicates. A name already in askedPictures is
// asked for again on every rendering; a new name is asked for only while the set is below
// kMaxPicturesAskedPerMessage.
std::optional<QString> ConversationView::renderMessageText(ShownMessage &block)
{
    QStringList missing;
    const std::optional<QString> withEmotes = EmoteFolder::ReplaceEmoteCodesWithImages(
        block.preparedText,
        [&missing](const QString &name) {
            if (!missing.contains(name))
                missing << name;
        },
        [this](const QString &file) {
            m_shownEmoticons.insert(file);
            m_host.EmoticonShown(file);
        });
    if (!withEmotes)
        return std::nullopt;
    // RefreshTextWithMissingEmotes matches this set against the pictures present.
    block.missingPictures = QSet<QString>(missing.cbegin(), missing.cend());
    // The first pictures a message lacks are asked for, each once a rendering; the
    // rest of a message's codes stay as they are written.
    for (const QString &name : std::as_const(missing)) {
        if (!block.askedPictures.contains(name)) {
            if (block.askedPictures.size() >= kMaxPicturesAskedPerMessage)
                continue;
            block.askedPictures << name;
        }
        m_host.FetchEmotePicture(name);
    }
    // Whatever markup the text brings is cleaned once its own links are formed and
    // before the program's buttons are added.
    QString text = m_sanitizer->clean(LinkFormatter::FormatLinks(*withEmotes, m_host.Settings().TruncateURLs));
    keepOfferButtons(SubMessage::PostProcessMessageForSubMessages(text, block.buttonSuffix), block);
    text = MessageText::isolatedMarkup(text, kTextDirection);
    // A text that lacks no picture is never rendered again.
    if (block.missingPictures.isEmpty()) {
        // Clearing frees the stored text; with missingPictures empty, no refresh selects this
        // block again.
        block.preparedText.clear();
        block.askedPictures.clear();
    }
    return text;
}

QString ConversationView::plainFallbackBlock(const PendingMessage &message) const
{
    // The whole line is escaped first, and line breaks are then turned into "<BR>" so that the tag
    // itself is not escaped.
    QString line = HtmlSanitizer::escapeHtml(
        messageLine(message.FromName, message.theTime, MessageText::plainText(message.theMessage)));
    line.replace(kLineBreak, QLatin1String("<BR>"));
    return QLatin1String("<div>") + line + QLatin1String("</div>");
}

QString ConversationView::senderPictureFile(const QString &FromIP) const
{
    // A sender that is no contact shows the unknown picture.
    const QString iconName = isLocalSender(FromIP) ? m_host.OwnIconName() : m_host.ContactIconName(FromIP);
    const QString name = GetUserImageFilenameAsGifInsteadOfIco(iconName);
    // Example: "bob.gif" gives base "bob"; if bob.gif is missing but bob.ico exists, the .ico is
    // used; a name without either extension gets ".gif" appended.
    const QString base = name.chopped(std::min<qsizetype>(4, name.size()));
    if (!isImageFile(base + QLatin1String(".gif")) && isImageFile(base + QLatin1String(".ico")))
        return base + QLatin1String(".ico");
    if (!name.endsWith(QLatin1String(".gif")) && !name.endsWith(QLatin1String(".ico")))
        return name + QLatin1String(".gif");
    return name;
}

QString ConversationView::senderImage(const QString &file, const QString &FromName) const
{
    // The path is relative to the page: two folders up, then the personal images folder.
    const QString source = QLatin1String("../../") + resolveFolderName(PersonalPath(), kImagesFolderName) + u'/' + file;

    int width = 0;
    int height = 0;
    const int index = m_host.Settings().UserImageLimitIndex;
    // A width or height of 0 means no size attributes. Index 0 leaves the picture at its own size.
    // Any other index starts at 32 by 32, which stays when the file is missing or unreadable.
    if (index > 0) {
        width = height = 32;
        // Measured in pixels, so that a picture within the limit keeps its size.
        if (isImageFile(file)) {
            const QSize size = QImageReader(dataFolderPath(TransferNames::kImagesFolder + file)).size();
            if (size.isValid() && !size.isEmpty()) {
                width = size.width();
                height = size.height();
                // Example: index 3 gives a limit of 64, so a 200x100 picture becomes 64x32.
                if (const int limit = pictureSizeLimit(index); limit > 0)
                    LimitPictureSize(width, height, limit);
            }
        }
    }

    const QString tail = QLatin1String("src=\"") + HtmlSanitizer::escapeHtml(source) + QLatin1String("\" alt=\"")
        + HtmlSanitizer::escapeHtml(FromName) + QLatin1String("\">");
    if (width == 0 || height == 0)
        return QLatin1String("<img ") + tail;
    return QLatin1String("<img width=\"") + QString::number(width) + QLatin1String("\" height=\"")
        + QString::number(height) + QLatin1String("\" ") + tail;
}

QString ConversationView::WrapInMessageDiv(const QString &html, int number)
{
    // The number goes into both id and name, and blockId(number) is what removeElement and
    // insertion anchors later look for.
    return kLineBreak + QLatin1String("<DIV id=") + blockId(number) + QLatin1String(" name=\"") + blockId(number)
        + QLatin1String("\">") + kLineBreak + html + kLineBreak + QLatin1String("</DIV>") + kLineBreak;
}

void ConversationView::InsertMsgIntoWBControl(const QString &html, ShownMessage block)
{
    const int number = ++m_blockCount;
    const QString wrapped = WrapInMessageDiv(html, number);
    block.number = number;
    // The character count is taken from the wrapped markup and counts toward kMaxShownCharacters.
    block.characters = wrapped.size();
    // While the page is behind, the block waits here: what the page then gets is the
    // newest of what came, in one piece, and a block that leaves before it gets there
    // costs the page nothing.
    if (m_heldCount > 0 || m_view.isBehind()) {
        block.heldMarkup = wrapped;
        ++m_heldCount;
    } else {
        // Once one block is held, every later block is held too, so the page always receives
        // blocks in number order after the last drawn one.
        m_view.insertAdjacentHtml(lastDrawnBlockId(), HtmlView::Position::AfterEnd, wrapped,
                                  HtmlView::ScrollFollow::IfAtBottom);
    }
    keepNewestShown(std::move(block));
}

QString ConversationView::lastDrawnBlockId() const
{
    // Searches from the newest block back to the first that reached the page; with none left,
    // anchors at block 0.
    for (auto shown = m_shown.crbegin(); shown != m_shown.crend(); ++shown) {
        if (shown->heldMarkup.isEmpty())
            return blockId(shown->number);
    }
    return blockId(0);
}

void ConversationView::drawHeld()
{
    if (m_heldCount == 0)
        return;
    const QString after = lastDrawnBlockId();
    QString markup;
    // Held markup is joined in m_shown order, which is number order, and inserted in one call
    // after the last drawn block.
    for (ShownMessage &shown : m_shown) {
        if (!shown.heldMarkup.isEmpty())
            markup += std::exchange(shown.heldMarkup, {});
    }
    m_heldCount = 0;
    m_view.insertAdjacentHtml(after, HtmlView::Position::AfterEnd, markup, HtmlView::ScrollFollow::IfAtBottom);
}

HtmlView &ConversationView::page()
{
    // Whatever else the window does to the page comes after the blocks it showed.
    drawHeld();
    return m_view;
}

void ConversationView::appendPlainLine(const QString &line)
{
    ShownMessage entry;
    // The host reports how many box lines the entry took, so that forget can remove exactly those.
    entry.lines = m_host.AppendPlainHistoryLine(line);
    entry.characters = line.size();
    keepNewestShown(std::move(entry));
}

void ConversationView::keepNewestShown(ShownMessage shown)
{
    m_shownCharacters += shown.characters;
    m_shown.push_back(std::move(shown));
    // The newest entry always stays, even if it alone exceeds the character budget, because the
    // character rule needs more than one entry. Each old entry is forgotten before its characters
    // are subtracted and it is popped.
    while (qsizetype(m_shown.size()) > kMaxShownMessages
           || (m_shownCharacters > kMaxShownCharacters && m_shown.size() > 1)) {
        forget(m_shown.front());
        m_shownCharacters -= m_shown.front().characters;
        m_shown.pop_front();
    }
}

void ConversationView::forget(const ShownMessage &shown)
{
    // In plain mode the host drops the lines. A held block was never inserted, so only the held
    // count drops. A drawn block is removed from the page by its id.
    if (m_state == State::Plain)
        m_host.RemovePlainHistoryLines(shown.lines);
    else if (!shown.heldMarkup.isEmpty())
        --m_heldCount; // never given to the page
    else
        m_view.removeElement(blockId(shown.number));
    // Its buttons are gone: an offer closed later has nothing of it to disable.
    for (const auto &[fileName, id] : shown.offerButtons) {
        // Ids are dropped from the disabled set and from the file's list, and a file left with no
        // ids leaves the map.
        m_disabledButtons.remove(id);
        const auto ids = m_offerButtons.find(fileName);
        if (ids == m_offerButtons.end())
            continue;
        ids->removeAll(id);
        if (ids->isEmpty())
            m_offerButtons.erase(ids);
    }
}

QString ConversationView::nextButtonSuffix()
{
    // The serial starts at 1 and only grows, so button ids from different blocks of this view
    // never collide.
    return QString::number(++m_buttonSerial);
}

void ConversationView::keepOfferButtons(const SubMessage::OfferButtons &buttons, ShownMessage &block)
{
    if (buttons.isEmpty())
        return;
    // Ids are registered under the file in the view-wide map and in the block, each once.
    QStringList &ids = m_offerButtons[buttons.fileName];
    for (const QString &id : buttons.ids) {
        if (!ids.contains(id))
            ids << id;
        const std::pair<QString, QString> button(buttons.fileName, id);
        if (!block.offerButtons.contains(button))
            block.offerButtons << button;
    }
}

void ConversationView::closeOffer(const QString &fileName)
{
    // take removes the file's entry, so a second closing of the same offer finds nothing to
    // disable.
    const QStringList ids = m_offerButtons.take(fileName);
    for (const QString &id : ids)
        disableButton(id);
}

void ConversationView::disableButton(const QString &id)
{
    // The id is recorded so that a later re-rendering, which recreates the button, disables it
    // again.
    m_disabledButtons.insert(id);
    page().removeAttribute(id, QStringLiteral("onclick"));
    page().setAttribute(id, QStringLiteral("disabled"), QString());
}

void ConversationView::UpdateMessageFontData()
{
    // Plain mode has no document to style.
    if (m_state != State::Opening && m_state != State::Ready)
        return;
    const AppSettings &settings = m_host.Settings();
    qint16 red = 0;
    qint16 green = 0;
    qint16 blue = 0;
    mdlGlobals::LongToRGB(settings.MessageColor, red, green, blue);
    // Masking keeps each component in 0 to 255.
    m_view.setDocumentFont(settings.MessageFont, settings.MessageSize, QColor(red & 0xFF, green & 0xFF, blue & 0xFF));
}

void ConversationView::SetElementAttribute(const QString &id, const QString &name, const QString &value)
{
    // Outside Ready the change is silently dropped.
    if (m_state == State::Ready)
        page().setAttribute(id, name, value);
}

void ConversationView::RemoveElementAttribute(const QString &id, const QString &name)
{
    if (m_state == State::Ready)
        page().removeAttribute(id, name);
}

void ConversationView::ScrollHistoryToBottom()
{
    if (m_state == State::Ready)
        m_view.scrollToBottom();
}

void ConversationView::UpdateFileTransferPercentage(const QString &fileName, int curPct)
{
    const QString id = SubMessage::progressCellId(fileName);
    // Example: 37 gives a width of "37%". At 100 or more, the width is fixed at 100%, and the
    // filename and id are cleared so later updates for that file find no element.
    SetElementAttribute(id, QStringLiteral("width"), QString::number(curPct) + u'%');
    if (curPct >= 100) {
        SetElementAttribute(id, QStringLiteral("width"), QStringLiteral("100%"));
        RemoveElementAttribute(id, QStringLiteral("filename"));
        SetElementAttribute(id, QStringLiteral("id"), QString());
    }
}

void ConversationView::StopFileTransferProgress(const QString &fileName)
{
    const QString id = SubMessage::progressCellId(fileName);
    // The cell turns grey and loses its id, so no later update for the file reaches it.
    SetElementAttribute(id, QStringLiteral("bgcolor"), QStringLiteral("#C0C0C0"));
    RemoveElementAttribute(id, QStringLiteral("filename"));
    SetElementAttribute(id, QStringLiteral("id"), QString());
}

void ConversationView::RefreshTextWithMissingEmotes()
{
    if (m_state != State::Ready)
        return;
    // The pictures that are there now; a block that lacked one of them is rendered again.
    QSet<QString> present;
    bool anyLacking = false;
    for (const ShownMessage &block : m_shown)
        anyLacking = anyLacking || !block.missingPictures.isEmpty();
    // Without any block lacking a picture, the emoticon folder is not read at all.
    if (!anyLacking)
        return;
    for (const QString &file : EmoteFolder::pictureFiles())
        present.insert(mdlGlobals::RemoveFileExtension(file).toLower());
    QList<int> arrived;
    for (const ShownMessage &block : m_shown) {
        if (block.missingPictures.intersects(present))
            arrived << block.number;
    }
    if (arrived.isEmpty())
        return;

    const QPointer<ConversationView> self(this);
    // Whether the page was at the bottom is asked before any block changes; if it was, the view
    // scrolls back down afterwards. QPointer covers a view destroyed before the answer arrives.
    page().isScrolledToBottom([self](bool atBottom) {
        if (self && atBottom)
            self->m_view.scrollToBottom();
    });
    // Each block is rendered again from its own text, not from markup read back from
    // the page, so nothing the page made of a message can come back as new markup.
    for (const int number : std::as_const(arrived)) {
        // Looked up each time: asking for pictures may have shown (and so let go) others.
        const auto found = std::lower_bound(m_shown.begin(), m_shown.end(), number,
                                            [](const ShownMessage &shown, int n) { return shown.number < n; });
        if (found == m_shown.end() || found->number != number)
            continue;
        ShownMessage &block = *found;
        std::optional<QString> html = renderMessageText(block);
        if (!html)
            continue;
        page().setInnerHtml(messageTextId(block.number), *html);
        // Buttons of an offer closed meanwhile stay disabled.
        const QSet<QString> disabled = m_disabledButtons;
        for (const QString &id : disabled) {
            if (html->contains(QLatin1String("id=\"") + id + u'"'))
                disableButton(id);
        }
    }
}

void ConversationView::sendAnswer(const QString &text, bool removeHTMLcode, bool isSystemMessage)
{
    // Answers are sent locally as well, and the window is neither closed nor hidden.
    m_host.BeginSendMessage(text, m_host.Settings().MyName, m_host.CurrentTimeText(), m_host.CurrentDateText(),
                            removeHTMLcode, true, true, isSystemMessage);
}

void ConversationView::ExecuteSpecialHTMLCommand(const QString &address)
{
    const HtmlCommand command = HtmlCommand::parse(address);
    const QString &argument = command.argument;
    switch (command.kind) {
    case HtmlCommand::None:
    case HtmlCommand::GetFile: return;
    case HtmlCommand::Yes:
    case HtmlCommand::No:
        // The question is quoted shortened to kQuotedQuestionLength before the yes or no answer is
        // built.
        sendAnswer(SubMessage::answerToQuestion(LinkFormatter::GetShorterName(argument, kQuotedQuestionLength),
                                                command.kind == HtmlCommand::Yes),
                   true, false);
        return;
    case HtmlCommand::Emote: m_host.InsertEmoteCode(argument); return;
    case HtmlCommand::Cancel:
        m_host.WithdrawFileOffer(argument);
        sendAnswer(SubMessage::cancelledOffer(argument), true, false);
        return;
    case HtmlCommand::Decline: sendAnswer(SubMessage::declinedOffer(argument), true, false); return;
    case HtmlCommand::Accept: {
        // The acceptance goes out as a system message with markup kept. Only when the file part of
        // the argument is a plain name are the recipients sent a file-size request for it from the
        // sent-files folder.
        sendAnswer(SubMessage::acceptedOffer(argument), false, true);
        const QString name = mdlGlobals::GetFileName(argument);
        if (isPlainName(name)) {
            m_host.SendWinsockMessageToMultiple(m_host.RecipientList(),
                                                PeerProtocol::Command::FileSize + m_host.LocalIP()
                                                    + PeerProtocol::kFieldSeparator,
                                                TransferNames::kSentFilesFolder + name, PeerNetwork::AllVersions);
        }
        return;
    }
    }
}

void ConversationView::onNavigationRequested(const QString &url)
{
    // The scheme is matched without regard to case; everything else is treated as a link to open.
    if (url.startsWith(QLatin1String("varlo:"), Qt::CaseInsensitive))
        ExecuteSpecialHTMLCommand(url);
    else
        openAddress(url);
}

void ConversationView::openAddress(const QString &url)
{
    const QUrl address = QUrl::fromEncoded(url.toUtf8());
    // Depending on the link, it opens at once, needs the user's confirmation, or is dropped.
    switch (LinkFormatter::linkOpeningFor(address)) {
    case LinkFormatter::LinkOpening::Open: m_host.OpenLink(address); break;
    case LinkFormatter::LinkOpening::Confirm: m_host.ConfirmOpenFileLink(address); break;
    case LinkFormatter::LinkOpening::Refuse: break;
    }
}

int ConversationView::pictureSizeLimit(int userImageLimitIndex)
{
    // Index 1 to 5 maps to 32, 48, 64, 96 and 128 pixels; any other index gives 0, meaning no
    // limit. Example: index 4 gives 96.
    static constexpr std::array<int, 5> limits = {32, 48, 64, 96, 128};
    if (userImageLimitIndex < 1 || userImageLimitIndex > int(limits.size()))
        return 0;
    return limits[std::size_t(userImageLimitIndex - 1)];
}

void ConversationView::LimitPictureSize(int &sizeX, int &sizeY, int sizeToLimitTo)
{
    // A picture within the limit, or with a zero or negative side, is left unchanged.
    if (sizeX <= sizeToLimitTo && sizeY <= sizeToLimitTo)
        return;
    if (sizeX <= 0 || sizeY <= 0)
        return;
    const double r1 = double(sizeToLimitTo) / sizeX;
    const double r2 = double(sizeToLimitTo) / sizeY;
    // The smaller ratio is used so that both sides end up within the limit and the aspect ratio is
    // kept. Example: 64x5 with a limit of 32 gives r = 0.5, so 32x2, because 2.5 rounds to 2.
    const double r = r1 <= r2 ? r1 : r2;
    // The default rounding mode takes halves to the even neighbour.
    sizeX = int(std::nearbyint(sizeX * r));
    sizeY = int(std::nearbyint(sizeY * r));
}
