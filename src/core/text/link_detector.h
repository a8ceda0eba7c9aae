#pragma once

#include "platform/interface/text_range.h"

#include <QList>
#include <QString>

namespace pemroy {

// Finds web links written in free text: a scheme (any letter case) followed by "://", a host
// and the usual link characters. A link ends at a space, at a character that cannot appear in
// a link (any non-ASCII letter included, so a link followed by Japanese text ends there), and
// gives back trailing sentence punctuation and closing brackets it did not open.
class LinkDetector {
public:
    LinkDetector() = delete;

    // The links of a text in order, as ranges of the text's UTF-16 positions.
    static QList<TextRange> links(const QString& text);
};

} // namespace pemroy
