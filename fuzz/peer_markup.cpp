// The peer-markup cleaner, after the character references are taken as characters,
// and the design template filling on any text: the cleaned
// markup is stable when cleaned again, every tag it holds is one the cleaner allows
// (no script, handler or command address), and filling a template with any values
// grows it by the values only.
#include "FuzzSupport.h"

#include "DesignFolder.h"
#include "HtmlSanitizer.h"
#include "LinkFormatter.h"
#include "MessageText.h"
#include "Windows1252.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    // Peer texts arrive as Windows-1252 bytes.
    const QString text = Windows1252::toUnicode(fuzzsupport::bytes(data, size));
    const HtmlSanitizer sanitizer(QStringLiteral("/data"), QStringLiteral("/data/MessageWindow/Default"));

    // Character references become characters first, as the conversation view takes
    // them; that makes no markup.
    const QString shown = MessageText::withReferencedCharacters(text);
    for (const QChar c : {u'<', u'>', u'&', u'"', u'\''})
        check(shown.count(c) <= text.count(c), "references make no markup");
    const QString cleaned = sanitizer.clean(LinkFormatter::FormatLinks(shown, size % 2 == 0));
    check(sanitizer.clean(cleaned) == cleaned, "cleaning is stable");
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression forbidden(
        QStringLiteral("<(script|iframe|frame|object|embed|form|input|meta|base|link|svg|style)\\b|\\son[a-z]+\\s*=|"
                       "=\\s*\"\\s*(javascript|vbscript|varlo|file|data):"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch &m : tag.globalMatch(cleaned)) {
        const QString t = m.captured();
        if (t.startsWith(QLatin1String("<img src=\"file:///data/")))
            continue;
        check(!forbidden.match(t).hasMatch(), "a cleaned tag is harmless");
    }

    // A design template (the first part) filled as a conversation fills it: the
    // peer's name escaped and protected, its text cleaned.
    const QStringList parts = text.split(QChar(u'\x1f'));
    const auto protect = [](QString markup) {
        return markup.replace(u'{', QLatin1String("&#123;")).replace(u'}', QLatin1String("&#125;"));
    };
    DesignFolder::TemplateFields fields;
    fields.from = protect(HtmlSanitizer::escapeHtml(parts.value(1)));
    fields.now = QStringLiteral("01/06/2024 12:00:00");
    fields.date = QStringLiteral("01/06/2024");
    fields.time = QStringLiteral("12:00:00");
    fields.font = QStringLiteral("Tahoma");
    fields.image = protect(HtmlSanitizer::escapeHtml(parts.value(2)));
    fields.message = sanitizer.clean(parts.value(3));
    fields.messageId = QStringLiteral("msg5");
    const QString filled = DesignFolder::fillTemplate(parts.at(0), fields);
    check(filled.size() <= parts.at(0).size() * (fields.from.size() + fields.image.size() + fields.message.size() + 64)
                  + parts.at(0).size(),
          "filling grows the template by its values only");
    return 0;
}
