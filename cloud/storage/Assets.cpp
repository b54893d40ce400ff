/*
 * Forwards the facade's calls to one of two implementations, picked once at construction. The
 * implementation holds the load state and does the work, so results, exceptions and posted
 * callbacks come from there unchanged.
 */
#include "cloud/storage/Assets.h"

#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/NewAssetsImpl.h"
#include "cloud/storage/OldAssetsImpl.h"

namespace qcs {

Assets::Assets(Identity* identity, int implementation) {
    // Checked before an implementation is built, since AssetsImpl requires an identity that is not
    // null.
    if (!identity) throw CloudServiceException("Assets::Assets: Invalid 'identity' parameter.");
    if (implementation == 1)
        m_impl = std::make_unique<NewAssetsImpl>(identity);
    else
        m_impl = std::make_unique<OldAssetsImpl>(identity);
}

// Defined here because the header only declares AssetsImpl, and unique_ptr needs the complete type
// to delete it.
Assets::~Assets() = default;

std::map<std::string, std::string> Assets::load(const std::vector<std::string>& names) {
    return m_impl->load(names);
}

void Assets::load(const std::vector<std::string>& names, const LoadSuccess& onSuccess, const Error& onError,
                  const Progress& onProgress) {
    m_impl->load(names, onSuccess, onError, onProgress);
}

void Assets::loadMetadata(const std::vector<std::string>& names, const MetadataSuccess& onSuccess,
                          const Error& onError) {
    m_impl->loadMetadata(names, onSuccess, onError);
}

void Assets::loadMetadata(const MetadataSuccess& onSuccess, const Error& onError) {
    m_impl->loadMetadata(onSuccess, onError);
}

std::string Assets::getCachedPath(const std::string& name) {
    return m_impl->getCachedPath(name);
}

std::string Assets::getCachedHash(const std::string& name) {
    return m_impl->getCachedHash(name);
}

void Assets::setPlainHttpAllowed(bool allowed) {
    // Read when a download starts, so set it before calling load; copies that are already current
    // are not affected.
    m_impl->plainHttpAllowed = allowed;
}

}  // namespace qcs
