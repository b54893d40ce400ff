#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "cloud/core/Configuration.h"
#include "cloud/core/Identity.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Ptr.h"

namespace util {
class JSON;
}

namespace qcs {

// What a qcs::Configuration holds, shared with its asynchronous fetches.
class Configuration::ConfigurationImpl {
public:
    using Values = std::map<std::string, std::string>;

    explicit ConfigurationImpl(const lang::Ptr<Identity>& identity);

    std::string fetch(const std::string& key);
    std::string get(const std::string& key);
    void fetchConfiguration();
    void loadConfigrationFromCache();
    void readConfiguration(const util::JSON& config);

    // The pairs of a configuration text: its "config" object's members by
    // the value table (true/false, a number's whole part as decimal digits,
    // a string as it is); a text without an object "config" gives none.
    // Throws util::JSON::ParseError for a text that is not JSON and
    // qcs::CloudServiceException "JSON parse error when parsing session
    // configuration: unsupported property value type" for a null, array or
    // object member.
    static Values convertText(const std::string& text);
    // The members of an object by the same table; util::JSON::BadType when
    // config is not an object.
    static Values convertMembers(const util::JSON& config);

private:
    const lang::Ptr<Identity> m_identity;
    // Held by every fetch for its whole duration (recursive: fetch (key)
    // runs fetchConfiguration inside it), never by lookups.
    lang::Mutex m_fetchMutex;
    // Guards m_values only, and only for reading or swapping them.
    lang::Mutex m_valuesMutex;
    Values m_values;
    // Seconds of the wall clock when fetchConfiguration last started; 0:
    // never.
    std::atomic<int64_t> m_lastFetchTime{0};
};

}  // namespace qcs
