#pragma once

#include <QStringView>

// True for an IPv4 address written the one canonical way: four decimal parts 0-255
// joined by ".", digits only, no leading zeros ("0" itself is fine), nothing around
// it. Addresses become file names and datagram destinations, so any other spelling of
// an address ("010.0.0.1", "1.2.3", " 1.2.3.4") is refused rather than interpreted.
bool isCanonicalIpv4(QStringView text);
