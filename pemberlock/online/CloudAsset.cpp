/*
 * Downloads one named cloud file on a detached thread and carries its progress back through
 * events. startDownload launches a worker that posts ASSET_DOWNLOAD_STATUS under the asset's id.
 * Every asset's listener hears it, but onDownloadStatus changes only the one whose id matches.
 * Status and path sit behind one process-wide mutex, and s_inFlight counts the workers that have
 * not finished.
 */
#include "pemberlock/online/CloudAsset.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/Assets.h"
#include "engine/lang/Log.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/event/Events.h"
#include "pemberlock/online/QuilmAssetService.h"

namespace {

std::atomic<int> s_inFlight{0};

// Guards every asset's status and path (the scripts read them while the
// events change them).
lang::Mutex& assetLock() {
    static lang::Mutex lock;
    return lock;
}

}  // namespace

CloudAsset::CloudAsset(std::string name, qcs::Identity* identity, unsigned long id)
    : m_name(std::move(name)), m_identity(identity), m_id(id) {
    m_statusLink = lang::event::listen(ASSET_DOWNLOAD_STATUS, [this](unsigned long eventId, ECloudAssetStatus status) {
        onDownloadStatus(eventId, status);
    });
}

CloudAsset::~CloudAsset() {
    // Released by hand: as the first declared member it would otherwise be destroyed last, after
    // m_name and m_path, which its handler uses.
    m_statusLink = nullptr;
}

std::string CloudAsset::getPath() const {
    lang::MutexLock lock(assetLock());
    return m_path;
}

CloudAsset::ECloudAssetStatus CloudAsset::getStatus() const {
    lang::MutexLock lock(assetLock());
    return m_status;
}

const char* CloudAsset::statusText(int status) {
    switch (status) {
        case IDLE: return "IDLE";
        case SUCCESS: return "SUCCESS";
        case DOWNLOADING: return "DOWNLOADING";
        case FAILURE: return "FAILURE";
        default: return "";
    }
}

int CloudAsset::downloadsInFlight() {
    return s_inFlight.load();
}

void CloudAsset::onDownloadStatus(unsigned long id, ECloudAssetStatus status) {
    ECloudAssetStatus mine;
    {
        lang::MutexLock lock(assetLock());
        if (id == m_id) {
            m_status = status;
            // The path is the asset's name, not the one the client returned. It is empty until a
            // first success, and a later failure leaves it as it was.
            if (status == SUCCESS) m_path = m_name;
            if (status == SUCCESS || status == FAILURE) m_downloading = false;
        }
        mine = m_status;
    }
    // Posted after the lock is released, so a listener may call getStatus or getPath. Asset 7 in
    // SUCCESS that hears (9, DOWNLOADING) keeps its state and posts (7, SUCCESS).
    lang::event::post(CLOUD_ASSET_STATUS_CHANGED, m_id, mine);
}

void CloudAsset::startDownload(bool plainHttpAllowed) {
    m_downloading = true;
    // Counted before the thread exists, so a worker that has not run yet is included.
    ++s_inFlight;
    // The worker holds only copies and a counted identity: the asset, its
    // service and the game may all be gone before it ends.
    std::thread([identity = m_identity, name = m_name, id = m_id, plainHttpAllowed] {
        lang::event::post(ASSET_DOWNLOAD_STATUS, id, DOWNLOADING);
        bool loaded = false;
        try {
            qcs::Assets assets(identity.get(), 0);
            assets.setPlainHttpAllowed(plainHttpAllowed);
            const std::map<std::string, std::string> paths = assets.load(std::vector<std::string>{name});
            const auto found = paths.find(name);
            // A load that returns without an exception still fails when the name is missing from
            // the result or its path is empty.
            loaded = found != paths.end() && !found->second.empty();
        } catch (const qcs::CloudServiceException& e) {
            lang::event::post(QuilmAssetService::CLOUD_ASSET_ERROR, id, QuilmAssetService::classify(e.what(), e.getErrorCode()));
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, "download", __LINE__, lang::log::LEVEL_WARNING,
                             "Cloud asset %s failed: %s", name.c_str(), e.what());
        }
        lang::event::post(ASSET_DOWNLOAD_STATUS, id, loaded ? SUCCESS : FAILURE);
        // Lowered after the last post: a count of zero means the final statuses have been posted.
        --s_inFlight;
    }).detach();
}
