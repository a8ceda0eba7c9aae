#include "core/text/protected_text_ranges.h"

#include "core/text/link_detector.h"

#include <QRegularExpression>

#include <algorithm>

namespace pemroy {
namespace {

QList<TextRange> matchRanges(const QRegularExpression& pattern, const QString& text) {
    QList<TextRange> ranges;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        ranges.append({match.capturedStart(), match.capturedLength()});
    }
    return ranges;
}

bool isPathCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'_' || c == u'-' || c == u'~' || c == u'+' || c == u'@' ||
           c == u'%' || c == u'/' || c == u'\\';
}

} // namespace

QList<TextRange> ProtectedTextRanges::urlRanges(const QString& text) {
    QList<TextRange> kept;
    for (const TextRange& link : LinkDetector::links(text)) {
        const QStringView matched = link.in(text);
        if (matched.startsWith(QLatin1StringView("http://")) ||
            matched.startsWith(QLatin1StringView("https://"))) {
            kept.append(link);
        }
    }
    return kept;
}

QList<TextRange> ProtectedTextRanges::emailRanges(const QString& text) {
    static const QRegularExpression kEmail(
        QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+"));
    return matchRanges(kEmail, text);
}

QList<TextRange> ProtectedTextRanges::filePathRanges(const QString& text) {
    QList<TextRange> ranges;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isPathCharacter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool hasSeparator = false;
        bool hasLetterOrDigit = false;
        for (; i < text.size() && isPathCharacter(text[i]); ++i) {
            hasSeparator = hasSeparator || text[i] == u'/' || text[i] == u'\\';
            hasLetterOrDigit = hasLetterOrDigit || text[i].isLetterOrNumber();
        }
        qsizetype end = i;
        while (end > start && text[end - 1] == u'.') {
            --end;
        }
        if (hasSeparator && hasLetterOrDigit) {
            ranges.append({start, end - start});
        }
    }
    return ranges;
}

QList<TextRange> ProtectedTextRanges::protectedRanges(const QString& text) {
    QList<TextRange> all = urlRanges(text);
    all.append(emailRanges(text));
    all.append(filePathRanges(text));
    std::stable_sort(all.begin(), all.end(),
                     [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    return all;
}

} // namespace pemroy
