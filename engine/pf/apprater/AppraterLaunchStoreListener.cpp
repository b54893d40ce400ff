/*
 * Relays the store page's outcome to the launch-result callback of the most recent prompt, and
 * does nothing when that prompt gave none.
 */
#include "engine/pf/apprater/AppraterLaunchStoreListener.h"

#include "engine/pf/apprater/AppraterState.h"

namespace apprater {

void AppraterLaunchStoreListener::onStoreFailed() {
    AppraterState& s = AppraterState::get();
    if (s.launchResult) s.launchResult(Apprater::NOT_SHOWN);
}

void AppraterLaunchStoreListener::onStoreShown() {
    AppraterState& s = AppraterState::get();
    if (s.launchResult) s.launchResult(Apprater::SHOWN);
}

}  // namespace apprater
