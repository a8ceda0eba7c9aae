#pragma once

#include <QString>

namespace pemroy::mention {

// The text with Unicode's full default case folding, no locale: the form in which texts that
// differ only in case are equal. Unlike lower-casing it also joins the forms a letter takes by
// position ("ς" and "Σ" both fold to "σ") and expands ligatures and "ß" ("ß" -> "ss").
QString caseFolded(const QString& text);

} // namespace pemroy::mention
