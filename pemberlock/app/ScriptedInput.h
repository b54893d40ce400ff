#pragma once

#include <string>
#include <vector>

#include "engine/framework/TouchEvent.h"
#include "pemberlock/core/PemberlockClassic.h"

// The game driven by a file of touches for repeatable runs (tests, benchmarks):
// each frame takes the time step 1/60 s exactly, and the touches listed for a
// frame reach the game before that frame's update. The file has one event a
// line, "FRAME down|move|up X Y [ID]" (frames count from 1; "#" starts a
// comment). At the end the objects' state can be written bit for bit, so two
// runs can be compared.
class ScriptedInput : public PemberlockClassic {
public:
    struct Event {
        int frame = 0;
        enum Kind { DOWN, MOVE, UP } kind = DOWN;
        framework::TouchEvent touch;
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
    std::vector<Event> m_events;
    size_t m_next = 0;
    int m_frame = 0;
    std::string m_stateFile;
};
