#pragma once

#include <QString>

namespace pemroy {

// The translation notice the recorder panel shows while no dictation uses it. Two failures are
// equal when their messages are, two copies when their translations are; the message of the
// other kinds is always empty.
class TranslationDisplayState {
public:
    // completed: the selection was replaced and the translation copied; copied: the
    // translation was only copied (nothing was to be replaced), and is shown.
    enum class Kind { failed, inProgress, completed, copied };

    static TranslationDisplayState failed(QString message) {
        return TranslationDisplayState(Kind::failed, std::move(message));
    }
    static TranslationDisplayState inProgress() {
        return TranslationDisplayState(Kind::inProgress);
    }
    static TranslationDisplayState completed() { return TranslationDisplayState(Kind::completed); }
    static TranslationDisplayState copied(QString translation) {
        return TranslationDisplayState(Kind::copied, std::move(translation));
    }

    Kind kind() const { return kind_; }
    // The text to show for a failure, the translation for a copy; empty for the other kinds.
    const QString& message() const { return message_; }

    bool operator==(const TranslationDisplayState&) const = default;

private:
    explicit TranslationDisplayState(Kind kind, QString message = {})
        : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    QString message_;
};

} // namespace pemroy
