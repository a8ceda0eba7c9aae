#include "platform/linux/qt_pasteboard.h"

#include "platform/linux/qt_x11_connection.h"
#include "platform/linux/xcb_basics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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

// Qt's stand-in for "an image in some format": listed whenever the owner offers an image
// format Qt can read, it is no target of the owner's. Written back, it makes Qt offer every
// image format it can write (BITMAP, PIXMAP, image/jpeg, ...), none of which it can produce
// from the bytes.
bool isQtImageStandIn(const QString& format) {
    return format == QStringLiteral("application/x-qt-image");
}

// A format Qt lists for the owner's data that is none of the owner's own representations.
bool isNoRepresentation(const QString& format) {
    return isProtocolTarget(format) || isQtImageStandIn(format);
}

// Data that counts the requests of the programs that paste it.
class CountingMimeData : public QMimeData {
public:
    explicit CountingMimeData(std::shared_ptr<QtPasteboard::RequestCounter> counter)
        : counter_(std::move(counter)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!counter_->readingOwnContents && counter_->requestIsApplications) {
            ++counter_->requests;
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<QtPasteboard::RequestCounter> counter_;
};

// Marks this process's own reads for as long as it lives, so they do not count as requests.
class OwnRead {
public:
    explicit OwnRead(QtPasteboard::RequestCounter& counter) : counter_(counter) {
        counter_.readingOwnContents = true;
    }
    ~OwnRead() { counter_.readingOwnContents = false; }
    OwnRead(const OwnRead&) = delete;
    OwnRead& operator=(const OwnRead&) = delete;

private:
    QtPasteboard::RequestCounter& counter_;
};

// The atom that names the selection of `mode`, asked of the X server.
std::optional<xcb_atom_t> selectionAtom(xcb_connection_t* connection, QClipboard::Mode mode) {
    const xcb_atom_t atom =
        internAtom(connection, mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD");
    return atom != XCB_ATOM_NONE ? std::optional(atom) : std::nullopt;
}

// Takes in the X events that have arrived, among them the reports of other programs' copies,
// which also bring this process's idea of the server time forward. User input stays queued.
void catchUpWithTheServer() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
}

} // namespace

QtPasteboard::QtPasteboard(QClipboard::Mode mode)
    : mode_(mode), ownerProbe_(mode == QClipboard::Selection ? QByteArrayLiteral("PRIMARY")
                                                             : QByteArrayLiteral("CLIPBOARD")) {
    if (QClipboard* board = clipboard()) {
        QObject::connect(board, &QClipboard::changed, &receiver_, [this](QClipboard::Mode changed) {
            if (changed == mode_ && !writing_) {
                noteReportedChange();
            }
        });
    }
}

QtPasteboard::~QtPasteboard() {
    if (admission()) {
        clearContents();
    }
}

const QMimeData* QtPasteboard::contents() const {
    QClipboard* board = clipboard();
    return board != nullptr ? board->mimeData(mode_) : nullptr;
}

std::optional<std::uint32_t> QtPasteboard::selection() const {
    if (!atom_) {
        if (xcb_connection_t* connection = qtX11Connection()) {
            atom_ = selectionAtom(connection, mode_);
        }
    }
    return atom_;
}

// The window that owns the selection now, asked of the X server; std::nullopt when the
// application does not run on X11.
std::optional<std::uint32_t> QtPasteboard::owner() const {
    xcb_connection_t* connection = qtX11Connection();
    const std::optional<std::uint32_t> atom = selection();
    if (connection == nullptr || !atom) {
        return std::nullopt;
    }
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, *atom), nullptr));
    return owner ? std::optional<std::uint32_t>(owner->owner) : std::nullopt;
}

void QtPasteboard::noteReportedChange() {
    // A report about a change older than our own write, while we still own the clipboard.
    if (ownWrite_ && owner() == ownWrite_) {
        return;
    }
    ownWrite_.reset();
    ++changeCount_;
}

qint64 QtPasteboard::changeCount() {
    // Another program took the clipboard and the report has not come yet.
    if (ownWrite_ && owner() != ownWrite_) {
        ownWrite_.reset();
        ++changeCount_;
    }
    return changeCount_;
}

std::vector<QStringList> QtPasteboard::itemTypes() {
    const OwnRead own(*counter_);
    // Qt answers for this process from its main thread, which the probe would hold.
    QClipboard* board = clipboard();
    const bool ownContents =
        board != nullptr &&
        (mode_ == QClipboard::Selection ? board->ownsSelection() : board->ownsClipboard());
    if (qtX11Connection() != nullptr && !ownContents && !ownerProbe_.ownerAnswers()) {
        return {};
    }
    const QMimeData* data = contents();
    QStringList formats = data != nullptr ? data->formats() : QStringList();
    formats.removeIf(isNoRepresentation);
    if (formats.isEmpty()) {
        return {};
    }
    return {formats};
}

std::optional<QByteArray> QtPasteboard::data(int itemIndex, const QString& type) {
    const OwnRead own(*counter_);
    const QMimeData* data = contents();
    if (itemIndex != 0 || data == nullptr || isNoRepresentation(type) || !data->hasFormat(type)) {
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
    const OwnRead own(*counter_);
    const QMimeData* data = contents();
    return data != nullptr && data->hasText() ? std::optional(data->text()) : std::nullopt;
}

void QtPasteboard::clearContents() {
    if (QClipboard* board = clipboard()) {
        writing_ = true;
        board->clear(mode_);
        writing_ = false;
        gate_.admitAll();
        ownWrite_.reset();
        ++changeCount_;
    }
}

bool QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    return write(items, {});
}

bool QtPasteboard::writeItemsForPaste(const std::vector<PasteboardItem>& items,
                                      const PasteboardItem& shownToOthers,
                                      std::optional<qint64> recipientProcessId) {
    return write(items, gate_.pasteAdmission(recipientProcessId, shownToOthers));
}

bool QtPasteboard::writeItemsAdmitting(const std::vector<PasteboardItem>& items,
                                       const PasteAdmission& admission) {
    return write(items, admission);
}

std::optional<PasteAdmission> QtPasteboard::admission() {
    // Qt hands back the data it was given for as long as this process owns the selection.
    return gate_.admissionOf(contents());
}

bool QtPasteboard::write(const std::vector<PasteboardItem>& items,
                         const PasteAdmission& admission) {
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
        auto* data = new CountingMimeData(counter_);
        for (const auto& [type, bytes] : items.front().representations) {
            data->setData(type, bytes);
        }
        // Before the data is offered: a request for it may come at the next turn of the event
        // loop, or while the next attempt catches up with the server.
        if (const std::optional<std::uint32_t> atom = selection()) {
            gate_.admit(*atom, data, admission);
        }
        writing_ = true;
        board->setMimeData(data, mode_);
        writing_ = false;
        // The clipboard keeps the data only when the X server made this process its owner.
        const OwnRead own(*counter_);
        owned = board->mimeData(mode_) == data;
    }
    counter_->requests = 0;
    ++changeCount_;
    ownWrite_ = owned ? owner() : std::nullopt;
    return owned;
}

std::optional<qint64> QtPasteboard::contentRequests() {
    // Not asked of the server, as changeCount() does: a paste's verdict asks this every few
    // milliseconds while the server may be busy sending a window's picture, and a round trip
    // would hold the main thread as long. The report of another program's copy comes as an
    // event soon enough: its requests are not ours to count either way.
    return ownWrite_ ? std::optional(counter_->requests) : std::nullopt;
}

} // namespace pemroy
