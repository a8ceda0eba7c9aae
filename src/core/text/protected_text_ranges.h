#pragma once

#include "platform/interface/text_range.h"

#include <QList>
#include <QString>

namespace pemroy {

// Parts of a dictated text that the deterministic correctors must leave exactly as they are.
// Positions are UTF-16 offsets of the text.
class ProtectedTextRanges {
public:
    ProtectedTextRanges() = delete;

    // Web links that begin with "http://" or "https://" (exactly so: a capitalised scheme, a
    // bare host name and an e-mail address are not among them), in the order found.
    static QList<TextRange> urlRanges(const QString& text);
    // E-mail addresses ("name@example.com").
    static QList<TextRange> emailRanges(const QString& text);
    // File paths: runs of path characters with a "/" or "\" and a letter or digit
    // ("src/reach.ts", "~/notes", "/etc/hosts"), without a trailing full stop.
    static QList<TextRange> filePathRanges(const QString& text);
    // Everything a corrector must not touch: the links, e-mail addresses and file paths above,
    // sorted by start (they may overlap).
    static QList<TextRange> protectedRanges(const QString& text);
};

} // namespace pemroy
