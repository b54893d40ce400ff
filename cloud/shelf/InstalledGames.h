#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace quilmshelf {

// Which of the shelf's games are installed, and in which version. Asking the
// system starts child processes (two for each game), so the questions are
// put on a thread of their own, their answers kept for KEEP_MS, and the
// finished states picked up by the main thread with take().
class InstalledGames : public lang::Object {
public:
    // (launch scheme, version): a game whose latest version is "version".
    using Game = std::pair<std::string, std::string>;
    // Whether the system opens scheme-variant ("" variant: the bare scheme).
    using Probe = std::function<bool(const std::string& scheme, const std::string& variant)>;
    // 0 not installed, 1 an older version, 2 the latest.
    using States = std::map<Game, int32_t>;

    static constexpr int64_t KEEP_MS = 60000;

    // probe none: pf::Launcher::canOpenProgram (called on the probe's thread).
    explicit InstalledGames(Probe probe = {});
    ~InstalledGames() override;

    // Main thread: asks for the states of these games; answers older than
    // KEEP_MS at nowMs are asked again. While a probe runs, the newest
    // request waits for it and runs next.
    void request(std::vector<Game> games, int64_t nowMs);
    // Main thread: the states of the newest finished probe, once; false when
    // none is waiting.
    bool take(States& out);
    // Forgets the kept answers: the player may have installed a game.
    void forget();

    // Probes under way in the process (tests wait on it).
    static int probesRunning() { return s_running.load(); }

private:
    static void run(lang::Ptr<InstalledGames> self);
    bool ask(const std::string& scheme, const std::string& variant, int64_t nowMs);

    Probe m_probe;
    lang::Mutex m_mutex;  // guards everything below
    bool m_running = false;
    bool m_queued = false;
    std::vector<Game> m_games;
    int64_t m_nowMs = 0;
    bool m_done = false;
    States m_states;
    // (scheme, variant) -> (answer, when asked)
    std::map<std::pair<std::string, std::string>, std::pair<bool, int64_t>> m_answers;
    static std::atomic<int> s_running;
};

}  // namespace quilmshelf
