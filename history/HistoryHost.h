#pragma once

#include "AppSettings.h"

#include <QString>

// What the message files and the history viewer need from the program around them:
// the data folder, the settings and the contact names. The main window implements
// it; every value is read when it is needed, so a changed setting applies at once.
class HistoryHost
{
public:
    virtual ~HistoryHost() = default;

    // The data folder (a native path; a trailing "/" is optional).
    virtual QString UserPath() const = 0;
    // The program's settings: HistoryKey, KeepHistory, AllowHistoryDeletion,
    // MessagesAlwaysOnTop, the own display name MyName and the chosen local address
    // LastKnownLocalIP are read from them.
    virtual const AppSettings &settings() const = 0;

    // The own address gives MyName, a contact its local name or else its nickname,
    // any other address "".
    virtual QString GetNameFromIP(const QString &address) const = 0;

    // A stored message as the list shows it: emoticon codes in the form one types them.
    virtual QString PlainMessageText(const QString &text) const { return text; }
};
