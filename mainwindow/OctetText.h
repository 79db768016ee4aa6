#pragma once

#include <QString>

// The number rules of the connections editor's boxes, after the way the program has
// always read numbers typed by the user: blanks are ignored, a leading sign and digits
// are taken, and whatever follows them is not.
namespace OctetText {

// The leading numeric value of a text (a fraction included), 0 when it has none.
double leadingValue(const QString &text);

// What an address box holds after its text changed: the decimal text of the leading
// whole number, bounded to 0..255. A box is never empty and has no leading zeros.
QString normalized(const QString &text);

// The count typed into the Range question: the leading value rounded to the nearest
// whole number (halves to the even neighbour), bounded to the int range.
int rangeCount(const QString &text);

} // namespace OctetText
