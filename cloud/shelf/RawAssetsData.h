#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cloud/shelf/CommonConfig.h"
#include "cloud/shelf/Item.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace quilmshelf {

// What a background load hands to the main thread: every file in memory,
// so that building the assets touches neither the disk nor the network.
struct RawAssetsData : public lang::Object {
    using Streams = std::pair<lang::Ptr<io::ByteArrayInputStream>, lang::Ptr<io::ByteArrayInputStream>>;
    std::vector<Streams> sheets;        // (description, image), in catalog order
    std::map<std::string, Streams> fonts;  // name -> (data, image)
    std::vector<Item> items;            // in catalog order
    CommonConfig config;
};

}  // namespace quilmshelf
