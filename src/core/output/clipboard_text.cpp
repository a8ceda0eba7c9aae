#include "core/output/clipboard_text.h"

#include "core/text/insertable_text.h"

namespace pemroy {

bool writeClipboardText(Pasteboard& pasteboard, const QString& text) {
    pasteboard.clearContents();
    return pasteboard.writeItems(
        {PasteboardItem{{{Pasteboard::plainTextType, text::insertable(text).toUtf8()}}}});
}

} // namespace pemroy
