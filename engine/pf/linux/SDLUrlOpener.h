#pragma once

#include <string>

#include "engine/pf/UrlOpener.h"

namespace pf {

// The desktop's URL handling: SDL_OpenURL (which runs xdg-open with the URL
// as its one argument, no shell) opens; whether a scheme has a handler is
// asked of `xdg-mime query default x-scheme-handler/SCHEME`, also run with
// an argument vector. Without those tools nothing opens.
class SDLUrlOpener : public UrlOpener {
public:
    bool open(const std::string& url) override;
    bool canOpen(const std::string& url) override;
};

}  // namespace pf
