#include "core/output/clipboard_text.h"

#include "core/text/insertable_text.h"

namespace pemroy {

bool writeClipboardText(Pasteboard& pasteboard, const QString& text) {
    // Written over what is there, never after clearing it: a clipboard manager that sees the
    // clipboard emptied puts its last item back, and that can come after this write.
    return pasteboard.writeItems(
        {PasteboardItem{{{Pasteboard::plainTextType, text::insertable(text).toUtf8()}}}});
}

} // namespace pemroy
