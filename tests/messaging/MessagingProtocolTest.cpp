#include "MessagingProtocol.h"

#include <QString>

#include <gtest/gtest.h>

// The prefixes travel inside message texts between copies and must not change.
TEST(MessagingProtocol, SubMessagePrefixes)
{
    EXPECT_EQ(QString(MessagingProtocol::kFileOffer), QStringLiteral("file:!"));
    EXPECT_EQ(QString(MessagingProtocol::kFileCancel), QStringLiteral("filecancel:!"));
    EXPECT_EQ(QString(MessagingProtocol::kQuery), QStringLiteral("query:!"));
    EXPECT_EQ(QString(MessagingProtocol::kCancelFileOffer), QStringLiteral("cancelfilead:!"));
}
