#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/lang/Ptr.h"

namespace util {
class JSON;
}

namespace qcs {

class Identity;

// The session configuration of one identity: a flat set of (key, value)
// strings the cloud hands the client for the session (switches and
// addresses for other subsystems). It starts from the copy the last
// successful fetch saved (member "session_configuration" of the registry's
// "cloud" section), takes the "config" object of each session login, fetches
// the set from the configuration service on demand, and answers lookups at
// once or, with callbacks, on the main thread. Every change replaces the
// whole set.
//
// Any thread may call any operation. A lookup never waits for a fetch: the
// request runs without the values' lock, which is taken only to swap the new
// set in. Fetches run one at a time.
class Configuration {
public:
    using SuccessCallback = std::function<void(const std::string& key, const std::string& value)>;
    using ErrorCallback = std::function<void(const std::string& message)>;

    class ConfigurationImpl;

    // identity: the device-level identity whose access token (level 0)
    // authenticates the fetch; kept by shared ownership, so an asynchronous
    // fetch may outlive this object. Values start empty; nothing is read.
    explicit Configuration(const lang::Ptr<Identity>& identity);
    virtual ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // get (key), preceded by fetchConfiguration when no fetch has started yet
    // in this configuration's life (a failed one counts); its failure passes
    // to the caller. Blocks while it fetches: not for the main thread.
    virtual std::string fetch(const std::string& key);
    // The value of key, or "".
    virtual std::string get(const std::string& key);
    // fetch (key) on a thread of its own; returns at once. Exactly one of the
    // callbacks runs later on the main thread: onSuccess (key, value), or
    // onError (message) for any failure. An empty callback is skipped.
    virtual void fetch(const std::string& key, const SuccessCallback& onSuccess, const ErrorCallback& onError);
    // Fetches the set from the configuration service, blocking; on success
    // it replaces the values and the saved copy. A transport failure or a
    // status outside 200 to 299 throws the authenticated client's
    // qcs::CloudServiceException; an answer that does not convert throws
    // qcs::CloudServiceException "Unable to parse configuration response"
    // (-1). Either way values and saved copy stay as they were.
    virtual void fetchConfiguration();
    // Replaces the values with the saved copy; a missing or bad copy changes
    // nothing. Never fails.
    virtual void loadConfigrationFromCache();
    // Replaces the values with the members of config (the "config" object of
    // a session login). Throws util::JSON::BadType when it is not an object,
    // qcs::CloudServiceException for a member that does not convert;
    // nothing changes then.
    virtual void readConfiguration(const util::JSON& config);

private:
    std::shared_ptr<ConfigurationImpl> m_impl;
};

}  // namespace qcs
