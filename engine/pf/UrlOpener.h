#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// Hands URLs to the system. Launcher checks every URL before it gets here.
class UrlOpener : public lang::Object {
public:
    // Whether the system took the URL.
    virtual bool open(const std::string& url) = 0;
    // Whether some application would take it.
    virtual bool canOpen(const std::string& url) = 0;

    // The opener in use; null restores the desktop one.
    static lang::Ptr<UrlOpener> get();
    static void set(lang::Ptr<UrlOpener> opener);
};

}  // namespace pf
