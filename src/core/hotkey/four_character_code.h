#pragma once

#include <QtGlobal>

#include <string_view>

namespace pemroy {

// A four-character code: the UTF-8 bytes folded from the left, the first in the highest byte
// ("VIHK" is 0x5649484B).
constexpr quint32 fourCharacterCode(std::string_view text) {
    quint32 value = 0;
    for (const char c : text) {
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    return value;
}

} // namespace pemroy
