/*
 * Hands out one shared immutable blank record, built on first use.
 */
#include "cloud/channel/VideoInfo.h"

namespace channel {

const VideoInfo& VideoInfo::empty() {
    static const VideoInfo record;
    return record;
}

}  // namespace channel
