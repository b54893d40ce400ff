#include "cloud/core/WebCache.h"

namespace qcs {

void setWebCacheEnabled(bool) {}

}  // namespace qcs
