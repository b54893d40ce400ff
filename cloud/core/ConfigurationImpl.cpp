/*
 * Keeps the set of values and replaces it whole, from the service's answer, the saved text or a
 * login's object. Each source is first converted into a separate map and swapped in only when the
 * conversion succeeded, so unreadable input leaves the old set in place. The answer is saved as
 * its raw text, so loading it later goes through the same conversion as a fresh one. Where both
 * locks are held, the fetch lock is taken before the values' lock.
 */
#include "cloud/core/ConfigurationImpl.h"

#include <ctime>
#include <exception>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/ValueFunctions.h"
#include "engine/lang/MutexLock.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

const char* const SAVED_COPY = "session_configuration";

std::string valueText(const util::JSON& value) {
    switch (value.getType()) {
        case util::JSON::Bool:
            return boolToString(value.getBool());
        case util::JSON::Number: {
            // The whole part; a negative number keeps its sign rather than
            // turning into a huge unsigned one.
            const int64_t whole = value.getInt64();
            // Negated as unsigned, because -whole would overflow for the smallest int64_t. For -5
            // the cast gives 18446744073709551611, and 0 minus that wraps to 5, so the text is
            // "-5".
            if (whole < 0) return "-" + uint64ToString(uint64_t(0) - uint64_t(whole));
            return uint64ToString(uint64_t(whole));
        }
        case util::JSON::String:
            return value.getString();
        default:
            throw CloudServiceException(
                "JSON parse error when parsing session configuration: unsupported property value type", -1);
    }
}

}  // namespace

Configuration::ConfigurationImpl::ConfigurationImpl(const lang::Ptr<Identity>& identity) : m_identity(identity) {}

Configuration::ConfigurationImpl::Values Configuration::ConfigurationImpl::convertMembers(const util::JSON& config) {
    Values values;
    for (const auto& [key, value] : config.getObject()) values[key] = valueText(value);
    return values;
}

Configuration::ConfigurationImpl::Values Configuration::ConfigurationImpl::convertText(const std::string& text) {
    util::JSON parsed;
    parsed.parse(text);
    // Not a failure: the empty set is swapped in like any other, so an answer of {} clears the
    // values.
    if (!parsed.hasObject("config")) return Values();
    return convertMembers(parsed.get("config"));
}

std::string Configuration::ConfigurationImpl::get(const std::string& key) {
    lang::MutexLock lock(m_valuesMutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

std::string Configuration::ConfigurationImpl::fetch(const std::string& key) {
    {
        lang::MutexLock fetching(m_fetchMutex);
        // Tested under the fetch lock: of two first callers, the second waits here, then finds the
        // time set and goes straight to the lookup.
        if (m_lastFetchTime == 0) fetchConfiguration();
    }
    return get(key);
}

void Configuration::ConfigurationImpl::fetchConfiguration() {
    lang::MutexLock fetching(m_fetchMutex);
    // Before anything else: a failed fetch counts as done too.
    m_lastFetchTime = int64_t(time(nullptr));
    // Outside the try blocks, so the client's own exception reaches the caller with its code; only
    // later failures are replaced by the general message.
    const net::HttpResponse response =
        AuthenticatedHttpClient().get(m_identity.get(), HalvernRequest("configuration", "1.0", "sessions/my"), 0);
    Values fresh;
    try {
        fresh = convertText(response.body);
    } catch (const std::exception&) {
        throw CloudServiceException("Unable to parse configuration response", -1);
    }
    {
        lang::MutexLock lock(m_valuesMutex);
        // fresh now holds the old set, which is freed at the end of the method, after the values'
        // lock is released.
        m_values.swap(fresh);
    }
    try {
        CloudRegistry().write(SAVED_COPY, response.body);
    } catch (const std::exception&) {
        throw CloudServiceException("Unable to parse configuration response", -1);
    }
}

void Configuration::ConfigurationImpl::loadConfigrationFromCache() {
    try {
        const std::string text = CloudRegistry().read(SAVED_COPY);
        // No copy saved yet: nothing to load.
        if (text.empty()) return;
        Values saved = convertText(text);
        lang::MutexLock lock(m_valuesMutex);
        m_values.swap(saved);
    } catch (const std::exception&) {
        // No usable copy: the values stay.
    }
}

void Configuration::ConfigurationImpl::readConfiguration(const util::JSON& config) {
    // Takes no fetch lock, so a login need not wait for a running fetch; whichever swaps last
    // wins. m_lastFetchTime is left alone, so a later fetch (key) can still ask the service.
    Values fresh = convertMembers(config);
    lang::MutexLock lock(m_valuesMutex);
    m_values.swap(fresh);
}

}  // namespace qcs
