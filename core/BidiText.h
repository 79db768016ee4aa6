#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Text of others shown beside the program's own text, kept from changing how that text
// reads. Right-to-left letters and the direction controls (embeddings and overrides
// U+202A..U+202E, isolates U+2066..U+2069) change the visual order of what follows them
// in the same paragraph: an override left open at the end of a name or a message would
// turn the program's words after it around. Such a text is drawn isolated: it starts
// with an isolate initiator and ends with its closer, and inside, every embedding or
// isolate the text leaves open is closed before that closer, and a closer that has
// nothing of the text's own to close is left out (it would close the isolation, or
// something outside the text, early). What the text does inside itself stays as it is.
// A text without right-to-left letters or direction controls cannot move anything and
// is returned as it is.
namespace BidiText {

enum class Direction {
    FirstStrong, // the text reads in the direction of its first letter (names)
    LeftToRight, // the text reads left to right as the page around it (message texts)
};

inline constexpr char16_t kFirstStrongIsolate = 0x2068;
inline constexpr char16_t kLeftToRightIsolate = 0x2066;
inline constexpr char16_t kPopDirectionalIsolate = 0x2069;
inline constexpr char16_t kPopDirectionalFormatting = 0x202C;

// True for an embedding, override or isolate initiator and for their closers.
bool isControl(char32_t c);
// True when the character, placed among other text, can change the order in which
// that text reads: a right-to-left letter or number, a right-to-left mark or a control.
bool canReorder(char32_t c);
// True when some character of the text can.
bool canReorderOutside(QStringView text);

// The embeddings and isolates a text opens, read one character at a time, as the
// bidirectional algorithm pairs them; for walkers of texts in other forms (markup).
class Balance
{
public:
    // Takes the control c into account: false for a closer with nothing of the text's
    // own to close, which the caller leaves out. Other characters change nothing.
    bool take(char32_t c);
    // The closers of whatever is still open, innermost first.
    QString closers() const;

private:
    QList<bool> m_open; // one entry per open embedding or isolate; true for an isolate
};

// The text with its stray closers left out and whatever it leaves open closed at its
// end; unchanged when it holds no control.
QString contained(QStringView text);

// The text isolated as above; unchanged when nothing in it can reorder other text.
QString isolated(const QString &text, Direction direction = Direction::FirstStrong);

// The initiator of an isolation in that direction.
char16_t initiator(Direction direction);

} // namespace BidiText
