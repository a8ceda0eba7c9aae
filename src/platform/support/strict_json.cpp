#include "platform/support/strict_json.h"

#include <vector>

namespace pemroy::StrictJson {
namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Walks the grammar of RFC 8259 once over the bytes. Nesting is kept on an explicit stack so
// that a deeply nested file cannot exhaust the call stack.
class Scanner {
public:
    explicit Scanner(QByteArrayView bytes) : bytes_(bytes) {}

    bool document() {
        if (bytes_.startsWith(kByteOrderMark)) {
            position_ = kByteOrderMark.size();
        }
        std::vector<char> open; // the closing bracket of each open container
        skipWhitespace();
        while (true) {
            const Opening opening = valueOpening(open);
            if (opening == Opening::refused) {
                return false;
            }
            if (opening == Opening::container || nextValueFollows(open)) {
                continue;
            }
            return open.empty() && atEnd();
        }
    }

private:
    enum class Opening { refused, complete, container };

    // A scalar, or the opening of a container up to its first value (an empty container is
    // read whole). A container left open goes on the stack.
    Opening valueOpening(std::vector<char>& open) {
        if (take('[')) {
            skipWhitespace();
            if (take(']')) {
                return Opening::complete;
            }
            open.push_back(']');
            return Opening::container;
        }
        if (take('{')) {
            skipWhitespace();
            if (take('}')) {
                return Opening::complete;
            }
            open.push_back('}');
            return memberName() ? Opening::container : Opening::refused;
        }
        return scalar() ? Opening::complete : Opening::refused;
    }

    // After a value: closes the containers that end here and steps over the comma (and in an
    // object the next member's name) to the next value. False when no value follows, which is
    // right only at the end of the text.
    bool nextValueFollows(std::vector<char>& open) {
        while (true) {
            skipWhitespace();
            if (open.empty()) {
                return false;
            }
            if (take(open.back())) {
                open.pop_back();
                continue;
            }
            if (!take(',')) {
                return false;
            }
            skipWhitespace();
            return open.back() != '}' || memberName();
        }
    }

    // A member's name and its colon, with the white space up to the value.
    bool memberName() {
        if (!string()) {
            return false;
        }
        skipWhitespace();
        if (!take(':')) {
            return false;
        }
        skipWhitespace();
        return true;
    }

    bool scalar() {
        switch (peek()) {
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool literal(QByteArrayView word) {
        if (!bytes_.sliced(position_).startsWith(word)) {
            return false;
        }
        position_ += word.size();
        return true;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number() {
        take('-');
        if (!take('0')) {
            if (!isDigit(peek())) {
                return false;
            }
            skipDigits();
        }
        if (take('.') && !requiredDigits()) {
            return false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            return requiredDigits();
        }
        return true;
    }

    bool requiredDigits() {
        const qsizetype start = position_;
        skipDigits();
        return position_ > start;
    }

    void skipDigits() {
        while (isDigit(peek())) {
            ++position_;
        }
    }

    bool string() {
        if (!take('"')) {
            return false;
        }
        while (!atEnd()) {
            const auto byte = static_cast<unsigned char>(bytes_[position_]);
            if (byte == '"') {
                ++position_;
                return true;
            }
            if (byte == '\\') {
                ++position_;
                if (!escape()) {
                    return false;
                }
            } else if (byte < 0x20) {
                return false;
            } else if (byte < 0x80) {
                ++position_;
            } else if (!multiByteCharacter()) {
                return false;
            }
        }
        return false;
    }

    bool escape() {
        const char c = peek();
        ++position_;
        switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u':
            return unicodeEscape();
        default:
            return false;
        }
    }

    // A surrogate escape is only half a character: a high one must be followed by a low one,
    // and a low one must not stand alone.
    bool unicodeEscape() {
        const int unit = hexUnit();
        if (unit < 0xD800 || unit > 0xDFFF) {
            return unit >= 0;
        }
        if (unit >= 0xDC00 || !take('\\') || !take('u')) {
            return false;
        }
        const int low = hexUnit();
        return low >= 0xDC00 && low <= 0xDFFF;
    }

    // Four hexadecimal digits, or -1.
    int hexUnit() {
        if (bytes_.size() - position_ < 4) {
            return -1;
        }
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(bytes_[position_ + i]);
            if (digit < 0) {
                return -1;
            }
            unit = unit * 16 + digit;
        }
        position_ += 4;
        return unit;
    }

    // One well-formed UTF-8 sequence of two to four bytes: no overlong form, no surrogate,
    // nothing above U+10FFFF (the table of Unicode 15, section 3.9).
    bool multiByteCharacter() {
        const auto lead = static_cast<unsigned char>(bytes_[position_]);
        int continuation = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            secondLow = lead == 0xE0 ? 0xA0 : 0x80;
            secondHigh = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            secondLow = lead == 0xF0 ? 0x90 : 0x80;
            secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (bytes_.size() - position_ <= continuation) {
            return false;
        }
        for (int i = 1; i <= continuation; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[position_ + i]);
            const unsigned char low = i == 1 ? secondLow : 0x80;
            const unsigned char high = i == 1 ? secondHigh : 0xBF;
            if (byte < low || byte > high) {
                return false;
            }
        }
        position_ += continuation + 1;
        return true;
    }

    void skipWhitespace() {
        while (!atEnd()) {
            const char c = bytes_[position_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++position_;
        }
    }

    bool atEnd() const { return position_ >= bytes_.size(); }
    char peek() const { return atEnd() ? '\0' : bytes_[position_]; }

    bool take(char expected) {
        if (atEnd() || bytes_[position_] != expected) {
            return false;
        }
        ++position_;
        return true;
    }

    QByteArrayView bytes_;
    qsizetype position_ = 0;
};

} // namespace

bool isWellFormed(QByteArrayView utf8) {
    return Scanner(utf8).document();
}

std::optional<QJsonDocument> parse(const QByteArray& utf8) {
    if (!isWellFormed(utf8)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

} // namespace pemroy::StrictJson
