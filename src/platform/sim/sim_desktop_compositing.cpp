/*
 * Stores the new state before announcing it; setting the same state again announces nothing.
 */
#include "platform/sim/sim_desktop_compositing.h"

namespace pemroy {

void SimDesktopCompositing::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    emit activeChanged(active);
}

} // namespace pemroy
