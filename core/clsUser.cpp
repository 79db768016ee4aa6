#include "clsUser.h"

#include "PlainName.h"

#include <algorithm>
#include <iterator>

QString shownText(const QString &text)
{
    if (text.size() <= kMaxShownTextLength)
        return text;
    const qsizetype length =
        text.at(kMaxShownTextLength - 1).isHighSurrogate() ? kMaxShownTextLength - 1 : kMaxShownTextLength;
    return text.left(length);
}

void clsUser::cutToShownTexts()
{
    Username = shownText(Username);
    LocalUserName = shownText(LocalUserName);
    ClientVersion = shownText(ClientVersion);
    // The picture name becomes a file name in the data folder.
    if (!isPlainName(IconName) || IconName.size() > kMaxShownTextLength)
        IconName = QStringLiteral("people");
}

QString clsUser::GetUserName(bool ignoreLocalName, const QString &labelPattern) const
{
    if (!LocalUserName.isEmpty() && !ignoreLocalName)
        return LocalUserName;
    return GetFormattedUserName(labelPattern);
}

// Each placeholder word of the template is replaced, without regard to letter case, by
// the contact's value. The template is read once from left to right and the values are
// copied in as they are, so a name that happens to contain a placeholder word (a
// nickname "Location Bob") is shown unchanged.
QString clsUser::GetFormattedUserName(const QString &pattern) const
{
    if (pattern.isEmpty())
        return Username;

    const struct {
        QLatin1StringView word;
        const QString &value;
    } placeholders[] = {
        {QLatin1StringView("NickName"), Username},
        {QLatin1StringView("FullName"), FullName.isEmpty() ? Username : FullName},
        {QLatin1StringView("Department"), Department},
        {QLatin1StringView("Location"), Location},
    };

    QString label;
    qsizetype at = 0;
    while (at < pattern.size()) {
        const QStringView rest = QStringView(pattern).sliced(at);
        const auto match = std::find_if(std::begin(placeholders), std::end(placeholders),
                                        [&](const auto &p) { return rest.startsWith(p.word, Qt::CaseInsensitive); });
        if (match != std::end(placeholders)) {
            label += match->value;
            at += match->word.size();
        } else {
            label += pattern.at(at);
            ++at;
        }
    }
    return label;
}
