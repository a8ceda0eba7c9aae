#pragma once

#include "platform/interface/pasteboard.h"

#include <QString>

namespace pemroy {

// Makes the text the clipboard's only item, as plain text in the form text::insertable() gives
// it (a paste from the clipboard must not carry what a direct insertion would strip); true when
// the pasteboard took it.
bool writeClipboardText(Pasteboard& pasteboard, const QString& text);

} // namespace pemroy
