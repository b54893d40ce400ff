#pragma once

#include <functional>
#include <string>

#include "pemberlock/core/AppRaterConfig.h"

namespace standin {

// The app rater until the platform's is built: it counts uses and is never
// due, so no prompt is shown.
class Apprater {
public:
    static bool init(const AppRaterConfig& config);
    static void prompt(const std::string& title, const std::string& rateText, const std::string& cancelText,
                       const std::string& laterText, std::function<void()> launch, const std::string& message,
                       std::function<void(int)> result);
    static int getUses();
    static void reset();
};

}  // namespace standin
