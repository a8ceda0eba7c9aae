/*
 * Turns a restart's state into compact JSON and back, keeps it in a file, and puts the clipboard
 * back if it is still the old process's to restore. The old process goes through toJson and write;
 * the new one goes through read and fromJson, then calls restoreClipboard. Clipboard data is
 * arbitrary bytes, which a JSON string cannot hold, so it travels as Base64.
 */
#include "app/restart_handover.h"

#include "core/output/clipboard_paste_inserter.h"
#include "platform/support/app_identity.h"
#include "platform/support/private_files.h"
#include "platform/support/strict_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

namespace pemroy {
namespace {

// Writes an array of items, each an array of type and data pairs, so the order of items and of
// their representations survives. The bytes of "Hi", for example, are stored as "SGk=".
QJsonArray itemsToJson(const PasteboardSnapshot& snapshot) {
    QJsonArray items;
    for (const PasteboardItem& item : snapshot.items) {
        QJsonArray representations;
        for (const auto& [type, data] : item.representations) {
            representations.append(QJsonObject{
                {QStringLiteral("type"), type},
                {QStringLiteral("data"), QString::fromLatin1(data.toBase64())},
            });
        }
        items.append(representations);
    }
    return items;
}

// Mirrors itemsToJson and must change together with it. It refuses nothing: an item that is not an
// array becomes one without representations, and a missing type or data reads as empty.
PasteboardSnapshot itemsFromJson(const QJsonArray& items) {
    PasteboardSnapshot snapshot;
    for (const QJsonValue& item : items) {
        PasteboardItem read;
        for (const QJsonValue& representation : item.toArray()) {
            const QJsonObject object = representation.toObject();
            read.representations.emplace_back(
                object.value(QStringLiteral("type")).toString(),
                QByteArray::fromBase64(object.value(QStringLiteral("data")).toString().toLatin1()));
        }
        snapshot.items.push_back(std::move(read));
    }
    return snapshot;
}

// The types of the snapshot's first item.
QSet<QString> typesOf(const PasteboardItem& item) {
    QSet<QString> types;
    for (const auto& representation : item.representations) {
        types.insert(representation.first);
    }
    return types;
}

// Whether the pasteboard's first item holds every representation of `item`, data and all: what
// another program copied since may be of the same kinds (plain text, say).
bool shows(Pasteboard& pasteboard, const PasteboardItem& item) {
    for (const auto& [type, data] : item.representations) {
        // The comparison is between optionals, so a type that yields no data differs even from a
        // held representation of zero bytes.
        if (pasteboard.data(0, type) != std::optional(data)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> plainTextOf(const PasteboardItem& item) {
    for (const auto& [type, data] : item.representations) {
        if (type == Pasteboard::plainTextType) {
            return QString::fromUtf8(data);
        }
    }
    return std::nullopt;
}

} // namespace

QByteArray RestartHandover::toJson() const {
    QJsonObject object{
        {QStringLiteral("settingsOpen"), settingsOpen},
        {QStringLiteral("settingsTab"), settingsTab},
        {QStringLiteral("onboardingOpen"), onboardingOpen},
        {QStringLiteral("composerOpen"), composerOpen},
        {QStringLiteral("composerText"), composerText},
    };
    // The key is left out when nothing was held, while an empty snapshot is written as an empty
    // array; fromJson keeps the two apart.
    if (clipboard) {
        object.insert(QStringLiteral("clipboard"), itemsToJson(*clipboard));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Bytes that do not parse, or whose root is not an object, give none. Single fields are read
// leniently: a missing or mistyped one becomes false, 0 or an empty string, so a handover lacking
// a key still loads.
std::optional<RestartHandover> RestartHandover::fromJson(const QByteArray& json) {
    const std::optional<QJsonDocument> document = StrictJson::parse(json);
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document->object();
    RestartHandover handover;
    handover.settingsOpen = object.value(QStringLiteral("settingsOpen")).toBool();
    handover.settingsTab = object.value(QStringLiteral("settingsTab")).toInt();
    handover.onboardingOpen = object.value(QStringLiteral("onboardingOpen")).toBool();
    handover.composerOpen = object.value(QStringLiteral("composerOpen")).toBool();
    handover.composerText = object.value(QStringLiteral("composerText")).toString();
    if (const QJsonValue items = object.value(QStringLiteral("clipboard")); items.isArray()) {
        handover.clipboard = itemsFromJson(items.toArray());
    }
    return handover;
}

QString RestartHandover::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           kApplicationIdentifier + QStringLiteral(".handover");
}

std::optional<QString> RestartHandover::write(const QString& path) const {
    return PrivateFiles::writeAtomically(path, toJson());
}

// A file that cannot be opened and one that holds no handover both give none. The file stays where
// it is; removing it is left to the caller.
std::optional<RestartHandover> RestartHandover::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return fromJson(file.readAll());
}

bool RestartHandover::restoreClipboard(Pasteboard& pasteboard) const {
    if (!clipboard || clipboard->items.empty()) {
        return false;
    }
    // The first item alone decides whether the clipboard is unchanged and whether its text was
    // left for the user.
    const PasteboardItem& held = clipboard->items.front();
    const bool forTheUser = typesOf(held).contains(ClipboardPasteInserter::transientType);
    const std::vector<QStringList> now = pasteboard.itemTypes();
    // An empty pasteboard has nothing to overwrite, so the comparison is skipped and the contents
    // go back.
    if (!now.empty()) {
        // For the user's own contents the types on show may be a superset: held {A, B} against
        // shown {A, B, C} passes, and the data of A and B is then compared. For marked text the
        // match must be exact, since the marker beside any other type means other contents. The
        // cheap check of types comes before the data is fetched.
        const QSet<QString> shown(now.front().cbegin(), now.front().cend());
        // Text left for the user was shown to other programs as its marker alone; the user's
        // own contents as they were.
        const bool unchanged = forTheUser
                                   ? shown == QSet<QString>{ClipboardPasteInserter::transientType}
                                   : shown.contains(typesOf(held)) && shows(pasteboard, held);
        if (!unchanged) {
            return false;
        }
    }
    // Marked text is left anew through the inserter instead of being restored as a plain snapshot,
    // which keeps its special serving. Without a plain text representation there is nothing to
    // leave, and the result is false.
    if (forTheUser) {
        const std::optional<QString> text = plainTextOf(held);
        return text && ClipboardPasteInserter::leaveTextForUser(*text, pasteboard);
    }
    clipboard->restore(pasteboard);
    return true;
}

} // namespace pemroy
