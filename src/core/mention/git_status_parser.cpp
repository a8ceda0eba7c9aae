#include "core/mention/git_status_parser.h"

#include "core/mention/control_characters.h"

#include <QStringDecoder>

#include <optional>

namespace pemroy {
namespace {

QList<QByteArrayView> nonEmptyPieces(const QByteArray& output) {
    QList<QByteArrayView> pieces;
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = output.indexOf('\0', start);
        if (end < 0) {
            end = output.size();
        }
        if (end > start) {
            pieces.append(QByteArrayView(output).sliced(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// Printable ASCII only: most names, taken as they are in one pass.
bool isPrintableAscii(QByteArrayView bytes) {
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x20 || unit >= 0x7F) {
            return false;
        }
    }
    return true;
}

// The path, or none (counted) when it is not valid UTF-8 or holds a control character.
std::optional<QString> decodedPath(QByteArrayView bytes, GitStatusParser::Skipped& skipped) {
    if (isPrintableAscii(bytes)) {
        return QString::fromLatin1(bytes);
    }
    // A byte-order mark at the start of a name is part of the name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString path = decoder.decode(bytes);
    if (decoder.hasError()) {
        ++skipped.invalidEncoding;
        return std::nullopt;
    }
    if (mention::containsControlCharacters(path)) {
        ++skipped.controlCharacters;
        return std::nullopt;
    }
    return path;
}

bool isRenameOrCopy(char column) {
    return column == 'R' || column == 'C';
}

} // namespace

GitStatusParser::StatusListing GitStatusParser::parse(const QByteArray& output) {
    StatusListing listing;
    const QList<QByteArrayView> pieces = nonEmptyPieces(output);
    qsizetype i = 0;
    while (i < pieces.size()) {
        const QByteArrayView piece = pieces[i];
        // git's header ("XY ") is ASCII: read it by byte, whatever the name after it starts
        // with.
        if (piece.size() < 4 || piece[2] != ' ' || piece[0] == '!') {
            ++i;
            continue;
        }
        // The source of a rename or copy, in either column, follows as the next piece.
        const qsizetype next = isRenameOrCopy(piece[0]) || isRenameOrCopy(piece[1]) ? i + 2 : i + 1;
        if (const std::optional<QString> path = decodedPath(piece.sliced(3), listing.skipped)) {
            listing.files.append(
                ChangedFile{*path, QChar::fromLatin1(piece[0]), QChar::fromLatin1(piece[1])});
        }
        i = next;
    }
    return listing;
}

GitStatusParser::FileListing GitStatusParser::parseFileList(const QByteArray& output) {
    FileListing listing;
    const QList<QByteArrayView> pieces = nonEmptyPieces(output);
    listing.paths.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) {
        if (const std::optional<QString> path = decodedPath(piece, listing.skipped)) {
            listing.paths.append(*path);
        }
    }
    return listing;
}

} // namespace pemroy
