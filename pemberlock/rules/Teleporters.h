#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pemberlock/rules/ObjectTeleporter.h"

class GamePhysics;

// The teleporters in transit, one per object name, and their per-frame
// advance.
//
// A teleporter's own update can reach back into this map: disabling its
// body or removing its object ends contacts at once (the portal's end
// handler), and the scripts it notifies may remove objects or hand on
// teleporters. So the advance walks a snapshot of the names, the running
// teleporter is never freed under itself (a teleporter erased or replaced
// while it runs is kept until its update has returned), and the end
// handler leaves the running one alone.
class Teleporters {
public:
    explicit Teleporters(GamePhysics& physics) : physics(physics) {}

    // Advances every teleporter by h seconds in name order, after removing
    // the recorded joints of its body; deletes those that finish.
    void advance(float h);

    // Stores teleporter under the object name, replacing (and deleting) one
    // stored there.
    void store(const std::string& objectName, std::unique_ptr<ObjectTeleporter> teleporter);
    // Deletes the one stored under the name.
    void erase(const std::string& objectName);
    ObjectTeleporter* find(const std::string& objectName) const;
    // Every stored teleporter named name (the teleporter name, not the
    // object's), in map order.
    std::vector<std::string> objectsWithTeleporterNamed(const std::string& name) const;
    // The teleporter whose update is running now, if any.
    const ObjectTeleporter* getRunning() const { return running; }
    bool empty() const { return map.empty(); }
    size_t size() const { return map.size(); }
    // Deletes every teleporter (a level is cleared).
    void clear();

private:
    // Frees teleporter unless it is the running one, which waits.
    void retire(std::unique_ptr<ObjectTeleporter> teleporter);

    GamePhysics& physics;
    std::map<std::string, std::unique_ptr<ObjectTeleporter>> map;
    ObjectTeleporter* running = nullptr;
    std::vector<std::unique_ptr<ObjectTeleporter>> retired;
};
