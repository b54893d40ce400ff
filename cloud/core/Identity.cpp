/*
 * Keeps, for each server address, a count of refused repeats and the time until which a new login
 * is held back. noteRepeatAnswer writes that record and mayLoginAgainFor reads it, both under
 * m_refusalsMutex.
 */
#include "cloud/core/Identity.h"

#include <algorithm>

namespace qcs {

namespace {

constexpr std::chrono::seconds FIRST_PAUSE{60};
constexpr std::chrono::seconds LONGEST_PAUSE{3600};
// Refused repeats in a row before the pauses begin.
constexpr int REFUSALS_BEFORE_PAUSE = 2;

}  // namespace

bool Identity::mayLoginAgainFor(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_refusalsMutex);
    auto it = m_refusals.find(address);
    if (it == m_refusals.end() || it->second.inARow < REFUSALS_BEFORE_PAUSE) return true;
    return std::chrono::steady_clock::now() >= it->second.pauseUntil;
}

void Identity::noteRepeatAnswer(const std::string& address, bool refusedAgain) {
    std::lock_guard<std::mutex> lock(m_refusalsMutex);
    if (!refusedAgain) {
        m_refusals.erase(address);
        return;
    }
    Refusals& refusals = m_refusals[address];
    ++refusals.inARow;
    if (refusals.inARow < REFUSALS_BEFORE_PAUSE) return;
    // The cap of 6 keeps the shift small however long the row grows. The third refusal gives one
    // doubling, 120 s; the eighth gives 60 * 64 = 3840 s, cut to 3600.
    const int doublings = std::min(refusals.inARow - REFUSALS_BEFORE_PAUSE, 6);
    const std::chrono::seconds pause = std::min<std::chrono::seconds>(FIRST_PAUSE * (1 << doublings), LONGEST_PAUSE);
    refusals.pauseUntil = std::chrono::steady_clock::now() + pause;
}

}  // namespace qcs
