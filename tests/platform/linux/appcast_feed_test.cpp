/*
 * Checks how AppcastFeed::newestItem picks one release out of an appcast document. Each table row
 * gives only the item elements, which feed() wraps into a whole RSS document, and the version and
 * link expected back. Three results are kept apart: an item, an empty optional when a well-formed
 * feed offers nothing usable, and a PlatformError when the text does not parse as XML.
 */
#include "platform/linux/appcast_feed.h"
#include "platform/support/platform_error.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// The channel carries a link of its own, outside the items, so a parser that took links from
// anywhere in the document would be caught. The upd prefix is bound here, which lets the item
// fragments use it without declaring it.
QByteArray feed(const char* items) {
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:upd="https://pemroy.org/xml-namespaces/appcast">
<channel><title>Pemroy</title><link>https://pemroy.org/not-an-item/</link>)") +
           items + "</channel></rss>";
}

TEST(AppcastFeedTest, NewestUsableItemWins) {
    struct Case {
        const char* name;
        const char* items;
        std::optional<AppcastItem> expected;
    };
    const auto item = [](const char* version, const char* link) {
        return std::optional<AppcastItem>(
            AppcastItem{QVersionNumber::fromString(QString::fromLatin1(version)),
                        QUrl(QString::fromLatin1(link))});
    };
    // Versions compare by number, segment by segment: 0.10.0 beats 0.9.0 because 10 > 9, while a
    // comparison as text would pick 0.9.0. In the row with unusable links, the skipped items carry
    // the higher versions (9.0, 8.0 and 7.0 against 0.5), so one kept by mistake would win and
    // show.
    const Case cases[] = {
        {"enclosure attributes",
         R"(<item><enclosure url="https://pemroy.org/pemroy-0.2.0.tar.gz"
              upd:version="12" upd:shortVersionString="0.2.0"/></item>)",
         item("0.2.0", "https://pemroy.org/pemroy-0.2.0.tar.gz")},
        {"elements, link preferred over the enclosure",
         R"(<item><upd:version>0.3.1</upd:version><link>https://pemroy.org/releases/0.3.1</link>
              <enclosure url="https://pemroy.org/pemroy-0.3.1.tar.gz"/></item>)",
         item("0.3.1", "https://pemroy.org/releases/0.3.1")},
        {"highest version, not first in the feed",
         R"(<item><upd:shortVersionString>0.9.0</upd:shortVersionString>
              <link>https://pemroy.org/0.9.0</link></item>
            <item><upd:shortVersionString>0.10.0</upd:shortVersionString>
              <link>https://pemroy.org/0.10.0</link></item>
            <item><upd:shortVersionString>0.2.0</upd:shortVersionString>
              <link>https://pemroy.org/0.2.0</link></item>)",
         item("0.10.0", "https://pemroy.org/0.10.0")},
        {"short version preferred over the build number",
         R"(<item><upd:version>900</upd:version><upd:shortVersionString>1.0</upd:shortVersionString>
              <link>https://pemroy.org/1.0</link></item>)",
         item("1.0", "https://pemroy.org/1.0")},
        {"items without a link or with a link of another scheme are skipped",
         R"(<item><upd:shortVersionString>9.0</upd:shortVersionString>
              <link>file:///etc/passwd</link></item>
            <item><upd:shortVersionString>8.0</upd:shortVersionString>
              <link>javascript:alert(1)</link></item>
            <item><upd:shortVersionString>7.0</upd:shortVersionString></item>
            <item><upd:shortVersionString>0.5</upd:shortVersionString>
              <link>http://pemroy.org/0.5</link></item>)",
         item("0.5", "http://pemroy.org/0.5")},
        {"unreadable versions are skipped",
         R"(<item><upd:shortVersionString>2.0beta</upd:shortVersionString>
              <link>https://pemroy.org/beta</link></item>
            <item><link>https://pemroy.org/none</link></item>)",
         std::nullopt},
        {"no items", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppcastFeed::newestItem(feed(c.items)), c.expected) << c.name;
    }
}

TEST(AppcastFeedTest, MalformedDocumentThrows) {
    // The first document starts as a feed and breaks where the channel's end tag meets an item
    // still open; the second has no element at all.
    for (const char* document : {"<rss><channel><item></channel></rss>", "not xml at all"}) {
        EXPECT_THROW(AppcastFeed::newestItem(document), PlatformError) << document;
    }
}

} // namespace
} // namespace pemroy
