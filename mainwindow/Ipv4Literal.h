#pragma once

#include <QStringView>

// True for an IPv4 address in its one dotted-decimal spelling ("10.0.0.5"): four
// parts 0-255, no leading zeros, nothing around it. Contacts are keyed, addressed and
// given message files by this text, so shorter or zero-padded forms and host names are
// refused rather than looked up or interpreted.
bool isIpv4Literal(QStringView text);
