/*
 * Renders one incoming and one own message through each shipped conversation design and compares
 * the first two recorded view operations with that design's reviewed reference file, or rewrites
 * those files when VARLO_WRITE_REFERENCES is set. Each design gets a fresh host, view and
 * conversation. The log is cleared once the view is ready, so the entries taken are the ones the
 * two messages produce.
 */
#include "ConversationTestSupport.h"
#include "ConversationView.h"
#include "RecordingHtmlView.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::RecordingConversationHost;
using testsupport::UnpackedDataFolder;

namespace {

// The reviewed block of each shipped design, one file per design next to this test.
// Setting VARLO_WRITE_REFERENCES writes them anew from the current output.
QString referencePath(const QString &design)
{
    QString name = design;
    // Spaces are dropped, so "Aqua Lines" is stored as AquaLines.html in the reference directory.
    name.remove(u' ');
    return QStringLiteral(VARLO_DESIGN_REFERENCES "/") + name + QStringLiteral(".html");
}

struct Rendered {
    QString incoming;
    QString own;
};

// One message from a contact and one of the own, as the design renders them.
Rendered renderOneOfEach(const QString &design)
{
    RecordingConversationHost host;
    host.settings.UserImageLimitIndex = 1;
    host.settings.MessageFont = QStringLiteral("Verdana");
    RecordingHtmlView view;
    ConversationView conversation(view, host);
    conversation.open(design);
    // The view is made ready and then cleared, so operations from opening the design stay out of
    // the compared log.
    view.simulateReady();
    view.clearOperations();
    // The text holds characters that need escaping, an emoticon code, a web address and a CRLF
    // line break, and the sender holds an ampersand, so each design's handling of them lands in
    // the reference.
    conversation.AddMessage(QStringLiteral("Hello <you> :-) see www.example.com\r\nbye"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("Bob & Co"), QStringLiteral("10:15:00 AM"), QStringLiteral("1/2/2026"),
                            true);
    conversation.AddOwnMessage(QStringLiteral("Fine {wave}"), QString(), host.settings.MyName,
                               QStringLiteral("10:16:00 AM"), QStringLiteral("1/2/2026"), true);
    const QStringList log = view.operationLog();
    // value() gives an empty string for a missing entry, so a design that logs fewer operations
    // fails the comparison instead of reading past the list.
    return {log.value(0), log.value(1)};
}

} // namespace

TEST(DesignReference, EveryShippedDesignRendersItsTemplates)
{
    UnpackedDataFolder data;
    const bool write = qEnvironmentVariableIsSet("VARLO_WRITE_REFERENCES");
    for (const QString &design : {QStringLiteral("Default"), QStringLiteral("Aqua Lines"), QStringLiteral("Cartoon"),
                                  QStringLiteral("Corporate"), QStringLiteral("Old Style")}) {
        const Rendered rendered = renderOneOfEach(design);
        const QString output = rendered.incoming + QStringLiteral("\n") + rendered.own + QStringLiteral("\n");
        QFile file(referencePath(design));
        if (write) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(output.toUtf8());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        EXPECT_EQ(output, QString::fromUtf8(file.readAll())) << qPrintable(design);

        // Whatever the design, the placeholders are all filled.
        EXPECT_FALSE(output.contains(QRegularExpression(QStringLiteral("\\{(from|now|date|time|font|image|message|"
                                                                       "message_id)\\}"))))
            << qPrintable(design);
    }
}
