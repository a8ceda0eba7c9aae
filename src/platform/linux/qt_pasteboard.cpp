#include "platform/linux/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace pemroy {
namespace {

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

const QMimeData* contents() {
    QClipboard* board = clipboard();
    return board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

QtPasteboard::QtPasteboard() {
    if (QClipboard* board = clipboard()) {
        QObject::connect(board, &QClipboard::changed, &receiver_, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) {
                ++changeCount_;
            }
        });
    }
}

std::vector<QStringList> QtPasteboard::itemTypes() {
    const QMimeData* data = contents();
    if (data == nullptr || data->formats().isEmpty()) {
        return {};
    }
    return {data->formats()};
}

std::optional<QByteArray> QtPasteboard::data(int itemIndex, const QString& type) {
    const QMimeData* data = contents();
    if (itemIndex != 0 || data == nullptr || !data->hasFormat(type)) {
        return std::nullopt;
    }
    // X11 gives no way to tell a failed conversion from empty data; neither is worth keeping.
    QByteArray bytes = data->data(type);
    return bytes.isEmpty() ? std::nullopt : std::optional(std::move(bytes));
}

std::optional<QString> QtPasteboard::string() {
    const QMimeData* data = contents();
    return data != nullptr && data->hasText() ? std::optional(data->text()) : std::nullopt;
}

void QtPasteboard::clearContents() {
    if (QClipboard* board = clipboard()) {
        board->clear(QClipboard::Clipboard);
    }
}

bool QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    QClipboard* board = clipboard();
    if (board == nullptr || items.empty()) {
        return false;
    }
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : items.front().representations) {
        data->setData(type, bytes);
    }
    board->setMimeData(data, QClipboard::Clipboard);
    // The clipboard keeps the data only when the X server made this process its owner.
    return board->mimeData(QClipboard::Clipboard) == data;
}

} // namespace pemroy
