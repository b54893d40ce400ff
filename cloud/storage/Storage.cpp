/*
 * Gives the blocking StorageImpl operations an asynchronous face: set and get copy their arguments
 * into a worker and return. StorageImpl normally reports the outcome itself; the fail handlers
 * here cover exceptions it lets out and threads that do not start.
 */
#include "cloud/storage/Storage.h"

#include <exception>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/PostToMainThread.h"
#include "cloud/storage/StorageImpl.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Thread.h"

namespace qcs {

namespace {

// Starts body on a detached thread. Whatever the body lets out, and a thread
// that cannot start, ends in fail: every operation reports, none ends the
// process or throws to its caller.
template <class Body, class Fail>
void runDetached(const char* what, Body body, Fail fail) {
    // fail is copied, not moved, because the catch below needs it when no thread starts. what is
    // kept as a bare pointer, so it must outlive the worker, as a string literal does.
    auto guarded = [what, body = std::move(body), fail]() {
        try {
            body();
        } catch (const std::exception& e) {
            lang::log::write("Storage", __FILE__, what, __LINE__, lang::log::LEVEL_WARNING, "%s failed: %s", what,
                             e.what());
            fail();
        }
    };
    try {
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(std::move(guarded)), false));
    } catch (const std::exception& e) {
        lang::log::write("Storage", __FILE__, what, __LINE__, lang::log::LEVEL_ERROR, "%s not started: %s", what,
                         e.what());
        // Runs on the caller's thread, unlike the call inside guarded; both handlers post to the
        // main thread, so the callback arrives the same way.
        fail();
    }
}

}  // namespace

Storage::Storage(Identity* identity, int keyScope) {
    if (!identity) throw CloudServiceException("Storage::Storage: Invalid 'identity' argument.");
    m_impl = std::make_shared<StorageImpl>(identity, keyScope);
}

// Drops only this object's share of the implementation; running workers hold their own.
Storage::~Storage() = default;

void Storage::set(const std::string& key, const std::string& value, const SetSuccess& onSuccess,
                  const SetError& onError, StorageUploadMode mode) {
    // A local copy lets the worker capture the shared pointer instead of this, which may be
    // destroyed first.
    std::shared_ptr<StorageImpl> impl = m_impl;
    runDetached(
        "set", [impl, key, value, onSuccess, onError, mode] { impl->set(key, value, onSuccess, onError, mode); },
        [key, value, onError] {
            // Tested first because calling an empty std::function throws. The server's value is
            // unknown here, so an empty string stands in for it.
            if (onError) postToMainThread([=] { onError(key, ERROR_SERVICE_NOT_AVAILABLE, value, std::string()); });
        });
}

void Storage::get(const std::string& key, const GetSuccess& onSuccess, const GetError& onError) {
    std::shared_ptr<StorageImpl> impl = m_impl;
    runDetached(
        "get", [impl, key, onSuccess, onError] { impl->get(key, onSuccess, onError); },
        [key, onError] {
            if (onError) postToMainThread([=] { onError(key, ERROR_SERVICE_NOT_AVAILABLE); });
        });
}

}  // namespace qcs
