#pragma once

#include <QString>

// An in-page command: the address "varlo://" + word + "/?" + argument that a button
// or an emoticon cell of a conversation view or picker goes to. The views stop the
// navigation and hand over the address with every percent escape decoded, so the
// argument is the text the page put there.
struct HtmlCommand {
    enum Kind {
        None,    // not a command address, or an unknown word: nothing to do
        GetFile, // "getfile?": recognised, does nothing
        Yes,
        No,
        Emote,
        Cancel,
        Decline,
        Accept,
    };

    Kind kind = None;
    QString argument; // everything after the first "?", letter case kept

    // The scheme and the command word are matched without regard to letter case.
    // The markers "!DRVPTH!" and "!PTHDIV!" of the address are turned into ":\" and
    // "\" first; no other decoding happens here (the view has done it).
    static HtmlCommand parse(const QString &address);

    // The address of a command: the argument percent-encoded, so that it survives
    // a script string and the address and arrives unchanged.
    static QString address(const QString &word, const QString &argument);
};
