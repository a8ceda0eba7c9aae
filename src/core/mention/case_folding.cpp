#include "core/mention/case_folding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace pemroy::mention {
namespace {

// Folds into `out`; the length the folded text needs (it fits when that is at most out's size).
int32_t foldInto(const QString& text, QString& out, UErrorCode& status) {
    return u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                         reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()),
                         U_FOLD_CASE_DEFAULT, &status);
}

} // namespace

QString caseFolded(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // Most texts keep their length; one that grows is folded again into the room it asked for.
    QString folded(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = foldInto(text, folded, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(length);
        status = U_ZERO_ERROR;
        length = foldInto(text, folded, status);
    }
    if (U_FAILURE(status)) {
        return text.toLower();
    }
    folded.truncate(length);
    return folded;
}

} // namespace pemroy::mention
