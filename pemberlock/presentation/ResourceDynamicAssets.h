#pragma once

#include "engine/game/Resources.h"
#include "engine/gr/Context.h"
#include "pemberlock/presentation/DynamicAssets.h"

// The game's resource manager as the dynamic asset handler sees it: sheets
// are loaded without a reload and released with their images, memory is the
// context's texture statistic. Neither is owned.
class ResourceDynamicAssets : public DynamicAssets {
public:
    ResourceDynamicAssets(game::Resources* resources, gr::Context* context)
        : m_resources(resources), m_context(context) {}

    void loadSpriteSheet(const std::string& path) override;
    void releaseSpriteSheet(const std::string& path) override;
    void loadCompoSpriteSet(const std::string& path) override;
    void releaseCompoSpriteSet(const std::string& path) override;
    int32_t getTextureMemory() const override;

private:
    game::Resources* m_resources;
    gr::Context* m_context;
};
