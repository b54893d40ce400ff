#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/shelf/CommonConfig.h"
#include "cloud/shelf/Item.h"
#include "engine/game/IFont.h"
#include "engine/game/SpriteSheet.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace quilmshelf {

// The sprites, fonts, items and settings the shelf draws with. Built and
// used on the main thread only (they hold textures of the context).
struct Assets : public lang::Object {
    std::vector<lang::Ptr<game::SpriteSheet>> sheets;  // in catalog order
    std::map<std::string, lang::Ptr<game::IFont>> fonts;
    std::vector<Item> items;  // the products whose icon sprite exists
    CommonConfig config;
};

}  // namespace quilmshelf
