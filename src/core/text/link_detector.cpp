#include "core/text/link_detector.h"

namespace pemroy {
namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiAlnum(QChar c) {
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

// RFC 3986 unreserved and reserved characters and the percent sign.
bool isLinkCharacter(QChar c) {
    if (isAsciiAlnum(c)) {
        return true;
    }
    static const QString kOthers = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return kOthers.contains(c);
}

bool isSchemeCharacter(QChar c) {
    return isAsciiAlnum(c) || c == u'+' || c == u'-' || c == u'.';
}

// Drops trailing characters that end the sentence rather than the link, and closing brackets
// without an opening one inside the link.
qsizetype trimmedLinkEnd(const QString& text, qsizetype start, qsizetype end) {
    static const QString kTrailing = QStringLiteral(".,:;!?'*");
    while (end > start) {
        const QChar last = text[end - 1];
        if (kTrailing.contains(last)) {
            --end;
            continue;
        }
        if (last == u')' || last == u']') {
            const QChar opening = last == u')' ? u'(' : u'[';
            const QStringView link = QStringView(text).mid(start, end - start);
            if (link.count(opening) < link.count(last)) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

} // namespace

QList<TextRange> LinkDetector::links(const QString& text) {
    QList<TextRange> found;
    const QLatin1StringView separator("://");
    qsizetype from = 0;
    while (true) {
        const qsizetype mark = text.indexOf(separator, from);
        if (mark < 0) {
            break;
        }
        // The scheme: letters, digits, "+", "-", "." back to a letter that starts it.
        qsizetype start = mark;
        while (start > from && isSchemeCharacter(text[start - 1])) {
            --start;
        }
        while (start < mark && !isAsciiLetter(text[start])) {
            ++start;
        }
        qsizetype end = mark + separator.size();
        while (end < text.size() && isLinkCharacter(text[end])) {
            ++end;
        }
        end = trimmedLinkEnd(text, start, end);
        const qsizetype hostStart = mark + separator.size();
        if (start < mark && end > hostStart && isAsciiAlnum(text[hostStart])) {
            found.append({start, end - start});
            from = end;
        } else {
            from = mark + separator.size();
        }
    }
    return found;
}

} // namespace pemroy
