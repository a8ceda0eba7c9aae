#pragma once

namespace pemroy {

// Stores value into member; true when it differed. The settings' view models announce a
// change only then: writing the current value again runs a setting's rule but tells nobody.
template <typename T> bool storeIfChanged(T& member, const T& value) {
    const bool differs = !(member == value);
    member = value;
    return differs;
}

} // namespace pemroy
