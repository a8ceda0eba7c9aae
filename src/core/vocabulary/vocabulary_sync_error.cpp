/*
 * Builds the three kinds of refusal and their English text. Each factory fills only the value its
 * kind uses and leaves the others at 0 or empty. describe() makes the message from those values,
 * once for what() and again on each errorDescription() call.
 */
#include "core/vocabulary/vocabulary_sync_error.h"

#include "core/text/text_measure.h"

namespace pemroy {
namespace {

QString describe(VocabularySyncError::Kind kind, qint64 schemaVersion, const QString& reason) {
    switch (kind) {
    case VocabularySyncError::Kind::unsupportedSchema:
        return QStringLiteral("unsupported vocabulary file version %1").arg(schemaVersion);
    case VocabularySyncError::Kind::invalidDocument:
        return QStringLiteral("invalid vocabulary: ") + reason;
    case VocabularySyncError::Kind::invalidJSON:
        return QStringLiteral("not a vocabulary file (not JSON of the vocabulary's form)");
    }
    // Reached only by a value outside the enum, as every named kind returns above.
    return QString();
}

} // namespace

// The base class is initialised before the members, so describe() still reads the full reason
// before it is moved into reason_.
VocabularySyncError::VocabularySyncError(Kind kind, qint64 schemaVersion, QString reason)
    : std::runtime_error(describe(kind, schemaVersion, reason).toStdString()), kind_(kind),
      schemaVersion_(schemaVersion), reason_(std::move(reason)) {}

VocabularySyncError VocabularySyncError::unsupportedSchema(qint64 version) {
    return VocabularySyncError(Kind::unsupportedSchema, version, QString());
}

VocabularySyncError VocabularySyncError::invalidDocument(const QString& reason) {
    return VocabularySyncError(Kind::invalidDocument, 0, reason);
}

VocabularySyncError VocabularySyncError::invalidJSON() {
    return VocabularySyncError(Kind::invalidJSON, 0, QString());
}

QString VocabularySyncError::errorDescription() const {
    return describe(kind_, schemaVersion_, reason_);
}

// The message needs no comparing, since it follows from these three values.
bool VocabularySyncError::operator==(const VocabularySyncError& other) const {
    return kind_ == other.kind_ && schemaVersion_ == other.schemaVersion_ &&
           text::canonicallyEqual(reason_, other.reason_);
}

} // namespace pemroy
