#pragma once

#include <string>
#include <vector>

#include "engine/game/AnimationInterface.h"
#include "engine/game/Component.h"
#include "engine/game/animation/EntityTarget.h"
#include "engine/util/JSON.h"

namespace game {

class Entity;

// Plays keyframed animation on the entities below its entity: named
// actions (controls) of clips of timelines, read from and written as
// animation documents. Targets exist while the component is attached, one
// per entity name of its subtree. Requires the animation system, whose
// update advances the player and applies what changed.
class Animation : public Component {
public:
    using Interface = AnimationInterface;
    static const char* TYPE_NAME;

    explicit Animation(Entity* owner = nullptr);
    ~Animation() override;

    // The apply handlers every target falls back on.
    std::vector<animation::EntityTarget::ApplyHandler> defaultHandlers;
    Interface player;
    // Documents received before any sprite resolver was available, read
    // when the component attaches.
    std::vector<util::JSON> pending;

    // The animation as a document: the player's, and the pending documents
    // as onAttach will read them.
    util::JSON serialize() const override;
    // Reads a document now (through the nearest resource scope's sprites, or
    // the installed resolver) or keeps it for onAttach. A bad document is
    // logged and skipped whole: nothing of it is kept.
    void deserialize(const util::JSON& json) override;
    // Reads pending documents, then follows the entities of its subtree.
    void onAttach() override;
    void onDetach() override;
    const char* getTypeName() const override;

    // The frame: advance the controls, handle their ends, apply (UPDATE).
    void update(float step);
    // A handler for one target by name, or for every target ("default"),
    // which restarts the targets.
    void setApplyHandler(const std::string& targetName, const std::string& usage,
                         const animation::EntityTarget::ApplyDelegate& delegate);

    // Reads a document into the player as one step: it is applied whole or,
    // when it fails (logged), not at all. Returns whether it was applied.
    bool load(const util::JSON& document);

private:
    void onEntityAdded(Entity* e);
    void onEntityRemoved(Entity* e);
    const std::string& ownerName() const;
};

}  // namespace game
