/*
 * Runs AppcastUpdater against a local HTTP server and checks what it makes of the answer. The
 * server is given a status and a body, check() drives the updater's coroutine to its end, and the
 * result is compared with the running version 0.1.0 in mind. A second test covers when a check may
 * start: not without a usable feed address, and not while another is under way.
 */
#include "platform/linux/appcast_updater.h"
#include "support/event_loop_spin.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Outcome = UpdateCheckResult::Outcome;

// The version lands in the title, the link and the enclosure alike, so a word such as "soon" gives
// a well-formed feed whose only item has no readable version.
QByteArray feedWith(const char* version) {
    return QByteArray(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:upd="https://pemroy.org/xml-namespaces/appcast"><channel>
<item><title>Pemroy )") +
           version + R"(</title><link>https://pemroy.org/releases/)" + version +
           R"(</link><enclosure url="https://pemroy.org/pemroy.tar.gz" upd:shortVersionString=")" +
           version + R"("/></item></channel></rss>)";
}

UpdateCheckResult check(AppcastUpdater& updater) {
    QCoro::Task<UpdateCheckResult> task = updater.checkForUpdates();
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(test::spinUntilReady(task));
    return test::resultOf(task);
}

TEST(AppcastUpdaterTest, ComparesTheServedFeedWithTheRunningVersion) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        // The version found is reported for upToDate too, but the link only for updateAvailable; a
        // failed check leaves both empty.
        Outcome outcome;
        QString version;
        QUrl link;
    };
    // The oversized body is a valid feed for 0.2.0 followed by spaces, which XML allows after the
    // root element, so its size alone makes it fail.
    const Case cases[] = {
        {"newer version", 200, feedWith("0.2.0"), Outcome::updateAvailable, QStringLiteral("0.2.0"),
         QUrl(QStringLiteral("https://pemroy.org/releases/0.2.0"))},
        {"newer patch of the same minor version", 200, feedWith("0.1.1"), Outcome::updateAvailable,
         QStringLiteral("0.1.1"), QUrl(QStringLiteral("https://pemroy.org/releases/0.1.1"))},
        {"the running version", 200, feedWith("0.1.0"), Outcome::upToDate, QStringLiteral("0.1.0"),
         QUrl()},
        {"an older version", 200, feedWith("0.0.9"), Outcome::upToDate, QStringLiteral("0.0.9"),
         QUrl()},
        {"server error", 404, QByteArray("missing"), Outcome::failed, QString(), QUrl()},
        {"not a feed", 200, QByteArray("<html><body>"), Outcome::failed, QString(), QUrl()},
        {"feed without usable items", 200, feedWith("soon"), Outcome::failed, QString(), QUrl()},
        {"answer too large to be a feed", 200,
         feedWith("0.2.0") + QByteArray(AppcastUpdater::kMaximumFeedBytes + 1, ' '),
         Outcome::failed, QString(), QUrl()},
    };
    test::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    // One updater serves all rows, so each check, a failed one included, must leave it ready for
    // the next.
    AppcastUpdater updater(server.url(QStringLiteral("/appcast.xml")).toString(),
                           QStringLiteral("0.1.0"));
    for (const Case& c : cases) {
        server.serve(c.status, c.body);
        ASSERT_TRUE(updater.canCheckForUpdates()) << c.name;
        const UpdateCheckResult result = check(updater);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.version, c.version) << c.name;
        EXPECT_EQ(result.link, c.link) << c.name;
        EXPECT_EQ(result.errorText.isEmpty(), c.outcome != Outcome::failed) << c.name;
    }
    EXPECT_EQ(server.lastRequestLine(), QByteArray("GET /appcast.xml HTTP/1.1"));
}

TEST(AppcastUpdaterTest, NoCheckWithoutAFeedOrWhileOneRuns) {
    // In turn: empty, blank, a scheme other than HTTP, and no scheme. A check started anyway must
    // still finish, with a failed result.
    for (const char* feed : {"", "   ", "ftp://pemroy.org/appcast.xml", "pemroy.org/appcast"}) {
        AppcastUpdater updater(QString::fromLatin1(feed), QStringLiteral("0.1.0"));
        EXPECT_FALSE(updater.canCheckForUpdates()) << feed;
        EXPECT_EQ(check(updater).outcome, Outcome::failed) << feed;
    }

    test::LocalHttpServer server;
    server.serve(200, feedWith("0.2.0"));
    AppcastUpdater updater(server.url(QStringLiteral("/feed")).toString(), QStringLiteral("0.1.0"));
    // A QCoro task runs at once up to its first suspension, so the check is already under way
    // here, before the event loop turns.
    QCoro::Task<UpdateCheckResult> first = updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates());
    QCoro::Task<UpdateCheckResult> second = updater.checkForUpdates();
    ASSERT_TRUE(test::spinUntilReady(first));
    ASSERT_TRUE(test::spinUntilReady(second));
    EXPECT_EQ(test::resultOf(first).outcome, Outcome::updateAvailable);
    EXPECT_EQ(test::resultOf(second).outcome, Outcome::failed);
    // The refused second check never reached the server, and the end of the first one frees the
    // updater again.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(updater.canCheckForUpdates());
}

} // namespace
} // namespace pemroy
