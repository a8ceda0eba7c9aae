#pragma once

#include <QString>

namespace pemroy {

// The translation notice the recorder panel shows while no dictation uses it. Two failures are
// equal when their messages are; the message of the other kinds is always empty.
class TranslationDisplayState {
public:
    enum class Kind { failed, inProgress, completed };

    static TranslationDisplayState failed(QString message) {
        return TranslationDisplayState(Kind::failed, std::move(message));
    }
    static TranslationDisplayState inProgress() {
        return TranslationDisplayState(Kind::inProgress);
    }
    static TranslationDisplayState completed() { return TranslationDisplayState(Kind::completed); }

    Kind kind() const { return kind_; }
    // The text to show for a failure; empty for the other kinds.
    const QString& message() const { return message_; }

    bool operator==(const TranslationDisplayState&) const = default;

private:
    explicit TranslationDisplayState(Kind kind, QString message = {})
        : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    QString message_;
};

} // namespace pemroy
