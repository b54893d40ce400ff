/*
 * Builds one curl share on first use and guards its data with a mutex for each kind, so that
 * transfers on different threads can use it together.
 */
#include "engine/net/CurlShare.h"

#include <cstdlib>
#include <curl/curl.h>
#include <mutex>

namespace net {

namespace {

std::mutex g_locks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    g_locks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void*) {
    g_locks[data].unlock();
}

CURLSH* makeShare() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    CURLSH* share = curl_share_init();
    if (!share) return nullptr;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

}  // namespace

// The static is initialised once even if several threads arrive together. A null from a failed
// start is kept too, so later calls don't try again.
void* CurlShare::handle() {
    // Never cleaned up: transfers may still run on detached threads while
    // the process ends.
    static CURLSH* share = makeShare();
    return share;
}

}  // namespace net
