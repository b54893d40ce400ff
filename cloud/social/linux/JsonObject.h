#pragma once

#include <exception>
#include <optional>
#include <string>

#include "engine/util/JSON.h"

namespace social {

// The text as a JSON object; none for anything else (no JSON, another kind
// of value). Answers of the networks go through it.
inline std::optional<util::JSON> parseJsonObject(const std::string& text) {
    try {
        util::JSON json;
        json.parse(text);
        if (json.isObject()) return json;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace social
