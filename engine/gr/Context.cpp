/*
 * Implements what all back ends share: owning the batcher, naming platforms, and opening a bundle
 * file for the stream overload of createImage, which each back end supplies.
 */
#include "engine/gr/Context.h"

#include "engine/gr/Image.h"
#include "engine/gr/RenderBatcher.h"
#include "engine/io/BundleInputStream.h"

namespace gr {

namespace {

// Indexed by PlatformType, so the order must follow the enum's values 0 to 5.
const char* const kPlatformNames[] = {"gles1", "gles2", "gl1", "gl2", "dx11", "xna"};

}  // namespace

Context::Context() : m_batcher(new RenderBatcher(this, RenderBatcher::MODE_IMAGES)) {}

Context::~Context() {
    m_batcher = nullptr;
}

const char* Context::getPlatformName(int platformType) {
    if (platformType < 0 || platformType > PLATFORM_XNA) return "";
    return kPlatformNames[platformType];
}

const char* Context::getPlatformName() const {
    return getPlatformName(getPlatformType());
}

Image* Context::createImage(const std::string& name) {
    // Held by a counted reference: an implementation may take one of its own.
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(name));
    return createImage(*in, name);
}

}  // namespace gr
