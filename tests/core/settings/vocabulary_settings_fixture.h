#pragma once

#include "core/coding/settings_keys.h"
#include "core/history/language_model_suggestion_provider.h"
#include "core/settings/vocabulary_settings.h"
#include "core/vocabulary/vocabulary_test_support.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemroy::test {

// The application whose scope the tests fill beside the global one.
inline const QString kEditor = QStringLiteral("org.example.Editor");

// A suggestion provider the test answers: it records each request, then waits until the test
// releases it (or at once when told to) and returns, throws or sees the cancellation.
class ScriptedSuggestionProvider : public HistorySuggestionProviding {
public:
    bool isAvailable(const QString&) const override { return available; }
    QCoro::Task<QList<HistorySuggestionCandidate>>
    suggest(HistorySuggestionRequest request, QList<LabeledTranscriptionExample> examples,
            CancellationToken token) override {
        requests.append(request);
        exampleLists.append(examples);
        while (holding && !released) {
            co_await sleepFor(std::chrono::milliseconds(1), token);
        }
        released = false;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return answer;
    }

    QList<HistorySuggestionRequest> requests;
    QList<QList<LabeledTranscriptionExample>> exampleLists;
    QList<HistorySuggestionCandidate> answer;
    std::exception_ptr failure;
    bool holding = false;
    bool released = false;
    bool available = true;
};

// The vocabulary settings over a real settings file and a real history file on the simulated
// platform, with desktop entries in an applications folder of the test's own.
class VocabularySettingsTest : public ::testing::Test {
protected:
    VocabularySettingsTest() {
        platform_->defaults->setString(settings_keys::displayLanguage, "ja");
    }

    VocabularySettings& open() {
        settings_.reset();
        settings_ = std::make_unique<VocabularySettings>(store_, database_, *provider_,
                                                         applications_, localizer_);
        return *settings_;
    }

    void storeDocument(const VocabularyDocument& document) {
        store_.replaceVocabularyDocument(document);
    }
    VocabularyDocument stored() const { return store_.vocabularyDocument(); }
    // The settings file as it is on disk once the settings have written what they hold back.
    QByteArray settingsFile() const {
        if (settings_) {
            settings_->flushPendingWrites();
        }
        QFile file(platform_.settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A desktop entry in the test's applications folder; `body` follows the group header.
    QString desktopEntry(const QString& relativePath, const QString& body) {
        const QString path = QDir(applicationsDir()).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Desktop Entry]\nType=Application\n" + body).toUtf8());
        return path;
    }
    QString applicationsDir() const { return dir_.filePath(QStringLiteral("applications")); }

    // A labelled dictation in the history.
    void label(const QString& id, const QString& raw, const QString& corrected,
               const std::optional<QString>& app = std::nullopt,
               const QString& locale = QStringLiteral("ja-JP"),
               const QString& profile = QStringLiteral("general"), int minute = 0) {
        SessionRecord record;
        record.id = id;
        record.createdAt =
            QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc()).addSecs(60LL * minute);
        record.rawText = raw;
        record.processedText = raw;
        record.targetAppBundleId = app;
        record.profileKey = profile;
        record.sttLocale = locale;
        record.status = QStringLiteral("completed");
        database_.saveSession(record);
        database_.updateCorrection(id, corrected, record.createdAt);
    }

    ScopedPlatform platform_;
    QTemporaryDir dir_;
    ApplicationEvents events_;
    SettingsStore store_{*platform_->defaults, events_};
    Database database_{dir_.filePath(QStringLiteral("database.sqlite"))};
    ScriptedSuggestionProvider scripted_;
    HistorySuggestionProviding* provider_ = &scripted_;
    VocabularyApplicationReader applications_{{applicationsDir()}};
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    std::unique_ptr<VocabularySettings> settings_;
};

} // namespace pemroy::test
