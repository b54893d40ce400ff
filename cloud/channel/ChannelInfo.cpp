/*
 * Supplies one shared, immutable blank record, built on first use.
 */
#include "cloud/channel/ChannelInfo.h"

namespace channel {

const ChannelInfo& ChannelInfo::empty() {
    static const ChannelInfo record;
    return record;
}

}  // namespace channel
