/*
 * Finds character boundaries in one text at a time, asking an ICU iterator and falling back to
 * plain code units where there is none. setText comes before the queries, which all read the view
 * it stored. If ICU fails to open or refuses a text, the iterator is dropped for the object's
 * life, so later texts use the fallback too.
 */
#include "core/history/grapheme_breaks.h"

#include <unicode/ubrk.h>

namespace pemroy {
namespace {

// Without ICU's iterator every code unit outside a surrogate pair counts as a boundary, which
// only ever makes texts compare finer, never wrongly equal.
bool splitsSurrogatePair(QStringView text, qsizetype position) {
    return position > 0 && position < text.size() && text[position].isLowSurrogate() &&
           text[position - 1].isHighSurrogate();
}

} // namespace

void GraphemeBreaks::Closer::operator()(UBreakIterator* iterator) const {
    ubrk_close(iterator);
}

GraphemeBreaks::GraphemeBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    iterator_.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status)) {
        iterator_.reset();
    }
}

GraphemeBreaks::~GraphemeBreaks() = default;

void GraphemeBreaks::setText(const QString& text) {
    // Only a view is kept, and ICU likewise reads the caller's buffer in place.
    text_ = text;
    if (iterator_) {
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(iterator_.get(), reinterpret_cast<const UChar*>(text.utf16()),
                     static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status)) {
            iterator_.reset();
        }
    }
}

bool GraphemeBreaks::isBoundary(qsizetype position) const {
    // Answered before choosing ICU or the fallback, so an empty text and positions outside it need
    // no iterator.
    if (position <= 0 || position >= text_.size()) {
        return true;
    }
    if (!iterator_) {
        return !splitsSurrogatePair(text_, position);
    }
    return ubrk_isBoundary(iterator_.get(), static_cast<int32_t>(position)) != 0;
}

qsizetype GraphemeBreaks::following(qsizetype position) const {
    if (position >= text_.size()) {
        return text_.size();
    }
    if (!iterator_) {
        qsizetype next = position + 1;
        // For "a", a surrogate pair and "b", following(1) first tries 2, inside the pair, and
        // returns 3.
        return splitsSurrogatePair(text_, next) ? next + 1 : next;
    }
    const int32_t next = ubrk_following(iterator_.get(), static_cast<int32_t>(position));
    return next == UBRK_DONE ? text_.size() : next;
}

qsizetype GraphemeBreaks::preceding(qsizetype position) const {
    if (position <= 0) {
        return 0;
    }
    if (!iterator_) {
        qsizetype previous = position - 1;
        // The mirror case: preceding(3) in that text tries 2 and steps back to 1.
        return splitsSurrogatePair(text_, previous) ? previous - 1 : previous;
    }
    const int32_t previous = ubrk_preceding(iterator_.get(), static_cast<int32_t>(position));
    return previous == UBRK_DONE ? 0 : previous;
}

QStringView GraphemeBreaks::between(qsizetype from, qsizetype to) const {
    return text_.mid(from, to - from);
}

} // namespace pemroy
