#pragma once

#include <QString>

#include <stdexcept>

namespace pemroy {

// Why a vocabulary document was refused on its way into or out of the program.
class VocabularySyncError : public std::runtime_error {
public:
    enum class Kind {
        // The document's schema version is not one this program reads.
        unsupportedSchema,
        // The document breaks a structural rule; reason() says which.
        invalidDocument,
        // A file that does not decode as a vocabulary document.
        invalidJSON,
    };

    static VocabularySyncError unsupportedSchema(qint64 version);
    static VocabularySyncError invalidDocument(const QString& reason);
    static VocabularySyncError invalidJSON();

    Kind kind() const { return kind_; }
    // The refused version, for unsupportedSchema (0 otherwise).
    qint64 schemaVersion() const { return schemaVersion_; }
    // The failed rule, for invalidDocument (empty otherwise).
    const QString& reason() const { return reason_; }

    // What went wrong, for the log (in English, as every log line); the window shows a text of
    // its own in the display language.
    QString errorDescription() const;

    // Same case and same value.
    bool operator==(const VocabularySyncError& other) const;

private:
    VocabularySyncError(Kind kind, qint64 schemaVersion, QString reason);

    Kind kind_;
    qint64 schemaVersion_;
    QString reason_;
};

} // namespace pemroy
