#pragma once

namespace qcs {

// The switch of the web cache that answers https GET requests of web views
// from disk on the phone system this client was first built for. Linux has
// no URL-loading system for such a cache to plug into, and the web views here
// fetch their pages themselves: the cache stays off and the switch changes
// nothing.
void setWebCacheEnabled(bool enabled);

}  // namespace qcs
