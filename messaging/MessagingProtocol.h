#pragma once

#include <QLatin1String>

// Prefixes of the sub-messages carried inside a message text.
namespace MessagingProtocol {
inline constexpr QLatin1String kFileOffer("file:!");
inline constexpr QLatin1String kFileCancel("filecancel:!");
inline constexpr QLatin1String kQuery("query:!");
inline constexpr QLatin1String kCancelFileOffer("cancelfilead:!");
} // namespace MessagingProtocol
