#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cloud/social/BaseSocialService.h"

namespace social_test {

// What the completions of a login were given.
struct LoginRecord {
    int calls = 0;
    std::optional<std::string> account;
    std::optional<social::SocialError> error;

    // A completion that writes into the record (shared, so a late call finds it).
    static social::BaseSocialService::LoginHandler into(const std::shared_ptr<LoginRecord>& record) {
        return [record](const std::optional<std::string>& account, const std::optional<social::SocialError>& error) {
            ++record->calls;
            record->account = account;
            record->error = error;
        };
    }
};

}  // namespace social_test
