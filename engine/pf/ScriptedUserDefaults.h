/*
 * Holds two JSON objects, one for values that were set and one for registered defaults. A lookup
 * tries the set values first, so a default shows only while its key has no value of its own.
 */
#pragma once

#include <optional>
#include <string>

#include "engine/pf/UserDefaults.h"

namespace pf {

// User defaults in memory, as a test sets them.
class ScriptedUserDefaults : public UserDefaults {
public:
    void synchronize() override { ++synchronized; }
    std::optional<util::JSON> value(const std::string& key) override {
        if (values.hasKey(key)) return values.get(key);
        if (defaults.hasKey(key)) return defaults.get(key);
        return std::nullopt;
    }
    void setValue(const std::string& key, const util::JSON& value) override { values[key] = value; }
    void registerDefaults(const util::JSON::ObjectType& d) override {
        // Merges key by key: a repeated key takes the newer default, and the others stay.
        for (const auto& [k, v] : d) defaults[k] = v;
    }

    util::JSON values = util::JSON(util::JSON::ObjectType());
    util::JSON defaults = util::JSON(util::JSON::ObjectType());
    int synchronized = 0;
};

}  // namespace pf
