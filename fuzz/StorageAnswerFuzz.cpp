// Any bytes as an answer of the storage or an asset service: every reader
// either gives a result or fails with its own cloud failure (-2 for the
// storage's, -1 for the assets'), never anything else; the readers of one
// storage answer agree with each other, and asset records are never empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/NewAssetsImpl.h"
#include "cloud/storage/ParseAssetInfo.h"
#include "cloud/storage/StorageImpl.h"
#include "cloud/storage/StorageJsonParser.h"
#include "engine/lang/Exception.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

template <class Read>
bool reads(Read read, int code) {
    try {
        read();
        return true;
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == code);
        return false;
    }
}

void storageAnswer(const std::string& body) {
    using qcs::StorageJsonParser;
    std::string setHash, encoding;
    std::pair<std::string, std::string> got;
    const bool set = reads([&] { setHash = StorageJsonParser::parseSetResponse(body); }, -2);
    const bool get = reads([&] { got = StorageJsonParser::parseGetResponse(body); }, -2);
    const bool enc = reads([&] { encoding = StorageJsonParser::parseEncoding(body); }, -2);
    if (get) check(set && got.first == setHash);
    if (set) check(enc);
    if (!get) return;
    try {
        qcs::StorageImpl::decodeValue(got.second, encoding);
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == -2);
    } catch (const lang::Exception&) {
        // Text that is not base64.
    }
}

void assetAnswer(const std::string& text) {
    std::map<std::string, qcs::Assets::AssetInfo> assets;
    if (reads([&] { assets = qcs::parseAssetInfo(text); }, -1)) {
        for (const auto& [name, info] : assets) check(!name.empty() && name == info.name && !info.url.empty());
    }
    reads([&] { qcs::NewAssetsImpl::parseFailedAssets(text); }, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    storageAnswer(bytes);
    assetAnswer(bytes);
    return 0;
}
