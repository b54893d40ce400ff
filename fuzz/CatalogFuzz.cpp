// Any bytes as a catalog answer: the reader gives products or fails with a
// JSON failure, nothing else; every product it gives survives a copy (the
// JSON round trip) with its JSON form unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/payment/catalog/ParseProducts.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::string written(const qcs::catalog::Product& p) {
    util::JSON out;
    p.toJSON(out);
    return out.toString(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::vector<qcs::catalog::Product> products;
    try {
        products = qcs::catalog::parseProducts(body);
    } catch (const util::JSON::JSONException&) {
        return 0;
    }
    for (const auto& p : products) {
        qcs::catalog::Product copy(p);
        check(written(copy) == written(p));
        check(copy.getId() == p.getId() && copy.getClientData() == p.getClientData());
    }
    return 0;
}
