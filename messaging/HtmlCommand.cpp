/*
 * Turns an in-page address into a command kind and argument, and builds such addresses for page
 * cells. parse and address use the same scheme and the "/?" separator.
 */
#include "HtmlCommand.h"

#include "HtmlSanitizer.h"

namespace {

constexpr QLatin1String kCommandScheme("varlo://");

} // namespace

HtmlCommand HtmlCommand::parse(const QString &address)
{
    QString text = address;
    // The markers are replaced before anything else, so they are turned into path characters
    // inside the argument as well.
    text.replace(QLatin1String("!DRVPTH!"), QLatin1String(":\\"));
    text.replace(QLatin1String("!PTHDIV!"), QLatin1String("\\"));

    HtmlCommand command;
    // Any other address leaves the kind at None and the argument empty.
    if (!text.startsWith(kCommandScheme, Qt::CaseInsensitive))
        return command;
    const QString rest = text.mid(kCommandScheme.size());
    // For example, "Emote/?:-)" gives the argument ":-)", and a word without "?" gives an empty
    // argument.
    const qsizetype question = rest.indexOf(u'?');
    const QString argument = question < 0 ? QString() : rest.mid(question + 1);

    static const struct {
        QLatin1String word;
        Kind kind;
    } words[] = {
        {QLatin1String("yes/?"), Yes},         {QLatin1String("no/?"), No},
        {QLatin1String("emote/?"), Emote},     {QLatin1String("cancel/?"), Cancel},
        {QLatin1String("decline/?"), Decline}, {QLatin1String("accept/?"), Accept},
        {QLatin1String("getfile?"), GetFile},
    };
    // Only the word prefix is matched, so "yes/?anything" is Yes. The first matching entry in the
    // table wins.
    for (const auto &w : words) {
        if (rest.startsWith(w.word, Qt::CaseInsensitive)) {
            command.kind = w.kind;
            command.argument = argument;
            break;
        }
    }
    return command;
}

QString HtmlCommand::address(const QString &word, const QString &argument)
{
    // Only the argument is encoded; the word is inserted as given.
    return kCommandScheme + word + QLatin1String("/?") + HtmlSanitizer::encodeJsStringArgument(argument);
}
