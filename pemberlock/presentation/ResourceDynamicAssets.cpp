/*
 * Passes each sheet and composite-set request on to the resource manager and does nothing when
 * there is none; the texture figure is read afresh from the context's statistics on each call and
 * is 0 without a context.
 */
#include "pemberlock/presentation/ResourceDynamicAssets.h"

void ResourceDynamicAssets::loadSpriteSheet(const std::string& path) {
    if (m_resources) m_resources->createSpriteSheet(path, false, true);
}

void ResourceDynamicAssets::releaseSpriteSheet(const std::string& path) {
    if (m_resources) m_resources->releaseSpriteSheet(path, false);
}

void ResourceDynamicAssets::loadCompoSpriteSet(const std::string& path) {
    if (m_resources) m_resources->createCompoSpriteSet(path, false);
}

void ResourceDynamicAssets::releaseCompoSpriteSet(const std::string& path) {
    if (m_resources) m_resources->releaseCompoSpriteSet(path);
}

int32_t ResourceDynamicAssets::getTextureMemory() const {
    return m_context ? m_context->statistics.textureBytes : 0;
}
