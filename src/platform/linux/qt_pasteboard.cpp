#include "platform/linux/qt_pasteboard.h"

#include "platform/linux/xcb_basics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <cstdint>
#include <optional>

namespace pemroy {
namespace {

constexpr int kWriteAttempts = 3;

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

// Targets of the X selection protocol that Qt lists among an owner's formats: answered by
// whoever owns the clipboard, they are no representation of its contents.
bool isProtocolTarget(const QString& format) {
    static const QStringList targets{
        QStringLiteral("TARGETS"),          QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("DELETE"),           QStringLiteral("INCR"),
        QStringLiteral("INSERT_SELECTION"), QStringLiteral("INSERT_PROPERTY"),
    };
    return targets.contains(format);
}

const QMimeData* contents() {
    QClipboard* board = clipboard();
    return board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

// The window that owns the CLIPBOARD selection now, asked of the X server; std::nullopt when
// the application does not run on X11.
std::optional<std::uint32_t> clipboardOwner() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application != nullptr
                    ? application->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    static constexpr char kName[] = "CLIPBOARD";
    const XcbPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    if (!atom) {
        return std::nullopt;
    }
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner ? std::optional<std::uint32_t>(owner->owner) : std::nullopt;
}

// Takes in the X events that have arrived, among them the reports of other programs' copies,
// which also bring this process's idea of the server time forward. User input stays queued.
void catchUpWithTheServer() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
}

} // namespace

QtPasteboard::QtPasteboard() {
    if (QClipboard* board = clipboard()) {
        QObject::connect(board, &QClipboard::changed, &receiver_, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !writing_) {
                noteReportedChange();
            }
        });
    }
}

void QtPasteboard::noteReportedChange() {
    // A report about a change older than our own write, while we still own the clipboard.
    if (ownWrite_ && clipboardOwner() == ownWrite_) {
        return;
    }
    ownWrite_.reset();
    ++changeCount_;
}

qint64 QtPasteboard::changeCount() {
    // Another program took the clipboard and the report has not come yet.
    if (ownWrite_ && clipboardOwner() != ownWrite_) {
        ownWrite_.reset();
        ++changeCount_;
    }
    return changeCount_;
}

std::vector<QStringList> QtPasteboard::itemTypes() {
    const QMimeData* data = contents();
    QStringList formats = data != nullptr ? data->formats() : QStringList();
    formats.removeIf(isProtocolTarget);
    if (formats.isEmpty()) {
        return {};
    }
    return {formats};
}

std::optional<QByteArray> QtPasteboard::data(int itemIndex, const QString& type) {
    const QMimeData* data = contents();
    if (itemIndex != 0 || data == nullptr || isProtocolTarget(type) || !data->hasFormat(type)) {
        return std::nullopt;
    }
    // X11 gives no way to tell a failed conversion from empty data; neither is worth keeping.
    QByteArray bytes = data->data(type);
    if (bytes.isEmpty()) {
        // The owner refuses a request dated before its copy, and this process dates requests by
        // the latest change it has heard of: once more after hearing of the latest.
        catchUpWithTheServer();
        data = contents();
        bytes = data != nullptr ? data->data(type) : QByteArray();
    }
    return bytes.isEmpty() ? std::nullopt : std::optional(std::move(bytes));
}

std::optional<QString> QtPasteboard::string() {
    const QMimeData* data = contents();
    return data != nullptr && data->hasText() ? std::optional(data->text()) : std::nullopt;
}

void QtPasteboard::clearContents() {
    if (QClipboard* board = clipboard()) {
        writing_ = true;
        board->clear(QClipboard::Clipboard);
        writing_ = false;
        ownWrite_.reset();
        ++changeCount_;
    }
}

bool QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    QClipboard* board = clipboard();
    if (board == nullptr || items.empty()) {
        return false;
    }
    bool owned = false;
    for (int attempt = 0; attempt < kWriteAttempts && !owned; ++attempt) {
        if (attempt > 0) {
            // The X server ranks a write by the latest time this process has heard of; when
            // another program copied a moment ago and its report is still queued, the write
            // counts as older and is dropped.
            catchUpWithTheServer();
        }
        auto* data = new QMimeData;
        for (const auto& [type, bytes] : items.front().representations) {
            data->setData(type, bytes);
        }
        writing_ = true;
        board->setMimeData(data, QClipboard::Clipboard);
        writing_ = false;
        // The clipboard keeps the data only when the X server made this process its owner.
        owned = board->mimeData(QClipboard::Clipboard) == data;
    }
    ++changeCount_;
    ownWrite_ = owned ? clipboardOwner() : std::nullopt;
    return owned;
}

} // namespace pemroy
