/*
 * Plays a movie as a script of timers on the main loop. prepareToPlay arms the load timer, loaded
 * makes the movie playable or reports the scripted failure, and play arms an end timer and perhaps
 * a failure timer. The position is not ticked: it is computed from the loop's clock and a start
 * mark. Scripts and prepare counts live in one process-wide catalog, and a movie copies its script
 * when it is built, so later changes do not reach it.
 */
#include "engine/pf/video/SimulatedMovie.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace pf {

namespace {

struct Catalog {
    std::map<std::string, SimulatedMovie::Script> scripts;
    std::map<std::string, int> prepared;
    SimulatedMovie::Script defaults;
};

Catalog& catalog() {
    static Catalog c;
    return c;
}

// At least a microsecond: a timer due at once runs in the turn that made it,
// and a looping list of empty movies would never give the turn back.
uint64_t toMicros(double seconds) {
    // Written as a negation so that NaN, too, gives 1.
    if (!(seconds > 0)) return 1;
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(std::min(seconds, 1e9) * 1e6)));
}

}  // namespace

SimulatedMovie::SimulatedMovie(const std::string& url)
    : m_loop(framework::MainLoop::getCurrent()), m_url(url), m_script(getScript(url)) {
    if (m_loop == nullptr) throw lang::Exception(lang::Format("The simulated movie needs the host's main loop"));
}

SimulatedMovie::~SimulatedMovie() {
    if (m_loadTimer) m_loop->cancelTimer(m_loadTimer);
    cancelEvents();
}

void SimulatedMovie::setScript(const std::string& url, const Script& script) {
    catalog().scripts[url] = script;
}

void SimulatedMovie::setDefaultScript(const Script& script) {
    catalog().defaults = script;
}

void SimulatedMovie::reset() {
    catalog() = Catalog();
}

SimulatedMovie::Script SimulatedMovie::getScript(const std::string& url) {
    auto it = catalog().scripts.find(url);
    return it == catalog().scripts.end() ? catalog().defaults : it->second;
}

int SimulatedMovie::getPrepareCount(const std::string& url) {
    auto it = catalog().prepared.find(url);
    return it == catalog().prepared.end() ? 0 : it->second;
}

void SimulatedMovie::prepareToPlay() {
    // A repeated call neither counts nor restarts the load. With a negative load time m_preparing
    // stays set until stop.
    if (m_preparing || m_loaded) return;
    m_preparing = true;
    ++catalog().prepared[m_url];
    if (m_script.loadSeconds < 0) return;
    m_loadTimer = m_loop->addTimer(toMicros(m_script.loadSeconds), [this] {
        m_loadTimer = 0;
        loaded();
    });
}

void SimulatedMovie::loaded() {
    // The observer may drop the last reference to the movie during the report; this one keeps it
    // alive until the method returns.
    lang::Ptr<SimulatedMovie> keep(this);
    m_preparing = false;
    if (m_script.failToLoad) {
        finish(FINISH_PLAYBACK_ERROR, &m_script.loadError);
        return;
    }
    m_loaded = true;
    m_loadState = LOAD_STATE_PLAYABLE | LOAD_STATE_PLAYTHROUGH_OK;
    // Replaces any position set before loading with the initial time, cut to the movie: 3 in a
    // 1-second movie starts at 1.
    m_position = std::clamp(getInitialPlaybackTime(), 0.0, m_script.duration);
    if (getObserver()) getObserver()->movieLoadStateChanged(this);
}

double SimulatedMovie::getCurrentPlaybackTime() const {
    if (m_playbackState != PLAYBACK_PLAYING) return m_position;
    // With position 2, a start mark of 5000000 and the clock at 6500000, the result is 3.5, but
    // never more than the duration.
    const double elapsed = static_cast<double>(m_loop->nowMicros() - m_since) / 1e6;
    return std::min(m_position + elapsed, m_script.duration);
}

void SimulatedMovie::setCurrentPlaybackTime(double seconds) {
    // Before loading, the limit is the value itself, so only negative values are cut to 0;
    // afterwards the duration is the upper end.
    const double limit = m_loaded ? m_script.duration : std::max(seconds, 0.0);
    m_position = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, limit);
    m_since = m_loop->nowMicros();
    // The running timers were measured from the old position.
    if (m_playbackState == PLAYBACK_PLAYING) scheduleEvents();
}

void SimulatedMovie::freeze() {
    // Must run while the state is still playing and before m_since moves, or the time played since
    // the mark would be lost.
    m_position = getCurrentPlaybackTime();
    m_since = m_loop->nowMicros();
}

void SimulatedMovie::setPlaybackState(int state) {
    if (m_playbackState == state) return;
    m_playbackState = state;
    if (getObserver()) getObserver()->moviePlaybackStateChanged(this);
}

void SimulatedMovie::play() {
    if (!m_loaded || m_playbackState == PLAYBACK_PLAYING) return;
    lang::Ptr<SimulatedMovie> keep(this);
    // Timers are armed before the observer hears of the change, so an observer that pauses or
    // stops at once finds them and cancels them. Played again at its end, the movie ends again
    // after a microsecond.
    m_since = m_loop->nowMicros();
    m_playbackState = PLAYBACK_PLAYING;
    scheduleEvents();
    if (getObserver()) getObserver()->moviePlaybackStateChanged(this);
}

void SimulatedMovie::pause() {
    if (m_playbackState != PLAYBACK_PLAYING) return;
    lang::Ptr<SimulatedMovie> keep(this);
    freeze();
    cancelEvents();
    setPlaybackState(PLAYBACK_PAUSED);
}

void SimulatedMovie::stop() {
    lang::Ptr<SimulatedMovie> keep(this);
    freeze();
    cancelEvents();
    if (m_loadTimer) {
        m_loop->cancelTimer(m_loadTimer);
        m_loadTimer = 0;
    }
    // Stopping during a load gives the load up and lets prepareToPlay start a new one.
    m_preparing = false;
    setPlaybackState(PLAYBACK_STOPPED);
}

void SimulatedMovie::scheduleEvents() {
    cancelEvents();
    const double now = getCurrentPlaybackTime();
    // From position 4 of 10 seconds, the end is due in 6; with failAt at 7, the failure comes
    // after 3 and cancels the end.
    m_endTimer = m_loop->addTimer(toMicros(m_script.duration - now), [this] {
        m_endTimer = 0;
        lang::Ptr<SimulatedMovie> keep(this);
        freeze();
        // The exact duration, whatever the clock says when the timer fires.
        m_position = m_script.duration;
        cancelEvents();
        // The observer hears of the stopped state first, then of the finish.
        setPlaybackState(PLAYBACK_STOPPED);
        finish(FINISH_PLAYBACK_ENDED, nullptr);
    });
    // A seek past failAt skips the failure, and a failAt at or beyond the duration loses to the
    // end.
    if (m_script.failAt >= 0 && m_script.failAt >= now && m_script.failAt < m_script.duration) {
        m_failTimer = m_loop->addTimer(toMicros(m_script.failAt - now), [this] {
            m_failTimer = 0;
            lang::Ptr<SimulatedMovie> keep(this);
            freeze();
            cancelEvents();
            setPlaybackState(PLAYBACK_STOPPED);
            finish(FINISH_PLAYBACK_ERROR, &m_script.playError);
        });
    }
}

void SimulatedMovie::cancelEvents() {
    if (m_endTimer) m_loop->cancelTimer(m_endTimer);
    if (m_failTimer) m_loop->cancelTimer(m_failTimer);
    m_endTimer = m_failTimer = 0;
}

void SimulatedMovie::finish(int reason, const Error* error) {
    if (getObserver()) getObserver()->moviePlaybackDidFinish(this, reason, error);
}

void SimulatedMovie::userExit() {
    lang::Ptr<SimulatedMovie> keep(this);
    freeze();
    cancelEvents();
    setPlaybackState(PLAYBACK_STOPPED);
    finish(FINISH_USER_EXITED, nullptr);
}

void SimulatedMovie::stall() {
    lang::Ptr<SimulatedMovie> keep(this);
    // Playable and playthrough (3) become playable and stalled (5). Position and timers run on,
    // since only the load state changes.
    m_loadState = (m_loadState & ~LOAD_STATE_PLAYTHROUGH_OK) | LOAD_STATE_STALLED;
    if (getObserver()) getObserver()->movieLoadStateChanged(this);
}

void SimulatedMovie::resumeLoading() {
    lang::Ptr<SimulatedMovie> keep(this);
    if (!m_loaded) return;
    m_loadState = LOAD_STATE_PLAYABLE | LOAD_STATE_PLAYTHROUGH_OK;
    if (getObserver()) getObserver()->movieLoadStateChanged(this);
}

}  // namespace pf
