#pragma once

#include <set>
#include <vector>

#include "engine/pf/StorePage.h"

namespace pf {

// A store page whose products a test lists; loads finish in the main loop's
// next turn, and the test closes the page.
class ScriptedStorePage : public StorePage {
public:
    bool isAvailable() override { return available; }
    void loadProduct(long long itemId, std::function<void(bool found, bool failed)> done) override;
    void present() override { ++presented; shown = true; }
    void dismiss() override { ++dismissed; shown = false; }

    // The user closes the page that is shown.
    void close();

    bool available = true;
    std::set<long long> products;
    // Loads of these end with a connection error.
    std::set<long long> failing;
    std::vector<long long> loads;
    int presented = 0;
    int dismissed = 0;
    bool shown = false;
};

}  // namespace pf
