#include "core/text/insertable_text.h"

namespace pemroy::text {
namespace {

constexpr char16_t kTab = u'\t';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';

bool isLineBreak(char16_t c) {
    return c == u'\v' || c == u'\f' || c == u'\u0085';
}

// C0 controls, DEL and C1 controls.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString insertable(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == kCarriageReturn) {
            // CR LF is one break.
            if (i + 1 < text.size() && text[i + 1] == QChar(kLineFeed)) {
                ++i;
            }
            result.append(QChar(kLineFeed));
        } else if (isLineBreak(c)) {
            result.append(QChar(kLineFeed));
        } else if (c == kTab || c == kLineFeed || !isControl(c)) {
            result.append(QChar(c));
        }
    }
    return result;
}

} // namespace pemroy::text
