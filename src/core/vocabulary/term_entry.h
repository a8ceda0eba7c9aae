#pragma once

#include "core/text/text_measure.h"

#include <QString>
#include <QUuid>

namespace pemroy {

// One row of the vocabulary editor: a term and, optionally, a form the recogniser writes
// instead of it. The identifier lasts as long as the row does.
struct TermEntry {
    QUuid id = QUuid::createUuid();
    QString term;
    QString misheard;

    bool operator==(const TermEntry& other) const {
        return id == other.id && text::canonicallyEqual(term, other.term) &&
               text::canonicallyEqual(misheard, other.misheard);
    }
};

} // namespace pemroy
