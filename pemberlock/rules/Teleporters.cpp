/*
 * Keeps at most one teleporter per object name and lets it be replaced or deleted while its own
 * update is on the call stack. The advance marks the teleporter it is updating; whatever store,
 * erase and clear take out of the map goes through retire, which frees it at once or parks it if
 * it is the marked one. The parked list is emptied when that update ends, so nothing stays in it
 * from one update to the next.
 */
#include "pemberlock/rules/Teleporters.h"

#include "pemberlock/physics/GamePhysics.h"

void Teleporters::advance(float h) {
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& entry : map) names.push_back(entry.first);

    struct Running {
        Teleporters& owner;
        explicit Running(Teleporters& t, ObjectTeleporter* teleporter) : owner(t) { owner.running = teleporter; }
        ~Running() {
            owner.running = nullptr;
            owner.retired.clear();
        }
    };
    // A name first stored during the walk waits for the next call. A teleporter replaced before
    // its turn runs in its new form, since the lookup is by name.
    for (const std::string& name : names) {
        auto it = map.find(name);
        if (it == map.end()) continue;  // removed by an earlier teleporter's scripts
        ObjectTeleporter* teleporter = it->second.get();
        if (b2Body* body = teleporter->getBody()) physics.removeRecordedJointsOf(body);
        bool finished;
        {
            // A guard, so that the mark and the parked teleporters are also cleared on continue
            // and on an exception.
            Running guard(*this, teleporter);
            finished = teleporter->update(h);
            if (!finished) continue;
            // Looked up again because the update may have erased the entry, which leaves the old
            // iterator invalid.
            it = map.find(name);
            // Erased or replaced while it ran: the map no longer owns it.
            if (it == map.end() || it->second.get() != teleporter) continue;
            retire(std::move(it->second));
            map.erase(it);
        }
    }
}

void Teleporters::retire(std::unique_ptr<ObjectTeleporter> teleporter) {
    if (teleporter.get() == running) {
        retired.push_back(std::move(teleporter));
    }
    // Otherwise it goes when teleporter leaves scope.
}

void Teleporters::store(const std::string& objectName, std::unique_ptr<ObjectTeleporter> teleporter) {
    auto it = map.find(objectName);
    if (it == map.end()) {
        map.emplace(objectName, std::move(teleporter));
        return;
    }
    retire(std::move(it->second));
    it->second = std::move(teleporter);
}

void Teleporters::erase(const std::string& objectName) {
    auto it = map.find(objectName);
    if (it == map.end()) return;
    retire(std::move(it->second));
    map.erase(it);
}

ObjectTeleporter* Teleporters::find(const std::string& objectName) const {
    auto it = map.find(objectName);
    return it == map.end() ? nullptr : it->second.get();
}

std::vector<std::string> Teleporters::objectsWithTeleporterNamed(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& [object, teleporter] : map) {
        if (teleporter->getName() == name) found.push_back(object);
    }
    return found;
}

void Teleporters::clear() {
    for (auto& entry : map) retire(std::move(entry.second));
    map.clear();
}
