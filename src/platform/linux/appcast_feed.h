#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

namespace pemroy {

// One published version of the program in an appcast feed.
struct AppcastItem {
    QVersionNumber version;
    // The page or file the user gets the version from; always http or https.
    QUrl link;

    bool operator==(const AppcastItem&) const = default;
};

// Reads an appcast: an RSS feed whose items announce versions of the program. Only what an
// update check needs is read: each item's version and link.
class AppcastFeed {
public:
    AppcastFeed() = delete;

    // The item with the highest version. An item's version is its "shortVersionString", else
    // its "version" (as child elements or as attributes of its enclosure, in any namespace);
    // its link is its <link>, else its enclosure's url. Items without a readable version or
    // without an http(s) link are skipped: the feed comes from the network, and nothing
    // else should reach the desktop's URL opener. Nothing when no item is usable.
    // Throws PlatformError when the document is not well-formed XML.
    static std::optional<AppcastItem> newestItem(const QByteArray& document);

    // A valid http or https address with a host: the only kind of address an update check
    // fetches or shows.
    static bool isWebLink(const QUrl& url);
};

} // namespace pemroy
