#pragma once

#include "engine/pf/StorePage.h"

namespace pf {

// The desktop has no in-game store pages: the store opens by its URL.
class NoStorePage : public StorePage {
public:
    bool isAvailable() override { return false; }
    void loadProduct(long long, std::function<void(bool, bool)> done) override { done(false, true); }
    void present() override {}
    void dismiss() override {}
};

}  // namespace pf
