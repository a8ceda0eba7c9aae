#pragma once

#include <QString>
#include <QStringView>

#include <memory>

struct UBreakIterator;

namespace pemroy {

// The user-perceived character boundaries of one text at a time, found on demand around the
// positions asked about rather than over the whole text (ICU's character break iterator).
// Positions are UTF-16 offsets. One object serves many texts in turn: opening an iterator
// costs far more than pointing it at another text. Not thread-safe.
class GraphemeBreaks {
public:
    GraphemeBreaks();
    ~GraphemeBreaks();
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    // The text must outlive its use here.
    void setText(const QString& text);

    // 0 and the text's length are boundaries.
    bool isBoundary(qsizetype position) const;
    // The next boundary after the position; the text's length at its end.
    qsizetype following(qsizetype position) const;
    // The boundary before the position; 0 at its start.
    qsizetype preceding(qsizetype position) const;
    // The text between two positions.
    QStringView between(qsizetype from, qsizetype to) const;

private:
    struct Closer {
        void operator()(UBreakIterator* iterator) const;
    };

    std::unique_ptr<UBreakIterator, Closer> iterator_;
    QStringView text_;
};

} // namespace pemroy
