#include "support/private_desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

bool logged(test::DesktopTool& client, const QString& fragment) {
    const QJsonArray lines =
        client.request(test::DesktopTool::command("log")).value(QStringLiteral("lines")).toArray();
    for (const QJsonValue& line : lines) {
        if (line.toString().contains(fragment)) {
            return true;
        }
    }
    return false;
}

// Without an accessibility bus the text goes through the clipboard and an XTest Control+V
// into a Qt window, and the clipboard another application owned comes back with every type.
TEST(LinuxTextInsertionTest, PasteThroughTheClipboardRestoresTheUserClipboard) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window = desktop.start(QStringLiteral("window"));
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();

    const QByteArray binary("\x00\x01\xfe\xff binary", 11);
    const QString customType = QStringLiteral("application/x-pemroy-test");
    struct Case {
        const char* name;
        QString text;
        bool toFrontApplication; // else to wherever the focus is, without activation
        bool holdAlt;            // a modifier the user still holds
    };
    const Case cases[] = {
        {"to the front application", QStringLiteral("pasted"), true, false},
        {"beyond the basic plane, Alt held", QStringLiteral(" \u00e9\U0001F44D"), false, true},
    };
    QString expected;
    for (const Case& c : cases) {
        if (c.holdAlt && !desktop.run(QStringLiteral("xdotool"),
                                      {QStringLiteral("keydown"), QStringLiteral("alt")})) {
            std::printf("xdotool missing: \"%s\" skipped\n", c.name);
            continue;
        }
        window->request(test::DesktopTool::command(
            "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                     {QStringLiteral("type"), customType},
                     {QStringLiteral("data"), QString::fromLatin1(binary.toBase64())}}));
        const QJsonObject answer = client->request(test::DesktopTool::command(
            "insert",
            {{QStringLiteral("text"), c.text}, {QStringLiteral("target"), c.toFrontApplication}}));
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << c.name << ": " << answer.value(QStringLiteral("error")).toString().toStdString();
        expected += c.text;
        EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                      .value(QStringLiteral("text"))
                      .toString(),
                  expected)
            << c.name;
        if (c.holdAlt) {
            EXPECT_EQ(window->request(test::DesktopTool::command("modifiers"))
                          .value(QStringLiteral("modifiers"))
                          .toInt(),
                      static_cast<int>(Qt::AltModifier))
                << c.name << ": Alt is held again after the paste";
            desktop.run(QStringLiteral("xdotool"),
                        {QStringLiteral("keyup"), QStringLiteral("alt")});
        }

        // The window learns of the new clipboard owner from an X event that may come after
        // this request: ask until its view includes the restored type.
        QJsonObject formats;
        for (int attempt = 0; attempt < 50 && !formats.contains(customType); ++attempt) {
            formats = window->request(test::DesktopTool::command("clipboard"))
                          .value(QStringLiteral("formats"))
                          .toObject();
            if (!formats.contains(customType)) {
                QThread::msleep(20);
            }
        }
        EXPECT_EQ(QByteArray::fromBase64(
                      formats.value(QStringLiteral("text/plain")).toString().toLatin1()),
                  QByteArray("user clip"))
            << c.name;
        EXPECT_EQ(QByteArray::fromBase64(formats.value(customType).toString().toLatin1()), binary)
            << c.name;
        EXPECT_FALSE(formats.contains(QStringLiteral("x-kde-passwordManagerHint"))) << c.name;
        if (::testing::Test::HasFailure()) {
            // What the insertion saw, for whoever reads the failure.
            std::printf("window clipboard: %s\n",
                        QJsonDocument(formats).toJson(QJsonDocument::Compact).constData());
            const QJsonArray lines = client->request(test::DesktopTool::command("log"))
                                         .value(QStringLiteral("lines"))
                                         .toArray();
            for (const QJsonValue& line : lines) {
                std::printf("client: %s\n", line.toString().toUtf8().constData());
            }
            std::printf("client errors: %s\n", client->errorOutput().toUtf8().constData());
            break;
        }
    }
    EXPECT_TRUE(logged(*client, QStringLiteral("restoredOriginal=true")));
    EXPECT_TRUE(logged(*client, QStringLiteral("AX focused element unavailable status=6")));
}

// With the accessibility bus, the whole insertion (activation, focus, write) goes through
// AT-SPI and leaves the clipboard alone.
TEST(LinuxTextInsertionTest, AccessibleWindowIsWrittenWithoutTheClipboard) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool());
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    window->request(test::DesktopTool::command(
        "copy", {{QStringLiteral("text"), QStringLiteral("user clip")},
                 {QStringLiteral("type"), QStringLiteral("text/x-other")},
                 {QStringLiteral("data"), QStringLiteral("AA==")}}));

    const QJsonObject answer = client->request(test::DesktopTool::command(
        "insert", {{QStringLiteral("text"), QStringLiteral("through the bus")}}));
    EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool());
    EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                  .value(QStringLiteral("text"))
                  .toString(),
              QStringLiteral("through the bus"));
    EXPECT_TRUE(logged(*client, QStringLiteral("Paste completed path=accessibility")));
    EXPECT_TRUE(logged(*client, QStringLiteral("AX target focus restore status=0")));
    // The window still owns its clipboard: nobody wrote it.
    const QJsonObject formats = window->request(test::DesktopTool::command("clipboard"))
                                    .value(QStringLiteral("formats"))
                                    .toObject();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/x-other")));
}

} // namespace
} // namespace pemroy
