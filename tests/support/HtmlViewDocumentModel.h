#pragma once

#include "HtmlView.h"

#include <QString>

#include <memory>

// A small document for the recording view: the body as a tree of elements and text,
// parsed from markup with the tokenizer and written back the way browsers write inner
// markup (lower-case names, quoted values, "&amp;", "&lt;", "&gt;", "&nbsp;"). Elements
// left open are closed where their parent closes; an end tag without an open element
// is ignored. No scripts, no styles, no implied elements.
class HtmlViewDocumentModel
{
public:
    HtmlViewDocumentModel();
    ~HtmlViewDocumentModel();
    HtmlViewDocumentModel(const HtmlViewDocumentModel &) = delete;
    HtmlViewDocumentModel &operator=(const HtmlViewDocumentModel &) = delete;

    void setBodyHtml(const QString &html);
    QString bodyHtml() const;

    // An empty id addresses the body; every lookup takes the first element in
    // document order with that id.
    bool hasElement(const QString &id) const;
    QString innerHtml(const QString &id) const; // null when there is no such element
    bool setInnerHtml(const QString &id, const QString &html);
    bool removeElement(const QString &id); // false for a missing element and for the body
    bool insertAdjacentHtml(const QString &id, HtmlView::Position position, const QString &html);
    QString attribute(const QString &id, const QString &name) const; // null when missing
    bool setAttribute(const QString &id, const QString &name, const QString &value);
    bool removeAttribute(const QString &id, const QString &name);
    bool setStyleProperty(const QString &id, const QString &property, const QString &value);

    // One element or text of the tree (defined with the model's code).
    struct Node;

private:
    Node *find(const QString &id) const;

    std::unique_ptr<Node> m_body;
};
