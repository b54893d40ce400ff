#pragma once

#include <string>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/gr/recording/RecordingContext.h"

namespace presentation_test {

// A recording context that reports a platform type of the test's choosing.
class PlatformContext : public gr::RecordingContext {
public:
    explicit PlatformContext(PlatformType platform, int width = 480, int height = 320)
        : gr::RecordingContext(width, height), m_platform(platform) {}
    PlatformType getPlatformType() const override { return m_platform; }

private:
    PlatformType m_platform;
};

// The records of one op.
inline std::vector<gr::RecordingContext::Record> recordsOf(const gr::RecordingContext& context, const std::string& op) {
    std::vector<gr::RecordingContext::Record> out;
    for (const auto& r : context.records())
        if (r.op == op) out.push_back(r);
    return out;
}

}  // namespace presentation_test
