/*
 * Keeps an in-memory element tree below a body node and edits it by id, much as a browser document
 * does for innerHTML, insertAdjacentHTML, attributes and inline style. parseFragment turns markup
 * into nodes by walking HtmlViewTokenizer tokens with a stack of open elements, and serialize
 * writes nodes back with browser-style escaping. Each node owns its children through unique_ptr
 * and keeps a raw pointer to its parent. Every entry point reaches its node through find, where an
 * empty id means the body itself. Text nodes are the ones with an empty tag.
 */
#include "HtmlViewDocumentModel.h"

#include "HtmlViewTokenizer.h"

#include <algorithm>
#include <vector>

// The parent pointer must be reset whenever nodes are moved under another node, as setInnerHtml
// and insertAdjacentHtml do after parseFragment.
struct HtmlViewDocumentModel::Node {
    QString tag; // empty for a text node
    QString text;
    QList<HtmlViewToken::Attribute> attributes;
    std::vector<std::unique_ptr<Node>> children;
    Node *parent = nullptr;

    // The first attribute with the name wins; found separates a missing attribute from one whose
    // value is empty.
    QString attributeValue(const QString &name, bool *found = nullptr) const
    {
        for (const auto &a : attributes) {
            if (a.name == name) {
                if (found)
                    *found = true;
                return a.value;
            }
        }
        if (found)
            *found = false;
        return {};
    }
};

namespace {

// Text under these tags is kept undecoded when parsed and written back without escaping.
bool keepsRawText(const QString &tag)
{
    return tag == QLatin1String("script") || tag == QLatin1String("style") || tag == QLatin1String("xmp")
        || tag == QLatin1String("plaintext") || tag == QLatin1String("noscript") || tag == QLatin1String("noembed")
        || tag == QLatin1String("noframes") || tag == QLatin1String("iframe");
}

// As browsers write inner markup.
QString escapeForSerialization(const QString &text, bool attribute)
{
    // Attribute values escape &, " and no-break space; text escapes &, <, > and no-break space.
    return HtmlViewTokenizer::escapeCharacters(text, attribute ? QStringView(u"&\"\u00a0") : QStringView(u"&<>\u00a0"));
}

} // namespace

// Fragment parsing: the nodes of the markup, their parent still to be set.
static std::vector<std::unique_ptr<HtmlViewDocumentModel::Node>> parseFragment(const QString &html)
{
    using N = HtmlViewDocumentModel::Node;
    auto root = std::make_unique<N>();
    root->tag = QStringLiteral("#fragment");
    // The root stays at index 0 and is never popped, because the end-tag search stops at index 1.
    QList<N *> open{root.get()};

    auto appendText = [&](const QString &text) {
        N *top = open.last();
        // Consecutive text goes into a single text node rather than into separate siblings.
        if (!top->children.empty() && top->children.back()->tag.isEmpty()) {
            top->children.back()->text += text;
            return;
        }
        auto node = std::make_unique<N>();
        node->text = text;
        node->parent = top;
        top->children.push_back(std::move(node));
    };

    HtmlViewTokenizer tokenizer(html);
    while (!tokenizer.atEnd()) {
        HtmlViewToken token = tokenizer.next();
        switch (token.kind) {
        // Comments are dropped from the tree.
        case HtmlViewToken::Comment: break;
        case HtmlViewToken::Text: appendText(HtmlViewTokenizer::decodeEntities(token.text)); break;
        case HtmlViewToken::StartTag: {
            auto node = std::make_unique<N>();
            node->tag = token.text;
            node->attributes = token.attributes;
            node->parent = open.last();
            N *raw = node.get();
            open.last()->children.push_back(std::move(node));
            // Void elements get no children and are never pushed as open.
            if (HtmlViewTokenizer::isVoidElement(raw->tag))
                break;
            if (HtmlViewTokenizer::isRawTextElement(raw->tag)) {
                // The tokenizer hands over the whole content up to the closing tag; raw-text
                // elements outside keepsRawText have their entities decoded.
                const QString content = tokenizer.takeRawText(raw->tag);
                if (!content.isEmpty()) {
                    auto text = std::make_unique<N>();
                    text->text = keepsRawText(raw->tag) ? content : HtmlViewTokenizer::decodeEntities(content);
                    text->parent = raw;
                    raw->children.push_back(std::move(text));
                }
                break;
            }
            open.append(raw);
            break;
        }
        case HtmlViewToken::EndTag:
            // Closes the nearest open element with that name and everything above it; with open
            // [#fragment, b, i], "</b>" leaves [#fragment]. An end tag with no open match is
            // ignored.
            for (qsizetype k = open.size() - 1; k >= 1; --k) {
                if (open.at(k)->tag == token.text) {
                    open.resize(k);
                    break;
                }
            }
            break;
        }
    }
    // The returned nodes still point at the local root, which is destroyed on return, so callers
    // must set their parent.
    return std::move(root->children);
}

static void serialize(const HtmlViewDocumentModel::Node &node, QString &out)
{
    if (node.tag.isEmpty()) {
        // Text inside a raw-text parent is written exactly as stored.
        const bool raw = node.parent && keepsRawText(node.parent->tag);
        out += raw ? node.text : escapeForSerialization(node.text, false);
        return;
    }
    out += u'<' + node.tag;
    for (const auto &a : node.attributes)
        out += u' ' + a.name + QLatin1String("=\"") + escapeForSerialization(a.value, true) + u'"';
    out += u'>';
    // Void elements are written with no closing tag, and their children are never written.
    if (HtmlViewTokenizer::isVoidElement(node.tag))
        return;
    for (const auto &child : node.children)
        serialize(*child, out);
    out += QLatin1String("</") + node.tag + u'>';
}

static HtmlViewDocumentModel::Node *findById(const HtmlViewDocumentModel::Node &node, const QString &id)
{
    for (const auto &child : node.children) {
        if (child->tag.isEmpty())
            continue;
        bool found = false;
        // Depth-first in document order, so the first element carrying that id is returned.
        if (child->attributeValue(QStringLiteral("id"), &found) == id && found)
            return child.get();
        if (auto *hit = findById(*child, id))
            return hit;
    }
    return nullptr;
}

HtmlViewDocumentModel::HtmlViewDocumentModel()
    : m_body(std::make_unique<Node>())
{
    m_body->tag = QStringLiteral("body");
}

HtmlViewDocumentModel::~HtmlViewDocumentModel() = default;

void HtmlViewDocumentModel::setBodyHtml(const QString &html)
{
    setInnerHtml(QString(), html);
}

QString HtmlViewDocumentModel::bodyHtml() const
{
    return innerHtml(QString());
}

HtmlViewDocumentModel::Node *HtmlViewDocumentModel::find(const QString &id) const
{
    // An empty id selects the body.
    if (id.isEmpty())
        return m_body.get();
    return findById(*m_body, id);
}

bool HtmlViewDocumentModel::hasElement(const QString &id) const
{
    return find(id) != nullptr;
}

QString HtmlViewDocumentModel::innerHtml(const QString &id) const
{
    const Node *node = find(id);
    if (!node)
        return {};
    QString out = QStringLiteral(""); // an empty element gives "", not a null string
    for (const auto &child : node->children)
        serialize(*child, out);
    return out;
}

bool HtmlViewDocumentModel::setInnerHtml(const QString &id, const QString &html)
{
    Node *node = find(id);
    if (!node)
        return false;
    // The old children are destroyed and replaced by the parsed ones.
    node->children = parseFragment(html);
    for (auto &child : node->children)
        child->parent = node;
    return true;
}

bool HtmlViewDocumentModel::removeElement(const QString &id)
{
    Node *node = find(id);
    // The body has no parent, so it cannot be removed and false is returned.
    if (!node || !node->parent)
        return false;
    auto &siblings = node->parent->children;
    // The node was found under this parent, so find_if always finds it.
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [node](const std::unique_ptr<Node> &child) { return child.get() == node; }));
    return true;
}

bool HtmlViewDocumentModel::insertAdjacentHtml(const QString &id, HtmlView::Position position, const QString &html)
{
    Node *node = find(id);
    if (!node)
        return false;
    Node *parent = node;
    qsizetype index = 0;
    switch (position) {
    case HtmlView::Position::AfterBegin: index = 0; break;
    case HtmlView::Position::BeforeEnd: index = qsizetype(node->children.size()); break;
    case HtmlView::Position::BeforeBegin:
    case HtmlView::Position::AfterEnd: {
        parent = node->parent;
        if (!parent)
            return false; // the body has no siblings in this model
        qsizetype at = 0;
        // Finds the node's position among its siblings; it must be there, since it was found
        // through its parent.
        while (parent->children[size_t(at)].get() != node)
            ++at;
        index = position == HtmlView::Position::BeforeBegin ? at : at + 1;
        break;
    }
    }
    auto nodes = parseFragment(html);
    for (auto &n : nodes) {
        n->parent = parent;
        // Inserting at a rising index keeps the fragment's nodes in their order.
        parent->children.insert(parent->children.begin() + index, std::move(n));
        ++index;
    }
    return true;
}

QString HtmlViewDocumentModel::attribute(const QString &id, const QString &name) const
{
    const Node *node = find(id);
    if (!node)
        return {};
    bool found = false;
    const QString value = node->attributeValue(name, &found);
    if (!found)
        return {};
    // An attribute that is present but has a null value is returned as "", so callers can tell it
    // apart from a missing one, which comes back null.
    return value.isNull() ? QStringLiteral("") : value;
}

bool HtmlViewDocumentModel::setAttribute(const QString &id, const QString &name, const QString &value)
{
    Node *node = find(id);
    if (!node)
        return false;
    // Names are stored lowercase, and attribute() compares names exactly, so it needs the
    // lowercase name to find them.
    const QString lower = name.toLower();
    for (auto &a : node->attributes) {
        if (a.name == lower) {
            a.value = value;
            return true;
        }
    }
    node->attributes.append({lower, value});
    return true;
}

bool HtmlViewDocumentModel::removeAttribute(const QString &id, const QString &name)
{
    Node *node = find(id);
    if (!node)
        return false;
    const QString lower = name.toLower();
    node->attributes.removeIf([&](const HtmlViewToken::Attribute &a) { return a.name == lower; });
    return true;
}

bool HtmlViewDocumentModel::setStyleProperty(const QString &id, const QString &property, const QString &value)
{
    Node *node = find(id);
    if (!node)
        return false;
    // The declarations in order, written back as the browser writes them.
    QList<QPair<QString, QString>> declarations;
    // A part with no name before its ':' is skipped.
    const QStringList parts = node->attributeValue(QStringLiteral("style")).split(u';');
    for (const QString &part : parts) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0)
            continue;
        declarations.append({part.left(colon).trimmed().toLower(), part.mid(colon + 1).trimmed()});
    }
    const QString name = property.trimmed().toLower();
    bool replaced = false;
    // Every declaration with that name is replaced, duplicates included.
    for (auto &d : declarations) {
        if (d.first == name) {
            d.second = value;
            replaced = true;
        }
    }
    if (!replaced)
        declarations.append({name, value});
    QStringList written;
    for (const auto &d : declarations)
        written << d.first + QLatin1String(": ") + d.second + u';';
    // Style "Color:red" with width set to 5px is written as "color: red; width: 5px;".
    return setAttribute(id, QStringLiteral("style"), written.join(u' '));
}
