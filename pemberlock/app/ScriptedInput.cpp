#include "pemberlock/app/ScriptedInput.h"

#include <box2d/box2d.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/lang/Log.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"

namespace {

std::string bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", u);
    return text;
}

}  // namespace

std::vector<ScriptedInput::Event> ScriptedInput::readEvents(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file + ": cannot be read");
    std::vector<Event> events;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string kind;
        Event e;
        long id = 0;
        if (!(fields >> e.frame)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            throw std::runtime_error(file + ":" + std::to_string(number) + ": wants FRAME down|move|up X Y [ID]");
        }
        if (!(fields >> kind >> e.touch.x >> e.touch.y) || e.frame < 1 ||
            (kind != "down" && kind != "move" && kind != "up") || !(e.touch.x == e.touch.x) ||
            !(e.touch.y == e.touch.y))
            throw std::runtime_error(file + ":" + std::to_string(number) + ": wants FRAME down|move|up X Y [ID]");
        if (fields >> id) {
            if (id < 0 || id > 1000) throw std::runtime_error(file + ":" + std::to_string(number) + ": ID 0 to 1000");
        }
        std::string rest;
        if (fields.clear(), fields >> rest)
            throw std::runtime_error(file + ":" + std::to_string(number) + ": unexpected \"" + rest + "\"");
        e.kind = kind == "down" ? Event::DOWN : kind == "move" ? Event::MOVE : Event::UP;
        e.touch.id = static_cast<uint32_t>(id);
        if (!events.empty() && e.frame < events.back().frame)
            throw std::runtime_error(file + ":" + std::to_string(number) + ": frames must not go back");
        events.push_back(e);
    }
    return events;
}

ScriptedInput::ScriptedInput(gr::Context* context, framework::OSInterface* os, std::vector<Event> events,
                             std::string stateFile)
    : PemberlockClassic(context, os), m_events(std::move(events)), m_stateFile(std::move(stateFile)) {}

ScriptedInput::~ScriptedInput() {
    if (m_stateFile.empty()) return;
    std::ofstream out(m_stateFile, std::ios::trunc);
    out << describeState();
    if (!out)
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Cannot write the state to %s",
                         m_stateFile.c_str());
}

void ScriptedInput::update(float, gr::Context* context) {
    ++m_frame;
    for (; m_next < m_events.size() && m_events[m_next].frame <= m_frame; ++m_next) {
        const Event& e = m_events[m_next];
        if (e.kind == Event::DOWN) touchBegan(e.touch);
        else if (e.kind == Event::MOVE) touchMoved(e.touch);
        else touchEnded(e.touch);
    }
    PemberlockClassic::update(1.0f / 60.0f, context);
}

std::string ScriptedInput::describeState() const {
    std::string text = "frames " + std::to_string(m_frame) + "\n";
    GameLua* game = getGameLua();
    if (!game) return text;
    for (const auto& [name, object] : game->getPhysics().gameObjects) {
        if (!object || !object->body) continue;
        const b2Body* b = object->body;
        text += name + " " + bits(b->GetPosition().x) + " " + bits(b->GetPosition().y) + " " + bits(b->GetAngle()) +
                " " + bits(b->GetLinearVelocity().x) + " " + bits(b->GetLinearVelocity().y) + " " +
                bits(b->GetAngularVelocity()) + "\n";
    }
    return text;
}
