#pragma once

#include "core/vocabulary/vocabulary_document.h"
#include "core/vocabulary/vocabulary_document_validator.h"

#include <QByteArray>

// The vocabulary file: UTF-8 JSON holding one validated document, indented, members of
// every object sorted by name, times in seconds since 1970.
namespace pemroy::VocabularySyncCodec {

// The file bytes of the validated copy. Throws VocabularySyncError (unsupportedSchema or
// invalidDocument) when the document does not validate, std::invalid_argument for an invalid
// time.
QByteArray encode(const VocabularyDocument& document);

// The validated document of a file. Throws VocabularySyncError: invalidJSON when the bytes
// are not JSON (as StrictJson reads it) or not a document, else unsupportedSchema or
// invalidDocument from validation.
VocabularyDocument decode(const QByteArray& data);
// decode, with the terms validation left out of the file's lists, which an import tells the
// user about. Throws as decode.
VocabularyDocumentValidator::ValidatedDocument decodeCounting(const QByteArray& data);

} // namespace pemroy::VocabularySyncCodec
