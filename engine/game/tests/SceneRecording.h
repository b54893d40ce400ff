#pragma once

// Reading what the scene drew on the renderer's recording context.
#include <string>
#include <vector>

#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/gr/recording/RecordingContext.h"

namespace game::testing {

// An image of the recording context whose quads are recorded under label.
// The context hands a new image out with the creator's count already taken,
// which the pointer returned here takes over.
inline lang::Ptr<gr::Image> labelledImage(gr::RecordingContext& context, const std::string& label,
                                          int width = 64, int height = 64) {
    lang::Ptr<gr::Image> image(
        context.createImage(width, height, 1, img::SurfaceFormat(img::SurfaceFormat::A8R8G8B8), 0));
    if (image->referenceCount() == 2) image->releaseReference();
    image->getTexture()->setName(label);
    return image;
}

// The quads drawn, in order.
inline std::vector<gr::RecordingContext::Record> quads(const gr::RecordingContext& context) {
    std::vector<gr::RecordingContext::Record> r;
    for (const auto& record : context.records())
        if (record.op == "drawQuad") r.push_back(record);
    return r;
}

// The labels of the images drawn, in order.
inline std::vector<std::string> drawn(const gr::RecordingContext& context) {
    return context.subjects("drawQuad");
}

// Corner i (0 to 3) of a recorded quad: x, y, z.
inline float cornerX(const gr::RecordingContext::Record& quad, int i) {
    return quad.values[static_cast<size_t>(3 * i)];
}

}  // namespace game::testing
