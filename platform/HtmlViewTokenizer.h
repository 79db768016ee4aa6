#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One piece of HTML markup as the tokenizer reads it. Tag and attribute names are
// lower-cased; attribute values have their character references decoded; text is
// kept raw (references and all), so that a caller that writes it out again shows
// exactly what the browser would have shown.
struct HtmlViewToken {
    enum Kind { Text, StartTag, EndTag, Comment };
    struct Attribute {
        QString name;
        QString value;
    };

    Kind kind = Text;
    QString text;                // raw text, tag name, or comment content
    QList<Attribute> attributes; // start tags only; the first of a repeated name wins
    bool selfClosing = false;
    QStringView source; // the token as it stands in the input
};

// A forgiving HTML tokenizer in the manner of the browsers' own: a "<" that opens
// nothing is text, unquoted and unterminated attributes are read as browsers read
// them, and a tag cut off by the end of the input is dropped. Used to clean peer
// markup and by the recording view's small document model.
class HtmlViewTokenizer
{
public:
    explicit HtmlViewTokenizer(QStringView input);

    bool atEnd() const;
    HtmlViewToken next();

    // After the start tag of an element whose content is raw text (script, style,
    // textarea, ...): returns that content and consumes the matching end tag; without
    // an end tag everything left is the content.
    QString takeRawText(const QString &tagName);

    static bool isVoidElement(const QString &tagName);
    static bool isRawTextElement(const QString &tagName);

    // Decodes numeric and the common named character references, as browsers do in
    // attribute values and text (a reference without its ";" included).
    static QString decodeEntities(QStringView text);

    // A numeric character reference ("&#1055;", "&#x41F;") starting at from: its code
    // point (0x110000 for any value beyond U+10FFFF), its length in the text (its ";"
    // included when it has one) and whether it has one; nullopt when from holds no "&#"
    // followed by a digit.
    struct NumericReference {
        char32_t value = 0;
        qsizetype length = 0;
        bool terminated = false;
    };
    static std::optional<NumericReference> numericReference(QStringView text, qsizetype from);

    // Writes each of the given characters among & < > " ' and U+00A0 as its reference
    // (&amp; &lt; &gt; &quot; &#39; &nbsp;) and drops U+0000.
    static QString escapeCharacters(QStringView text, QStringView characters);

private:
    bool readTag(HtmlViewToken &token);
    void readAttributes(HtmlViewToken &token, bool &complete);
    QString readUntil(QStringView stop, bool &found);

    QStringView m_input;
    qsizetype m_pos = 0;
};
