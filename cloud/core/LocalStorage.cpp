/*
 * Forwards the calls to the LocalStorageImpl that the object owns; replace goes to a static
 * function and touches no object's content.
 */
#include "cloud/core/LocalStorage.h"

#include "cloud/core/LocalStorageImpl.h"

namespace qcs {

LocalStorage::LocalStorage(const std::string& fileName) : m_impl(new LocalStorageImpl(fileName)) {}

// Defined here, where LocalStorageImpl is complete, as unique_ptr needs that to delete it.
LocalStorage::~LocalStorage() = default;

const std::string& LocalStorage::getContent() {
    return m_impl->getContent();
}

void LocalStorage::setContent(const std::string& content) {
    m_impl->setContent(content);
}

void LocalStorage::commit() {
    m_impl->commit();
}

void LocalStorage::replace(const std::string& fileName, const std::string& content,
                           std::vector<unsigned char>& buffer) {
    LocalStorageImpl::replace(fileName, content, buffer);
}

}  // namespace qcs
