#pragma once

#include "core/vocabulary/app_vocabulary_list.h"
#include "core/vocabulary/approved_correction_rule.h"
#include "core/vocabulary/vocabulary_document.h"

#include <QByteArray>
#include <QList>

// The forms the vocabulary takes in the user defaults: the document as compact JSON with
// times in seconds since 2001, and the older arrays of app lists and rules (same objects,
// same times) that are kept beside it. Encoding throws std::invalid_argument for an invalid
// time; decoding throws DecodingError for bytes that are not JSON (as StrictJson reads it) or
// not of this structure.
namespace pemroy::VocabularyStoredForm {

QByteArray encodeDocument(const VocabularyDocument& document);
VocabularyDocument decodeDocument(const QByteArray& data);

QByteArray encodeAppVocabularies(const QList<AppVocabularyList>& lists);
QList<AppVocabularyList> decodeAppVocabularies(const QByteArray& data);

QByteArray encodeApprovedCorrectionRules(const QList<ApprovedCorrectionRule>& rules);
QList<ApprovedCorrectionRule> decodeApprovedCorrectionRules(const QByteArray& data);

} // namespace pemroy::VocabularyStoredForm
