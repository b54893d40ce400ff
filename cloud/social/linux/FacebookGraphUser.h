#pragma once

#include <optional>
#include <string>

#include "engine/util/JSON.h"

namespace social {

// The player as the Graph's "me" gives it.
struct FacebookGraphUser {
    std::optional<std::string> id;
    std::optional<std::string> username;
    std::optional<std::string> name;

    // The string members "id", "username" and "name" of an answer; a member
    // that is missing or no string is none.
    static FacebookGraphUser fromJson(const util::JSON& answer) {
        FacebookGraphUser user;
        if (answer.hasString("id")) user.id = answer.getString("id");
        if (answer.hasString("username")) user.username = answer.getString("username");
        if (answer.hasString("name")) user.name = answer.getString("name");
        return user;
    }
};

}  // namespace social
