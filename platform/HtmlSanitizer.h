#pragma once

#include <QString>
#include <QUrl>

#include <optional>

struct HtmlViewToken;

// Cleans markup that came from a peer before it is shown as HTML. What is kept is
// formatting only: a fixed list of elements with a fixed list of harmless attributes.
// Any other tag (scripts, styles, frames, forms, unknown elements, an allowed element
// with an attribute it may not have such as an event handler, id or name), comments
// and stray "<" are shown as the characters they are, so no text the peer wrote is
// lost; links may only go to http, https, ftp and mailto addresses (others lose
// their address); pictures may only come from the allowed folder. The output is always
// well nested, so it cannot close or reopen the markup around it, and the text of the
// input is kept as it would have been shown.
class HtmlSanitizer
{
public:
    // allowedRoot: the folder pictures may come from (the data folder).
    // documentFolder: the folder of the page the markup goes into, against which
    // relative picture names resolve.
    HtmlSanitizer(const QString &allowedRoot, const QString &documentFolder);

    QString clean(const QString &markup) const;

    // Text shown as text: "&", "<", ">", '"' and "'" become references.
    static QString escapeHtml(const QString &text);

    // Makes a text fit to stand between the single quotes of a script string inside a
    // double-quoted attribute, or in an address: every character other than ASCII
    // letters, digits and "-._~" is percent-encoded as UTF-8. The view decodes the
    // address it stops, so the command receives exactly the text.
    static QString encodeJsStringArgument(const QString &text);

    // True for a local file: address (no host) whose path, after "." and ".." are
    // resolved, lies inside folder.
    static bool isFileUrlInside(const QUrl &url, const QString &folder);

private:
    std::optional<QString> allowedAttributes(const HtmlViewToken &token) const;
    bool isAllowedPicture(const QString &source, QString &cleaned) const;

    QString m_root;
    QString m_documentFolder;
};
