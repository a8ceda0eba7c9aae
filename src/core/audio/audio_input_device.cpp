/*
 * Compares and hashes input devices by the canonical form of their texts plus the default flag.
 */
#include "core/audio/audio_input_device.h"

#include "core/text/canonical_text.h"

#include <QHashFunctions>

namespace pemroy {

bool AudioInputDevice::operator==(const AudioInputDevice& other) const {
    return canonicallyEqualTexts(id, other.id) && canonicallyEqualTexts(name, other.name) &&
           isSystemDefault == other.isSystemDefault;
}

// Must cover the same fields in the same canonical form as operator==, so that equal devices hash
// alike.
size_t qHash(const AudioInputDevice& device, size_t seed) {
    seed = canonicalHash(device.id, seed);
    seed = canonicalHash(device.name, seed);
    return ::qHash(device.isSystemDefault, seed);
}

} // namespace pemroy
