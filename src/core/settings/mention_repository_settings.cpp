/*
 * Edits the registered repositories and the mention format on top of the settings store, keeping
 * copies for display. Adding and removing both decode the stored list afresh, change that local
 * list, write it back and then pass it to setRepositories(), which emits only when the shown list
 * differs. The decoder separates "nothing stored" from "stored but undecodable", and the second
 * case stops both actions before they write. One error message is shared by all actions, so each
 * of them replaces or clears what the one before left.
 */
#include "core/settings/mention_repository_settings.h"

#include "core/coding/decoding_error.h"
#include "core/coding/settings_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace pemroy {
namespace {

// The folder a URL names, cleaned; none for anything but a local file.
std::optional<QString> cleanedFolderPath(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    // Cleaning gives one folder one spelling, which the duplicate check relies on:
    // "/home/u/x/../repo/" becomes "/home/u/repo". A path that is still relative is refused, since
    // its meaning would depend on the working directory.
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return path;
}

bool holdsGitEntry(const QString& folder) {
    const QFileInfo git(QDir(folder).filePath(QStringLiteral(".git")));
    // exists() follows links and is false for a dangling one, so the link test accepts a ".git"
    // link whose target is absent.
    return git.exists() || git.isSymLink();
}

QString nameOf(const QString& cleanedPath) {
    const QString name = QFileInfo(cleanedPath).fileName();
    // The root folder has no last component, so "/" is named "/", while "/home/u/repo" is named
    // "repo".
    return name.isEmpty() ? cleanedPath : name;
}

} // namespace

// storedRepositories() runs among the initialisers and reads settings_, which must therefore be
// declared before repositories_. An undecodable list is shown as empty here, without a message.
MentionRepositorySettings::MentionRepositorySettings(SettingsStore& settings,
                                                     const Localizer& localizer, QObject* parent)
    : QObject(parent), settings_(settings), localizer_(localizer),
      displayLanguage_(localizer.displayLanguage()),
      repositories_(storedRepositories().value_or(QList<RegisteredRepository>())),
      insertFormat_(settings.mentionInsertFormat()) {}

void MentionRepositorySettings::setMentionInsertFormat(MentionInsertFormat format) {
    // The message was about a folder; another choice leaves it behind.
    setMentionRepositoryErrorMessage(std::nullopt);
    settings_.defaults().setString(settings_keys::mentionInsertFormat, toRaw(format));
    if (format != insertFormat_) {
        insertFormat_ = format;
        emit changed();
    }
}

void MentionRepositorySettings::setMentionRepositoryErrorMessage(
    const std::optional<QString>& message) {
    if (message != errorMessage_) {
        errorMessage_ = message;
        emit changed();
    }
}

void MentionRepositorySettings::setDisplayLanguage(DisplayLanguage language) {
    if (language != displayLanguage_) {
        displayLanguage_ = language;
        emit changed();
    }
}

void MentionRepositorySettings::addMentionRepository(const QUrl& url) {
    addMentionRepositories({url});
}

void MentionRepositorySettings::addMentionRepositories(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        return;
    }
    std::optional<QList<RegisteredRepository>> stored = storedRepositories();
    bool added = false;
    std::optional<QString> message;
    for (const QUrl& url : urls) {
        message.reset();
        const std::optional<QString> path = cleanedFolderPath(url);
        // The folder is judged before the list, so a folder without ".git" gets its own message
        // even when the stored list is unreadable.
        if (!path || !holdsGitEntry(*path)) {
            message = text("settings.coding.repository.notARepository");
            continue;
        }
        if (!stored) {
            message = text("settings.coding.repository.unreadableList");
            continue;
        }
        // The search runs over the list being extended, so the same folder given twice in one call
        // is added once.
        const bool known =
            std::any_of(stored->cbegin(), stored->cend(),
                        [&](const RegisteredRepository& entry) { return entry.path == *path; });
        if (!known) {
            stored->append({QUuid::createUuid(), *path, nameOf(*path)});
            added = true;
        }
    }
    // added becomes true only past the test for an unreadable list, so stored holds a value here.
    if (added) {
        settings_.setMentionRepositories(*stored);
    }
    // Done even when nothing was added, so the shown list catches up with the stored one. With an
    // unreadable list the shown one stays as it was.
    if (stored) {
        setRepositories(*stored);
    }
    setMentionRepositoryErrorMessage(message);
}

void MentionRepositorySettings::removeMentionRepository(const QUuid& id) {
    std::optional<QList<RegisteredRepository>> stored = storedRepositories();
    if (!stored) {
        setMentionRepositoryErrorMessage(text("settings.coding.repository.unreadableList"));
        return;
    }
    setMentionRepositoryErrorMessage(std::nullopt);
    // An unknown id removes nothing; the same list is then written back and no error is set.
    stored->removeIf([&](const RegisteredRepository& entry) { return entry.id == id; });
    settings_.setMentionRepositories(*stored);
    if (settings_.mentionLastRepositoryId() == id) {
        settings_.setMentionLastRepositoryId(std::nullopt);
    }
    setRepositories(*stored);
}

std::optional<QList<RegisteredRepository>> MentionRepositorySettings::storedRepositories() const {
    const UserDefaults& defaults = settings_.defaults();
    // A missing value is an empty list that may be written to. Treating an undecodable value the
    // same way would let the next addition replace it.
    if (!defaults.hasStoredValue(settings_keys::mentionRepositories)) {
        return QList<RegisteredRepository>();
    }
    const std::optional<QByteArray> data = defaults.dataForKey(settings_keys::mentionRepositories);
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    try {
        // Only DecodingError counts as an unreadable list; any other exception passes on to the
        // caller.
        return registeredRepositoriesFromJson(QJsonValue(document.array()));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void MentionRepositorySettings::setRepositories(const QList<RegisteredRepository>& repositories) {
    if (repositories != repositories_) {
        repositories_ = repositories;
        emit changed();
    }
}

QString MentionRepositorySettings::text(const char* key) const {
    return localizer_.text(QString::fromUtf8(key), displayLanguage_);
}

} // namespace pemroy
