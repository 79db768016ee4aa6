/*
 * Reads the text once, part by part, and refuses it at the first digit run, value or separator
 * that breaks the canonical dotted form.
 */
#include "Ipv4.h"

bool isCanonicalIpv4(QStringView text)
{
    int parts = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (true) {
        const qsizetype start = i;
        int value = 0;
        while (i < size && i - start < 4 && text[i] >= u'0' && text[i] <= u'9') {
            value = value * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        const qsizetype digits = i - start;
        // Four digits read means the part is too long, and "01" fails on its leading zero.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == u'0'))
            return false;
        ++parts;
        if (i == size)
            return parts == 4;
        if (parts == 4 || text[i] != u'.')
            return false;
        ++i;
    }
}
