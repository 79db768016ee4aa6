#pragma once

#include <QtGlobal>

// The fixed tables every Blowfish key state starts from.
namespace BlowfishTables {

inline constexpr int kPWords = 18;
inline constexpr int kSBoxes = 4;
inline constexpr int kSBoxWords = 256;

extern const quint32 initialP[kPWords];
extern const quint32 initialS[kSBoxes][kSBoxWords];

} // namespace BlowfishTables
