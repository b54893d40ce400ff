#pragma once

#include <cstdint>
#include <string>

// What the dynamic asset handler loads and releases through, by full file
// path: sprite sheets and composite-sprite sets, and the texture memory in
// use, which it reads around each load to measure it.
class DynamicAssets {
public:
    virtual ~DynamicAssets() = default;

    virtual void loadSpriteSheet(const std::string& path) = 0;
    virtual void releaseSpriteSheet(const std::string& path) = 0;
    virtual void loadCompoSpriteSet(const std::string& path) = 0;
    virtual void releaseCompoSpriteSet(const std::string& path) = 0;
    virtual int32_t getTextureMemory() const = 0;
};
