#pragma once

#include <string>

#include "cloud/core/Identity.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"

class QuilmAssetService;
namespace qcs {
class Identity;
}

// One named file of the cloud asset service, downloaded on a worker thread
// of its own through the cloud asset client (which keeps the file as
// "assets_service/" + name in the app-data folder). Its status and path are
// read by the scripts; every change of any asset's status makes each asset
// announce its own on CLOUD_ASSET_STATUS_CHANGED. Main thread, except the
// worker, which only posts events.
class CloudAsset : public lang::Object {
public:
    enum ECloudAssetStatus { IDLE = 0, SUCCESS = 1, DOWNLOADING = 2, FAILURE = 3 };

    // (asset id, status): posted by the workers, heard by every asset.
    static inline const lang::event::Event<void(unsigned long, CloudAsset::ECloudAssetStatus)> ASSET_DOWNLOAD_STATUS;
    // (asset id, status): posted by the assets, heard by the remote configuration.
    static inline const lang::event::Event<void(unsigned long, CloudAsset::ECloudAssetStatus)>
        CLOUD_ASSET_STATUS_CHANGED;

    CloudAsset(std::string name, qcs::Identity* identity, unsigned long id);
    ~CloudAsset() override;

    std::string getName() const { return m_name; }
    std::string getPath() const;
    ECloudAssetStatus getStatus() const;
    unsigned long getId() const { return m_id; }
    // From startDownload until its worker's last report was handled.
    bool isDownloading() const { return m_downloading; }

    // Starts the download on a detached worker, which holds the identity
    // and copies of the name and id; plainHttpAllowed false refuses a file
    // address that is plain http to a host other than this machine.
    void startDownload(bool plainHttpAllowed);

    // "IDLE", "SUCCESS", "DOWNLOADING", "FAILURE"; "" for another value.
    static const char* statusText(int status);
    // Downloads that have not ended yet, in the whole process (tests wait for them).
    static int downloadsInFlight();

private:
    void onDownloadStatus(unsigned long id, ECloudAssetStatus status);

    lang::Ptr<lang::event::Link> m_statusLink;
    std::string m_name;
    std::string m_path;
    lang::Ptr<qcs::Identity> m_identity;
    ECloudAssetStatus m_status = IDLE;
    unsigned long m_id;
    bool m_downloading = false;
};
