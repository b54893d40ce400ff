#pragma once

#include <map>
#include <string>

#include "engine/game/Component.h"
#include "engine/lang/Ptr.h"

namespace game {

class Sprite;
class SpriteSheet;

// The assets of one part of a scene. Components find their scope by walking
// from their entity up through its ancestors to the first scope. Here: the
// sprite sheets by key and the lookup of sprites by name; loading what the
// component's data lists belongs to the resource layer.
class ResourceScope : public Component {
public:
    static const char* TYPE_NAME;

    ResourceScope();
    ~ResourceScope() override;
    const char* getTypeName() const override;

    // Files a sheet under a key; a key already held keeps its sheet (logged).
    bool addSheet(const std::string& key, lang::Ptr<SpriteSheet> sheet);
    const std::map<std::string, lang::Ptr<SpriteSheet>>& getSheets() const { return m_sheets; }
    // The sprite of that name in the first sheet, in key order, holding one.
    Sprite* findSprite(const std::string& name) const;

    // The nearest scope of e: e's, else its parent's, and so on; null when
    // none.
    static ResourceScope* of(Entity* e);

private:
    std::map<std::string, lang::Ptr<SpriteSheet>> m_sheets;
};

}  // namespace game
