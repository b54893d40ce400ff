/*
 * Works out on a background thread whether games are installed and current. request leaves the
 * newest list and starts a thread unless one is running; run takes lists until none is queued,
 * asks the probe through ask, and leaves the states for take to hand over once. The mutex guards
 * these shared fields but is released while the probe works, so the main thread does not wait for
 * the system's answers.
 */
#include "cloud/shelf/InstalledGames.h"

#include <exception>

#include "engine/lang/Functor.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/Thread.h"
#include "engine/pf/Launcher.h"

namespace quilmshelf {

std::atomic<int> InstalledGames::s_running{0};

InstalledGames::InstalledGames(Probe probe) : m_probe(std::move(probe)) {
    if (!m_probe) {
        m_probe = [](const std::string& scheme, const std::string& variant) {
            return pf::Launcher().canOpenProgram(scheme, variant);
        };
    }
}

InstalledGames::~InstalledGames() = default;

void InstalledGames::request(std::vector<Game> games, int64_t nowMs) {
    {
        lang::MutexLock lock(m_mutex);
        m_games = std::move(games);
        m_nowMs = nowMs;
        m_queued = true;
        // The running thread finds m_queued on its next turn, so one thread at a time serves the
        // object.
        if (m_running) return;
        m_running = true;
    }
    ++s_running;
    try {
        lang::Ptr<lang::Thread> thread(
            new lang::Thread(lang::Functor([self = lang::Ptr<InstalledGames>(this)]() mutable { run(self); }), false));
    } catch (...) {
        lang::MutexLock lock(m_mutex);
        m_running = false;
        --s_running;
        throw;
    }
}

bool InstalledGames::take(States& out) {
    lang::MutexLock lock(m_mutex);
    if (!m_done) return false;
    out = std::move(m_states);
    m_states.clear();
    m_done = false;
    return true;
}

void InstalledGames::forget() {
    lang::MutexLock lock(m_mutex);
    m_answers.clear();
}

bool InstalledGames::ask(const std::string& scheme, const std::string& variant, int64_t now) {
    const auto key = std::make_pair(scheme, variant);
    {
        lang::MutexLock lock(m_mutex);
        auto kept = m_answers.find(key);
        // An answer exactly KEEP_MS old is asked again.
        if (kept != m_answers.end() && now - kept->second.second < KEEP_MS) return kept->second.first;
    }
    bool answer = false;
    try {
        answer = m_probe(scheme, variant);
    } catch (const std::exception&) {
        answer = false;
    }
    lang::MutexLock lock(m_mutex);
    // A probe that threw is kept as false too, and not asked again until it ages or forget clears
    // it.
    m_answers[key] = {answer, now};
    return answer;
}

void InstalledGames::run(lang::Ptr<InstalledGames> self) {
    for (;;) {
        std::vector<Game> games;
        int64_t now = 0;
        {
            lang::MutexLock lock(self->m_mutex);
            if (!self->m_queued) {
                // Cleared under the lock that found no request, so a request made just after
                // starts a new thread and is not lost.
                self->m_running = false;
                break;
            }
            games = std::move(self->m_games);
            now = self->m_nowMs;
            self->m_games.clear();
            self->m_queued = false;
        }
        States states;
        for (const Game& game : games) {
            if (states.count(game)) continue;
            // The version is asked first: a yes gives 2 and spares the second question; otherwise
            // the bare scheme decides between 1 and 0.
            if (self->ask(game.first, game.second, now))
                states[game] = 2;
            else
                states[game] = self->ask(game.first, std::string(), now) ? 1 : 0;
        }
        lang::MutexLock lock(self->m_mutex);
        // A newer request runs next and answers for this one.
        if (self->m_queued) continue;
        self->m_states = std::move(states);
        self->m_done = true;
    }
    self = nullptr;
    --s_running;
}

}  // namespace quilmshelf
