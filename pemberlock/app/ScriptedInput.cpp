/*
 * Plays a text script of touches, keys, typed text, waits and screenshots into the game at a fixed
 * time step. The script is parsed whole into events in frame order, and each update performs the
 * ones that are due before it steps the game. Waits are answered by a log listener that counts
 * matching lines under a lock; while one is unanswered, a growing delay pushes back the rest of
 * the script. When the object is destroyed, the physics bodies' final state can be written to a
 * file.
 */
#include "pemberlock/app/ScriptedInput.h"

#include "engine/framework/Events.h"

#include <SDL.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "engine/framework/Events.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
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

namespace {

// Through SDL's own queue, so the text reaches whatever owns the keyboard
// as typed text would (and nothing when nothing does).
void typeText(const std::string& text) {
    // One byte of SDL's fixed text field is kept for the terminator; longer text goes out as
    // several events.
    constexpr size_t chunk = sizeof(SDL_TextInputEvent::text) - 1;
    size_t at = 0;
    while (at < text.size()) {
        // When the byte after the chunk continues a character, n shrinks until the next chunk
        // starts on a lead byte: with a two-byte character at bytes 30 and 31, n falls from 31 to
        // 30. It stops at 1, so the outer loop moves on even through malformed text.
        size_t n = std::min(chunk, text.size() - at);
        // Never cut a UTF-8 sequence.
        while (n > 1 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.timestamp = SDL_GetTicks();
        std::memcpy(e.text.text, text.data() + at, n);
        e.text.text[n] = '\0';
        SDL_PushEvent(&e);
        at += n;
    }
}

// Queues the press and the release together, so the key is not left down between frames.
void pressKey(SDL_Keycode key) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.timestamp = SDL_GetTicks();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }
}

std::string trimmed(const std::string& text) {
    // Once a first character is found a last one exists too, so the length below cannot go wrong.
    // Cutting \r lets scripts with Windows line ends work.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The texts of "A | B | C", each trimmed; empty ones are refused.
bool splitTexts(const std::string& text, std::vector<std::string>& out) {
    size_t from = 0;
    for (;;) {
        // For "A | B" the bar is at 2: "A " is trimmed to "A" and the next search starts at 3. A
        // trailing bar leaves an empty last text, which is refused; out may then already hold the
        // earlier texts.
        const size_t bar = text.find('|', from);
        std::string one = trimmed(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (one.empty()) return false;
        out.push_back(std::move(one));
        if (bar == std::string::npos) return true;
        from = bar + 1;
    }
}

// Waits with the same texts share their count of lines, so two waits for
// one text need two lines.
std::vector<std::vector<std::string>> distinctWaits(const std::vector<ScriptedInput::Event>& events,
                                                    std::vector<size_t>* index = nullptr) {
    // Waits on X, Y and X again give the list {X, Y} and the indexes 0, 1, 0. Texts are compared
    // in order, so "A | B" and "B | A" are counted apart.
    std::vector<std::vector<std::string>> waits;
    for (const auto& e : events) {
        size_t i = 0;
        if (e.kind == ScriptedInput::Event::WAIT) {
            while (i < waits.size() && waits[i] != e.texts) ++i;
            if (i == waits.size()) waits.push_back(e.texts);
        }
        // Events other than waits get a 0 that is not used, which keeps the index in step with the
        // events.
        if (index) index->push_back(i);
    }
    return waits;
}

std::unique_ptr<ScriptedLogWatch> watchFor(const std::vector<ScriptedInput::Event>& events) {
    std::vector<std::vector<std::string>> waits = distinctWaits(events);
    if (waits.empty()) return nullptr;
    return std::make_unique<ScriptedLogWatch>(std::move(waits));
}

}  // namespace

// Both counters take their length from m_waits, so it must be declared ahead of them. Registering
// comes last, because a log line may arrive as soon as the listener is known.
ScriptedLogWatch::ScriptedLogWatch(std::vector<std::vector<std::string>> waits)
    : m_waits(std::move(waits)), m_seen(m_waits.size()), m_taken(m_waits.size()) {
    lang::log::addListener(this);
}

ScriptedLogWatch::~ScriptedLogWatch() {
    lang::log::removeListener(this);
}

// Counts from the moment of registration, so a line logged before its wait is due still answers
// it. The lock is needed because logging may happen on another thread than update.
void ScriptedLogWatch::write(const lang::log::Entry& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_waits.size(); ++i)
        for (const std::string& text : m_waits[i])
            if (entry.message.find(text) != std::string::npos) {
                ++m_seen[i];
                // A line holding both texts of "A | B" counts once for that wait, but the same
                // line may also count for other waits.
                break;
            }
}

// Uses up one counted line, keeping m_taken at or below m_seen. A refusal changes nothing, so the
// caller can ask again on the next frame.
bool ScriptedLogWatch::take(size_t wait) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (wait >= m_seen.size() || m_seen[wait] <= m_taken[wait]) return false;
    ++m_taken[wait];
    return true;
}

// Stops at the first bad line by throwing with the file and line number, so a script is played
// whole or not at all.
std::vector<ScriptedInput::Event> ScriptedInput::readEvents(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file + ": cannot be read");
    std::vector<Event> events;
    std::string line;
    int number = 0;
    static const char* const usage =
        ": wants FRAME down|move|up X Y [ID], FRAME wait LIMIT TEXT, FRAME type TEXT, FRAME key KEY, FRAME shot NAME "
        "or FRAME exit";
    while (std::getline(in, line)) {
        ++number;
        const std::string where = file + ":" + std::to_string(number);
        // A # starts a comment anywhere in a line, so texts to type or wait for cannot contain
        // one.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string kind;
        Event e;
        e.where = where;
        if (!(fields >> e.frame)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            throw std::runtime_error(where + usage);
        }
        // Frames start at 1, because update raises its count before it looks for due events.
        if (e.frame < 1 || !(fields >> kind)) throw std::runtime_error(where + usage);
        if (kind == "wait") {
            e.kind = Event::WAIT;
            std::string text;
            if (!(fields >> e.limit) || e.limit < 1 || e.limit > 10000000)
                throw std::runtime_error(where + ": LIMIT 1 to 10000000 frames");
            // Takes the rest of the line, inner spaces included; splitTexts trims the ends.
            std::getline(fields, text);
            if (!splitTexts(text, e.texts)) throw std::runtime_error(where + ": wait wants a TEXT (\"A | B\": either)");
        } else if (kind == "type") {
            e.kind = Event::TYPE;
            std::string text;
            std::getline(fields, text);
            text = trimmed(text);
            if (text.empty() || text.size() > 1000) throw std::runtime_error(where + ": type wants a TEXT of 1 to 1000 bytes");
            e.texts = {text};
        } else if (kind == "key") {
            e.kind = Event::KEY;
            std::string name, rest;
            if (!(fields >> name) || (name != "return" && name != "backspace") || (fields >> rest))
                throw std::runtime_error(where + ": key wants return or backspace");
            e.texts = {name};
        } else if (kind == "shot") {
            e.kind = Event::SHOT;
            std::string name, rest;
            // The name becomes part of a file path, so slashes and dots are refused and the
            // picture stays in its folder.
            const bool named = static_cast<bool>(fields >> name) && !name.empty() && name.size() <= 64 &&
                               name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
                                   std::string::npos;
            if (!named || (fields >> rest)) throw std::runtime_error(where + ": shot wants a NAME of letters, digits, - and _");
            e.texts = {name};
        } else if (kind == "exit") {
            e.kind = Event::EXIT;
            std::string rest;
            if (fields >> rest) throw std::runtime_error(where + ": unexpected \"" + rest + "\"");
        } else {
            long id = 0;
            // A NaN coordinate differs from itself, which is what the two self-comparisons refuse.
            if (!(fields >> e.touch.x >> e.touch.y) || (kind != "down" && kind != "move" && kind != "up") ||
                !(e.touch.x == e.touch.x) || !(e.touch.y == e.touch.y))
                throw std::runtime_error(where + usage);
            if (fields >> id) {
                if (id < 0 || id > 1000) throw std::runtime_error(where + ": ID 0 to 1000");
            }
            std::string rest;
            // A missing ID leaves id at 0 but sets the stream's fail state. Clearing it lets
            // leftover text be read and refused instead of passing unnoticed.
            if (fields.clear(), fields >> rest) throw std::runtime_error(where + ": unexpected \"" + rest + "\"");
            e.kind = kind == "down" ? Event::DOWN : kind == "move" ? Event::MOVE : Event::UP;
            e.touch.id = static_cast<uint32_t>(id);
        }
        // Update stops at the first event that is not yet due, so order matters. Equal frames are
        // allowed and play in file order.
        if (!events.empty() && e.frame < events.back().frame)
            throw std::runtime_error(where + ": frames must not go back");
        events.push_back(std::move(e));
    }
    return events;
}

// The watch is built from events before the member initializer moves them away.
ScriptedInput::ScriptedInput(gr::Context* context, framework::OSInterface* os, std::vector<Event> events,
                             std::string stateFile)
    : ScriptedLogWatchHolder{watchFor(events)},
      PemberlockClassic(context, os),
      m_events(std::move(events)),
      m_stateFile(std::move(stateFile)) {
    // Uses the same numbering as watchFor, so each m_waitOf entry names the right counter in the
    // watch.
    distinctWaits(m_events, &m_waitOf);
}

// This body runs before the game base is destroyed, so its physics objects can still be read.
ScriptedInput::~ScriptedInput() {
    if (m_stateFile.empty()) return;
    std::ofstream out(m_stateFile, std::ios::trunc);
    out << describeState();
    if (!out)
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Cannot write the state to %s",
                         m_stateFile.c_str());
}

// The real time step is ignored in favour of a fixed one, so a slow machine plays the same steps.
void ScriptedInput::update(float, gr::Context* context) {
    ++m_frame;
    bool held = false;
    // A wait at frame 10 held for 5 frames leaves m_delay at 5, so an event written for frame 20
    // plays at 25. The sum is 64-bit so that a large frame number cannot overflow.
    while (m_next < m_events.size() && int64_t(m_events[m_next].frame) + m_delay <= m_frame) {
        const Event& e = m_events[m_next];
        if (e.kind == Event::WAIT) {
            if (!watch || !watch->take(m_waitOf[m_next])) {
                // With a limit of 3 the wait is held for three frames and fails on the fourth.
                if (++m_waited > e.limit) {
                    std::string texts;
                    for (const auto& t : e.texts) texts += (texts.empty() ? "\"" : " or \"") + t + "\"";
                    lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                                     "%s: no log line with %s within %d frames; the run fails", e.where.c_str(),
                                     texts.c_str(), e.limit);
                    requestExit(1);
                    // Drops the rest of the script, so nothing more plays while the exit is
                    // pending.
                    m_next = m_events.size();
                    break;
                }
                // Held: every later step moves on by this frame.
                ++m_delay;
                held = true;
                break;
            }
            // The next wait gets its whole limit.
            m_waited = 0;
        } else if (e.kind == Event::EXIT) {
            requestExit(0);
        } else if (e.kind == Event::TYPE) {
            typeText(e.texts.at(0));
        } else if (e.kind == Event::KEY) {
            pressKey(e.texts.at(0) == "return" ? SDLK_RETURN : SDLK_BACKSPACE);
        } else if (e.kind == Event::SHOT) {
            // Only queued here; the picture is taken after the game's update below, so it includes
            // this frame's input.
            m_shots.push_back(e.texts.at(0));
        } else if (e.kind == Event::DOWN) {
            // As the window hands a player's touches on: to the game, then to
            // whoever follows touches of their own (the shelf, the ads' pages).
            touchBegan(e.touch);
            lang::event::call(framework::TOUCH_BEGAN, e.touch);
        } else if (e.kind == Event::MOVE) {
            touchMoved(e.touch);
            lang::event::call(framework::TOUCH_MOVED, e.touch);
        } else {
            touchEnded(e.touch);
            lang::event::call(framework::TOUCH_ENDED, e.touch);
        }
        ++m_next;
    }
    // The scenery stands still while the script waits: what a shot shows
    // is the script's frame, not the time the game took to get there.
    if (GameLua* lua = getGameLua()) lua->holdGameTimer(held);
    PemberlockClassic::update(1.0f / 60.0f, context);
    if (!m_shots.empty()) writeShots();
}

void ScriptedInput::writeShots() {
    std::vector<std::string> shots;
    // Empties the queue first, so a shot is tried once even when the method returns early or the
    // capture fails.
    shots.swap(m_shots);
    framework::Host* host = framework::Host::getCurrent();
    // The conditional yields a temporary map that this reference keeps alive, so the iterator and
    // folder taken from it stay valid.
    const auto& extra = host ? host->getOptions().extra : std::map<std::string, std::string>();
    const auto shotsOption = extra.find("--shots");
    if (!host || !host->getView() || shotsOption == extra.end() || shotsOption->second.empty()) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO,
                         "No --shots folder: the input's shots are not written");
        return;
    }
    const std::string& folder = shotsOption->second;
    for (const std::string& name : shots) {
        const std::string path = folder + "/" + name + ".png";
        try {
            host->getView()->capture(path);
            lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO, "shot %s written", name.c_str());
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "The shot %s could not be written: %s",
                             path.c_str(), e.what());
            // A failed shot makes the run fail, but the remaining shots are still tried.
            requestExit(1);
        }
    }
}

std::string ScriptedInput::describeState() const {
    std::string text = "frames " + std::to_string(m_frame) + "\n";
    GameLua* game = getGameLua();
    if (!game) return text;
    for (const auto& [name, object] : game->getPhysics().gameObjects) {
        // Objects without a body have no motion to report and are left out.
        if (!object || !object->body) continue;
        const b2Body* b = object->body;
        // The fields are x, y, angle, velocity x, velocity y and angular velocity; an unrotated
        // body resting at (1, 0) starts with 3f800000 00000000.
        text += name + " " + bits(b->GetPosition().x) + " " + bits(b->GetPosition().y) + " " + bits(b->GetAngle()) +
                " " + bits(b->GetLinearVelocity().x) + " " + bits(b->GetLinearVelocity().y) + " " +
                bits(b->GetAngularVelocity()) + "\n";
    }
    return text;
}
