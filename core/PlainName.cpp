/*
 * Both functions share one test over UTF-16 units, which refuses C0 and C1 control characters, DEL
 * and the three path separators.
 */
#include "PlainName.h"

namespace {

bool isRefused(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == u'/' || u == u'\\' || u == u':';
}

} // namespace

bool isPlainName(QStringView name)
{
    // Only the whole names "." and ".." are refused; "..x" and "a.." pass.
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (isRefused(c))
            return false;
    }
    return true;
}

QString plainNameFrom(QStringView text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text)
        name += isRefused(c) ? QChar(u'_') : c;
    return name;
}
