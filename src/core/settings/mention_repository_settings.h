#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/models/mention_insert_format.h"
#include "core/models/registered_repository.h"
#include "core/storage/settings_store.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace pemroy {

// The settings of file mentions as the Coding tab edits them: the registered repositories,
// how a mention is written, and the message of the last refused folder. Every change is
// stored at once; the stored list is the source of truth, so each action starts from it and
// the list shown always ends equal to what was stored. A stored list that does not decode is
// never overwritten from here (it would lose every other registration): additions and
// removals are refused with a message until the value is repaired. Main thread only.
class MentionRepositorySettings : public QObject {
    Q_OBJECT

public:
    // Texts are worded in the stored display language until setDisplayLanguage() says
    // otherwise.
    MentionRepositorySettings(SettingsStore& settings, const Localizer& localizer,
                              QObject* parent = nullptr);

    const QList<RegisteredRepository>& mentionRepositories() const { return repositories_; }
    MentionInsertFormat mentionInsertFormat() const { return insertFormat_; }
    const std::optional<QString>& mentionRepositoryErrorMessage() const { return errorMessage_; }
    DisplayLanguage displayLanguage() const { return displayLanguage_; }

    // Stores the raw value on every assignment, also of the current value. Like a removal,
    // it clears the message of an earlier refused folder.
    void setMentionInsertFormat(MentionInsertFormat format);
    // The tab may clear the message.
    void setMentionRepositoryErrorMessage(const std::optional<QString>& message);
    // The language of the texts this object words from now on (the settings window's
    // choice, which relabels the panes at once).
    void setDisplayLanguage(DisplayLanguage language);

    // Registers the folder when it holds ".git" (a folder or a file) and its cleaned path is
    // not registered yet; otherwise sets the not-a-repository message or does nothing. The
    // path is cleaned ("." and ".." resolved, no trailing separator, links kept) and named
    // by its last component; paths are compared code point by code point, as the file system
    // does. Only local files can be registered.
    void addMentionRepository(const QUrl& url);
    // The same for each URL in turn, stored once: the message left is the last URL's.
    void addMentionRepositories(const QList<QUrl>& urls);
    // Unregisters the repository and forgets it as the last one used for a mention.
    void removeMentionRepository(const QUuid& id);

signals:
    // Any of the values above changed.
    void changed();

private:
    // The stored list; none when a value is stored that does not decode.
    std::optional<QList<RegisteredRepository>> storedRepositories() const;
    void setRepositories(const QList<RegisteredRepository>& repositories);
    QString text(const char* key) const;

    SettingsStore& settings_;
    const Localizer& localizer_;
    DisplayLanguage displayLanguage_;
    QList<RegisteredRepository> repositories_;
    MentionInsertFormat insertFormat_;
    std::optional<QString> errorMessage_;
};

} // namespace pemroy
