#pragma once

#include "HtmlView.h"
#include "SubMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

class ConversationHost;
class HtmlSanitizer;

// The conversation history of a message window. In HTML mode it works on the
// window's HTML view: the design's page is opened, the design's header opens the
// message region, and every message becomes a numbered block ("msg1", "msg2", ...)
// inserted after the one before, rendered from the design's templates or as a
// centred system line or action box. Messages given before the page is ready wait
// and are shown in order once it is. In plain mode (the design ":Standard Text:", or
// a design folder without files) every message becomes one line of the window's
// history text box instead. Only the newest messages stay shown (kMaxShownMessages);
// the numbering of blocks goes on as if all were there.
//
// Every text of others (messages, notices, names) is drawn so that it cannot turn
// around the words the window shows after it (BidiText), and is never searched for the
// template's placeholders.
//
// It also handles the page's in-page commands (the answer, offer and emoticon
// buttons), the links a reader clicks, file transfer progress bars and emoticon
// pictures that arrive later.
class ConversationView : public QObject
{
    Q_OBJECT
public:
    // The view and the host stay owned by the window and must outlive this object.
    ConversationView(HtmlView &view, ConversationHost &host, QObject *parent = nullptr);
    ~ConversationView() override;

    // Fixes the design for the window's life and, in HTML mode, opens its page.
    // The design falls back to ":Standard Text:" when its folder holds no file.
    void open(const QString &design);
    const QString &CurrentDesign() const { return m_design; }
    bool isPlainMode() const;
    // HTML mode: the page is ready and messages are shown at once.
    bool isReady() const { return m_state == State::Ready; }
    // Messages waiting for the page.
    qsizetype pendingCount() const { return m_pending.size(); }
    // Blocks inserted so far; the next block gets this number plus one.
    int blockCount() const { return m_blockCount; }
    // The messages still shown: blocks on the page, or entries of the plain history.
    qsizetype shownCount() const { return qsizetype(m_shown.size()); }

    // A window shows the newest messages only, so that a sender that floods it costs
    // neither memory nor time beyond a bound: at most this many (a few hours of a lively
    // conversation, many screens to scroll back through), and no more than this much
    // markup and text in characters (about 40 of the longest messages), except that the
    // newest message always stays. Older ones leave the page, or the plain history, and
    // the view's records, with their buttons and bars: a peer's offer whose block left
    // can no longer be answered in the window (the peer may offer it again), an own
    // offer stays open to its recipients but its Cancel button is gone, and a transfer
    // goes on without a bar until its end is shown as a new line. Every message stays in
    // the history, where the history window shows it. While the page is behind (a
    // flood), new blocks wait and then reach it together, so those that leave meanwhile
    // cost it nothing.
    static constexpr qsizetype kMaxShownMessages = 300;
    static constexpr qsizetype kMaxShownCharacters = 2'000'000;

    // Shows one message. removeHTMLcode: "<" and ">" of the text show as characters
    // (templates), and a plain system line's text is shown as text. isSystemMessage:
    // a centred line instead of a template. isActionMessage: a boxed line (implies
    // isSystemMessage). File offers and their closings set it themselves. Whatever
    // address or name it carries, such a message is never taken for the window's own
    // text: it is drawn as its sender's, and an offer in it can be accepted.
    void AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName, const QString &theTime,
                    const QString &theDate, bool removeHTMLcode = false, bool isSystemMessage = false,
                    bool isActionMessage = false);
    // The window's own copy of a message it sent, drawn as the user's own: an offer in
    // it waits for acceptance and makes the file available to the recipients, and the
    // closing of an offer shows the window's own notice as it is.
    void AddOwnMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                       const QString &theTime, const QString &theDate, bool removeHTMLcode = false,
                       bool isSystemMessage = false, bool isActionMessage = false);

    // The message font (MessageFont, MessageSize, MessageColor) applied to the page.
    void UpdateMessageFontData();
    // The bar of the transfer of fileName shows curPct; 100 or more completes it and
    // frees its id for a later transfer of a file of the same name.
    void UpdateFileTransferPercentage(const QString &fileName, int curPct);
    // The transfer of fileName ended before its end: its bar stops where it is, in
    // grey, and frees its id for a later transfer of a file of the same name.
    void StopFileTransferProgress(const QString &fileName);
    // Pictures arrived: the blocks still shown whose text lacked one of them are
    // rendered again (their emoticons only), and ask again for what they still lack.
    // Other blocks are left alone.
    void RefreshTextWithMissingEmotes();
    // The files of "Images" (senders' pictures) and of "Emotes" the view has drawn since
    // it opened: while it is open they are shown, and stay where they are.
    const QSet<QString> &shownPictures() const { return m_shownPictures; }
    const QSet<QString> &shownEmoticons() const { return m_shownEmoticons; }
    // The pictures one message asks for at most: the first ones it lacks, in the order
    // its text names them.
    static constexpr qsizetype kMaxPicturesAskedPerMessage = 20;
    // Runs an in-page command address ("varlo://accept/?name"), as the view hands
    // it over (decoded).
    void ExecuteSpecialHTMLCommand(const QString &address);

    void SetElementAttribute(const QString &id, const QString &name, const QString &value);
    void RemoveElementAttribute(const QString &id, const QString &name);
    void ScrollHistoryToBottom();

    // Shrinks a picture size whose larger side exceeds sizeToLimitTo so that side
    // becomes the limit, keeping the proportions (halves round to even).
    static void LimitPictureSize(int &sizeX, int &sizeY, int sizeToLimitTo);
    // The pixel limit of the UserImageLimitIndex setting (1..5); 0 for no limit.
    static int pictureSizeLimit(int userImageLimitIndex);
    // Block number of a message block around its markup.
    static QString WrapInMessageDiv(const QString &html, int number);

private:
    enum class State { Closed, Opening, Ready, Plain };

    // One AddMessage call that waits for the page.
    struct PendingMessage {
        QString theMessage;
        QString FromName;
        QString FromIP;
        QString theTime;
        QString theDate;
        bool removeHTMLcode = false;
        bool isSystemMessage = false;
        bool isActionMessage = false;
        bool ownText = false; // the window's own copy of what it sent
    };
    // One message still shown: a block of the page, or an entry of the plain history.
    struct ShownMessage {
        int number = 0;           // the block's number (HTML mode)
        int lines = 0;            // the history box's lines it takes (plain mode)
        qsizetype characters = 0; // what it costs the page: its markup, or its line
        // The offer buttons it shows: (file name, button id).
        QList<std::pair<QString, QString>> offerButtons;
        // A block rendered from a template, for as long as its text lacks pictures:
        // the text as prepared for the template, the suffix of its buttons' ids, the
        // pictures it has asked for, and those it lacked at its last rendering.
        QString preparedText;
        QString buttonSuffix;
        QStringList askedPictures;
        QSet<QString> missingPictures;
        // The block's markup while it waits for a page that is behind (HTML mode).
        QString heldMarkup;
    };

    void onReady(bool ok);
    void onNavigationRequested(const QString &url);
    void openAddress(const QString &url);
    void InitHistoryDocument();
    void add(const PendingMessage &message);
    void showMessage(const PendingMessage &message);
    void showSystemMessage(QString text, bool removeHTMLcode, bool isActionMessage, bool isSubMessage);
    void showTemplateMessage(const PendingMessage &message, bool isIncoming);
    // Renders the message into the template for block (its number set), whose text,
    // button suffix and pictures it fills.
    std::optional<QString> FormatMessageHTML(const PendingMessage &message, bool isIncoming, ShownMessage &block);
    std::optional<QString> renderMessageText(ShownMessage &block);
    QString plainFallbackBlock(const PendingMessage &message) const;
    // The file of "Images" that shows the sender; senderImage, its picture element.
    QString senderPictureFile(const QString &FromIP) const;
    QString senderImage(const QString &file, const QString &FromName) const;
    void InsertMsgIntoWBControl(const QString &html, ShownMessage block);
    // The newest block given to the page that is still shown ("msg0" when none is).
    QString lastDrawnBlockId() const;
    // Gives the page the blocks that waited for it, in one piece.
    void drawHeld();
    // The view, once the blocks that waited are on it.
    HtmlView &page();
    void appendPlainLine(const QString &line);
    // Keeps the newest messages within the bounds; the older ones leave.
    void keepNewestShown(ShownMessage shown);
    void forget(const ShownMessage &shown);
    void keepOfferButtons(const SubMessage::OfferButtons &buttons, ShownMessage &block);
    void closeOffer(const QString &fileName);
    void disableButton(const QString &id);
    void sendAnswer(const QString &text, bool removeHTMLcode, bool isSystemMessage);
    bool isLocalSender(const QString &FromIP) const;
    QString nextButtonSuffix();

    HtmlView &m_view;
    ConversationHost &m_host;
    std::unique_ptr<HtmlSanitizer> m_sanitizer;
    State m_state = State::Closed;
    QString m_design;
    QList<PendingMessage> m_pending;
    // Oldest first.
    std::deque<ShownMessage> m_shown;
    qsizetype m_shownCharacters = 0;
    // The ids of the offer buttons shown, by the file name they act on.
    QHash<QString, QStringList> m_offerButtons;
    QSet<QString> m_disabledButtons;
    // The files of "Images" and "Emotes" drawn since the view opened.
    QSet<QString> m_shownPictures;
    QSet<QString> m_shownEmoticons;
    int m_blockCount = 0;
    qsizetype m_heldCount = 0; // blocks shown that wait for the page (the newest ones)
    int m_buttonSerial = 0;
};
