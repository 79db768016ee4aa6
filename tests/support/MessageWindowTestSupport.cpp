/*
 * Implements the messaging rig's recording fakes and helpers. RecordingIncoming answers the
 * unread-queue queries from the waiting list the test fills. The prompt fake answers each dialog
 * at once with preset values, calling the callback before returning. MessageWindowRig wires the
 * real network, history, stores and windows together with a test-driven clock, plus a factory that
 * keeps every HTML view it makes. readMessage splits a "MESSG!" datagram and unscrambles its text.
 */
#include "MessageWindowTestSupport.h"

#include "frmMessage.h"

#include <algorithm>

namespace messagingtest {

bool RecordingIncoming::ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                               const QString &UniqueSessionId, const QString &, const QString &)
{
    calls << QStringLiteral("receive %1|%2|%3").arg(HostName, messageData, UniqueSessionId);
    return true;
}

bool RecordingIncoming::ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &UniqueSessionId,
                                              const QString &, const QString &)
{
    // Chained single arguments fill %1, %2 and %3 in turn, and the record number is written in
    // decimal.
    calls << QStringLiteral("replay %1|%2|%3").arg(HostName).arg(record).arg(UniqueSessionId);
    return true;
}

bool RecordingIncoming::isSessionSharedWith(const QString &sessionId, const QString &ipList) const
{
    // A session counts as shared when any waiting message of it came from a sender other than the
    // whole ipList string. If ipList equals the session's only sender, the result is false.
    return std::any_of(waiting.cbegin(), waiting.cend(),
                       [&](const QueuedMessage &m) { return m.UniqueSessionId == sessionId && m.HostName != ipList; });
}

QStringList RecordingIncoming::waitingSendersOfSession(const QString &sessionId) const
{
    QStringList senders;
    for (const QueuedMessage &m : waiting) {
        // Senders come out in order of first appearance, each once.
        if (m.UniqueSessionId == sessionId && !senders.contains(m.HostName))
            senders.append(m.HostName);
    }
    return senders;
}

QList<QueuedMessage> RecordingIncoming::takeMessagesOfSession(const QString &sessionId, const QStringList &senders)
{
    QList<QueuedMessage> taken;
    // Walking backwards keeps takeAt from shifting indices not yet visited, and prepend restores
    // queue order. For example, waiting [A1, B, A2] taken for session A gives [A1, A2] and leaves
    // [B].
    for (qsizetype i = waiting.size() - 1; i >= 0; --i) {
        const QueuedMessage &m = waiting.at(i);
        // An empty senders list takes the session's messages from every sender.
        if (m.UniqueSessionId == sessionId && (senders.isEmpty() || senders.contains(m.HostName)))
            taken.prepend(waiting.takeAt(i));
    }
    return taken;
}

void RecordingMessagingMainWindow::ShowContactPicker(frmMessage &window)
{
    calls << QStringLiteral("picker ") + window.Tag();
    // The call is recorded before the hook runs, so its line comes first even when the hook causes
    // further calls.
    if (openContactPicker)
        openContactPicker(window);
}

void RecordingMessageWindowPrompts::ShowNotice(QWidget *, const QString &text, bool critical)
{
    notices << (critical ? QStringLiteral("critical: ") : QStringLiteral("notice: ")) + text;
}

void RecordingMessageWindowPrompts::ChooseFileToOpen(QWidget *, const QString &title, const QString &,
                                                     const QString &folder, FileChosen chosen)
{
    fileDialogTitle = title;
    fileDialogFolder = folder;
    // An empty fileToOpen cancels: the callback is never run, but the title and folder are still
    // recorded.
    if (!fileToOpen.isEmpty())
        chosen(fileToOpen);
}

void RecordingMessageWindowPrompts::ChooseFont(QWidget *, const QString &, qint16, qint32, FontChosen chosen)
{
    // Unless fontChosen is set, the callback is never run. Otherwise it gets the preset name, size
    // and colour, whatever the window passed in.
    if (fontChosen)
        chosen(fontName, fontSize, fontColour);
}

void RecordingMessageWindowPrompts::AskYesNo(QWidget *, const QString &text, std::function<void()> yes)
{
    questions << text;
    // The question is recorded either way. On yes, the callback runs inside AskYesNo, before the
    // window's code continues.
    if (answerYes)
        yes();
}

QStringList historyRows(HistoryFile &history, const HistoryHost &host, const QString &address)
{
    HistoryViewer viewer(history, host);
    viewer.ReadHistory(address, HistoryViewer::Both);
    QStringList rows;
    for (const HistoryViewer::Row &row : viewer.rows())
        rows << (row.incoming ? QStringLiteral("in|") : QStringLiteral("out|")) + row.Message;
    return rows;
}

MessageWindowRig::MessageWindowRig(bool withDesigns)
{
    // Exactly one of designs and home is set: an unpacked data folder with designs, or a scoped
    // XDG home without them.
    if (withDesigns)
        designs = std::make_unique<testsupport::UnpackedDataFolder>();
    else
        home = std::make_unique<testsupport::ScopedXdgHome>();
    // Without unpacked designs, the rig uses the ":Standard Text:" design instead of "Default".
    net.settings.MessageDesign = withDesigns ? QStringLiteral("Default") : QStringLiteral(":Standard Text:");
    net.goOnline();
    // The known senders start their run before the history file and main window are pointed at
    // them.
    known.startRun(QString(), {});
    history.setKnownSenders(&known);
    mainWindow.known = &known;
    outgoing.stores = &stores;
    windows.setPrompts(&prompts);
    // The lambda reads rig.clock at each call, so a test that moves clock changes the time windows
    // see next.
    windows.setClock([this] { return clock; });
    windows.setHtmlViewFactory([this](QWidget *parent) {
        // Each view is remembered through a QPointer, so a view its parent destroys turns null in
        // views instead of dangling.
        auto *view = new RecordingHtmlView(parent);
        views.append(view);
        return view;
    });
}

std::shared_ptr<clsUser> MessageWindowRig::addContact(const QString &address, qint32 mode, const QString &name)
{
    auto user = net.addContact(address, mode);
    user->Username = name;
    return user;
}

QStringList MessageWindowRig::historyOf(const QString &address)
{
    return historyRows(history, historyHost, address);
}

QStringList MessageWindowRig::queuedFor(const QString &address) const
{
    QStringList texts;
    // Keys come out in send-queue order, and only entries whose DestinationIp equals the address
    // exactly are kept.
    for (const auto &entry : net.network.sendQueue()) {
        if (entry->DestinationIp == address)
            texts << entry->Key;
    }
    return texts;
}

MessageFields readMessage(const QString &datagram)
{
    MessageFields fields;
    // Any datagram not starting with "MESSG!" gives all-empty fields.
    if (!datagram.startsWith(QLatin1String("MESSG!")))
        return fields;
    // After the six-character command, fields are split on "~!@~", and value() gives an empty
    // string for a missing field. For example, "MESSG!a~!@~x~!@~s~!@~r" gives sender a, scrambled
    // x, session s and recipient r.
    const QStringList parts = datagram.mid(6).split(QStringLiteral("~!@~"));
    fields.sender = parts.value(0);
    fields.scrambled = parts.value(1);
    fields.sessionId = parts.value(2);
    fields.recipient = parts.value(3);
    // The recipient field is the key the scrambled text is decrypted with.
    fields.text = mdlCipher::DecryptText(fields.recipient, fields.scrambled);
    return fields;
}

} // namespace messagingtest
