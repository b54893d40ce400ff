#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/framework/TouchEvent.h"
#include "engine/lang/log/Listener.h"
#include "pemberlock/core/PemberlockClassic.h"

// The log lines a scripted run waits for: counted from before the game
// starts, on whatever thread writes them.
class ScriptedLogWatch : public lang::log::Listener {
public:
    // Each wait is a list of texts, any of which a line may contain.
    explicit ScriptedLogWatch(std::vector<std::vector<std::string>> waits);
    ~ScriptedLogWatch() override;
    void write(const lang::log::Entry& entry) override;
    // True, and that line used up, when a line for wait has come that no
    // earlier take of the same wait used.
    bool take(size_t wait);

private:
    std::vector<std::vector<std::string>> m_waits;
    std::mutex m_mutex;
    std::vector<size_t> m_seen;  // guarded by m_mutex
    std::vector<size_t> m_taken;
};

// Made before the game (a base class of ScriptedInput) so that the watch
// sees the lines of the game's start too, and gone after it.
struct ScriptedLogWatchHolder {
    std::unique_ptr<ScriptedLogWatch> watch;
};

// The game driven by a file of touches for repeatable runs (tests, benchmarks):
// each frame takes the time step 1/60 s exactly, and the touches listed for a
// frame reach the game before that frame's update. The file has one step a
// line (frames count from 1; "#" starts a comment):
//   FRAME down|move|up X Y [ID]   a touch
//   FRAME wait LIMIT TEXT          hold the later lines until a log line
//                                  containing TEXT (or one of several texts
//                                  separated by "|") is written; every later
//                                  frame number moves by the frames waited.
//                                  Each wait uses up one such line, one
//                                  written before the step counts. After
//                                  LIMIT frames without it the run fails.
//   FRAME type TEXT                type TEXT (the rest of the line, UTF-8)
//                                  into the focused text field, as the
//                                  keyboard would
//   FRAME key return|backspace     press and release that key
//   FRAME shot NAME                after this frame is drawn, write it to
//                                  NAME.png in the --shots folder (none:
//                                  not written); NAME: letters, digits,
//                                  "-", "_"
//   FRAME exit                     end the run after this frame
// So a run waits on what the game does (a store that answers, a video that
// ends) rather than on how fast the machine is. At the end the objects'
// state can be written bit for bit, so two runs can be compared.
class ScriptedInput : private ScriptedLogWatchHolder, public PemberlockClassic {
public:
    struct Event {
        int frame = 0;
        enum Kind { DOWN, MOVE, UP, WAIT, EXIT, TYPE, KEY, SHOT } kind = DOWN;
        framework::TouchEvent touch;
        int limit = 0;                   // WAIT: frames at most
        std::vector<std::string> texts;  // WAIT: any of them; TYPE, KEY: the text, the key's name
        std::string where;               // "FILE:LINE", for messages
    };

    // Throws std::runtime_error naming the file and line of a bad event.
    static std::vector<Event> readEvents(const std::string& file);

    ScriptedInput(gr::Context* context, framework::OSInterface* os, std::vector<Event> events, std::string stateFile);
    ~ScriptedInput() override;

    void update(float dt, gr::Context* context) override;

    // Every game object, by name: position, angle and velocities as the
    // hexadecimal bits of their floats.
    std::string describeState() const;

private:
    void writeShots();

    std::vector<Event> m_events;
    std::vector<size_t> m_waitOf;  // per event: its wait's index in the watch
    size_t m_next = 0;
    int64_t m_frame = 0;
    int64_t m_delay = 0;  // frames the waits so far held the script back
    int m_waited = 0;  // frames the current wait has held
    std::string m_stateFile;
    std::vector<std::string> m_shots;  // names to write after this frame
};
