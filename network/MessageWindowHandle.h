#pragma once

#include <QString>

// One open message or conversation window, as the network layer reaches it. The
// message windows implement it; a handle is valid until control goes back to the
// event loop, so callers use it at once and keep no copy.
class MessageWindowHandle
{
public:
    virtual ~MessageWindowHandle() = default;

    // The recipient list: addresses joined by "," (one address for a one-to-one window).
    virtual QString Tag() const = 0;
    virtual QString UniqueSessionId() const = 0;

    // The contact at address is typing; the line goes back by itself after a while.
    virtual void HostIsTyping(const QString &address) = 0;
    // The contact stopped typing: flag "0" takes the notice away, any other flag says
    // that typed text waits unsent.
    virtual void HostStoppedTyping(const QString &address, const QString &flag) = 0;
    // A conversation participant closed its window: it leaves the list and the others
    // are told. A one-to-one window ignores it.
    virtual void HostClosedTheirWindow(const QString &address) = 0;

    // Shows one message; a text beginning "cancelfilead:!" + name + "~!@~" closes the
    // offer of that file and shows the rest.
    virtual void AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName,
                            const QString &theTime, const QString &theDate, bool removeHTMLcode, bool isSystemMessage,
                            bool isActionMessage) = 0;
    // Sends a message to every recipient of the window (stored for those offline),
    // shown in the window only with sendLocal.
    virtual void BeginSendMessage(const QString &theMessage, const QString &theName, const QString &theTime,
                                  const QString &theDate, bool removeHTMLcode, bool sendLocal,
                                  bool dontCloseOrHide = false, bool isASystemMsg = false) = 0;
    // The progress bar of the transfer of fileName; 100 or more completes it.
    virtual void UpdateFileTransferPercentage(const QString &fileName, int percentage) = 0;
    // The transfer of fileName ended before its end: its bar stops where it is and takes
    // no further progress (a later transfer of that name fills a bar of its own).
    virtual void StopFileTransferProgress(const QString &fileName) = 0;
    // Runs the emoticon substitution again, for pictures that have just arrived.
    virtual void RefreshTextWithMissingEmotes() = 0;
};
