#pragma once

#include <QLatin1String>
#include <QString>

// The default of the setting "HistoryKey", the key the message files' cipher is given.
// By the files' key rule (see HistoryCipher) their fields end up enciphered with the
// cipher's initial tables whatever the key, so the files are obfuscated, not protected
// by a secret.
inline constexpr QLatin1String kDefaultHistoryKey("{5B7F1A9C-3E62-47d8-A15C-92E0B3D4F716}");

// What the message files and the history viewer need from the program around them:
// the data folder, a few settings and the contact names. The main window implements
// it; every value is read when it is needed, so a changed setting applies at once.
class HistoryHost
{
public:
    virtual ~HistoryHost() = default;

    // The data folder (a native path; a trailing "/" is optional).
    virtual QString UserPath() const = 0;
    virtual QString HistoryKey() const = 0;
    virtual bool KeepHistory() const = 0;
    virtual bool AllowHistoryDeletion() const = 0;
    virtual bool MessagesAlwaysOnTop() const = 0;
    // The user's own display name and chosen local address.
    virtual QString MyName() const = 0;
    virtual QString LastKnownLocalIP() const = 0;

    // The own address gives MyName, a contact its local name or else its nickname,
    // any other address "".
    virtual QString GetNameFromIP(const QString &address) const = 0;
};
