#pragma once

#include <string>

namespace quilmshelf {

// Downloaded content of a game-rendered ad: its type (from the file's
// extension) and its bytes. For the shelf the bytes are the catalog's text.
struct Renderable {
    std::string contentType;
    std::string content;
};

}  // namespace quilmshelf
