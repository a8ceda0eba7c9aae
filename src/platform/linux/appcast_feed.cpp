/*
 * Picks the highest version announced in an RSS document. A streaming reader makes one pass; at
 * each item element the raw strings are collected first and judged afterwards as a whole, so a
 * link may stand before or after the version. An item that cannot be used is dropped without a
 * word, whereas malformed XML discards everything found so far and throws. The helpers share the
 * reader's position, and each child element has to be consumed up to its end tag before the next
 * one is looked for.
 */
#include "platform/linux/appcast_feed.h"

#include "platform/support/platform_error.h"

#include <QXmlStreamReader>

namespace pemroy {
namespace {

// What one <item> said, before deciding whether it is usable.
struct RawItem {
    QString shortVersion;
    QString version;
    QString link;
    QString enclosureUrl;
};

std::optional<AppcastItem> usableItem(const RawItem& raw) {
    const QString versionText =
        raw.shortVersion.trimmed().isEmpty() ? raw.version.trimmed() : raw.shortVersion.trimmed();
    // Receives the place where parsing stopped: 3 of 7 characters for "1.2beta", 5 of 5 for
    // "1.2.3". Empty text stops at 0 of 0, which is why the null test is needed as well.
    qsizetype suffixIndex = 0;
    const QVersionNumber version = QVersionNumber::fromString(versionText, &suffixIndex);
    // "1.2beta" is not a version this check can order against ours.
    if (version.isNull() || suffixIndex != versionText.size()) {
        return std::nullopt;
    }
    // The enclosure's address gets its turn when the link is empty or is no web address, not only
    // when it is missing.
    for (const QString& candidate : {raw.link.trimmed(), raw.enclosureUrl.trimmed()}) {
        const QUrl url(candidate, QUrl::StrictMode);
        if (!candidate.isEmpty() && AppcastFeed::isWebLink(url)) {
            return AppcastItem{version, url};
        }
    }
    return std::nullopt;
}

// A non-empty version element read before the enclosure is kept here, and one read after it
// overwrites the attribute in readItem(), so the element wins in either order. Names are compared
// without their namespace prefix.
void readEnclosure(const QXmlStreamReader& reader, RawItem& item) {
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        const QStringView name = attribute.name();
        if (name == QLatin1String("url")) {
            item.enclosureUrl = attribute.value().toString();
        } else if (name == QLatin1String("shortVersionString") && item.shortVersion.isEmpty()) {
            item.shortVersion = attribute.value().toString();
        } else if (name == QLatin1String("version") && item.version.isEmpty()) {
            item.version = attribute.value().toString();
        }
    }
}

// Reads from just after <item> to its end tag.
RawItem readItem(QXmlStreamReader& reader) {
    RawItem item;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("enclosure")) {
            readEnclosure(reader, item);
            // Only attributes were read, so the reader still stands on the start tag. Without this
            // step the enclosure's end tag would make readNextStartElement() return false and end
            // the item early.
            reader.skipCurrentElement();
        } else if (name == QLatin1String("shortVersionString")) {
            item.shortVersion = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("version")) {
            item.version = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("link")) {
            item.link = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

} // namespace

bool AppcastFeed::isWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::optional<AppcastItem> AppcastFeed::newestItem(const QByteArray& document) {
    QXmlStreamReader reader(document);
    std::optional<AppcastItem> newest;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("item")) {
            continue;
        }
        const std::optional<AppcastItem> item = usableItem(readItem(reader));
        // Strictly greater, so of two items with the same version the earlier one in the document
        // stays.
        if (item && (!newest || item->version > newest->version)) {
            newest = item;
        }
    }
    // atEnd() is also true after a parse error, so the loop ends there too, and only this test
    // tells a broken document from a finished one.
    if (reader.hasError()) {
        throw PlatformError(QStringLiteral("The update feed is not valid XML: %1 (line %2)")
                                .arg(reader.errorString())
                                .arg(reader.lineNumber()));
    }
    return newest;
}

} // namespace pemroy
