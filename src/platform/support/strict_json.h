#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>

#include <optional>

// JSON as RFC 8259 defines it, with strings of Unicode characters only: an unpaired surrogate
// escape ("\ud800"), which the grammar lets through, is refused as I-JSON (RFC 7493) refuses it.
// QJsonDocument is lenient: it takes raw control characters and NUL inside strings, numbers
// such as ".5" and "1.", unknown escapes such as "\x" and unpaired surrogates, and what it makes
// of them differs from one later step to the next. Bytes that reach it through here have been
// checked first, so a file that is not JSON is refused instead of half read.
namespace pemroy::StrictJson {

// Whether the bytes are one JSON text in UTF-8: one value between optional white space, with
// an optional byte order mark in front (which the standard allows a reader to ignore). Takes
// time linear in the size and a stack as deep as the nesting, on the heap.
bool isWellFormed(QByteArrayView utf8);

// The document of well-formed bytes that QJsonDocument also reads; none otherwise.
std::optional<QJsonDocument> parse(const QByteArray& utf8);

} // namespace pemroy::StrictJson
