/*
 * Forwards the configuration's operations to a shared ConfigurationImpl and adds the asynchronous
 * fetch. That one runs the blocking fetch on a detached thread and hands the outcome to the main
 * thread as a posted call. The thread holds its own reference to the implementation and never
 * touches this object, which may be destroyed meanwhile.
 */
#include "cloud/core/Configuration.h"

#include <exception>
#include <utility>

#include "cloud/core/ConfigurationImpl.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"

namespace qcs {

namespace {

void postToMain(lang::event::Function call) {
    lang::event::post(lang::event::CALL_FUNCTION, call);
}

// The message travels as a copy, since the exception it came from is gone by the time the main
// thread runs the call.
void postError(const Configuration::ErrorCallback& onError, const std::string& message) {
    postToMain([onError, message] {
        if (onError) onError(message);
    });
}

}  // namespace

Configuration::Configuration(const lang::Ptr<Identity>& identity)
    : m_impl(std::make_shared<ConfigurationImpl>(identity)) {}

Configuration::~Configuration() = default;

std::string Configuration::fetch(const std::string& key) {
    return m_impl->fetch(key);
}

std::string Configuration::get(const std::string& key) {
    return m_impl->get(key);
}

void Configuration::fetch(const std::string& key, const SuccessCallback& onSuccess, const ErrorCallback& onError) {
    std::shared_ptr<ConfigurationImpl> impl = m_impl;
    auto body = [impl, key, onSuccess, onError] {
        try {
            // If this throws, nothing has been posted yet, so the handler below posts the only
            // callback.
            const std::string value = impl->fetch(key);
            postToMain([onSuccess, key, value] {
                if (onSuccess) onSuccess(key, value);
            });
        } catch (const std::exception& e) {
            // The cloud and JSON failures, and anything else: the caller
            // hears of it rather than the process ending.
            postError(onError, e.what());
        }
    };
    try {
        // Not joinable: released at once, the thread runs detached.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(body), false));
    } catch (const std::exception& e) {
        // The thread did not start, so body reports nothing and this is the only outcome the
        // caller hears.
        postError(onError, e.what());
    }
}

void Configuration::fetchConfiguration() {
    m_impl->fetchConfiguration();
}

void Configuration::loadConfigrationFromCache() {
    m_impl->loadConfigrationFromCache();
}

void Configuration::readConfiguration(const util::JSON& config) {
    m_impl->readConfiguration(config);
}

}  // namespace qcs
