/*
 * Connects HTTP downloads to the scheme registry: both schemes share one opener, which returns a
 * newly allocated stream for the URI's text.
 */
#include "engine/net/HttpSchemes.h"

#include "engine/io/SchemeRegistry.h"
#include "engine/io/URI.h"
#include "engine/net/HttpFileInputStream.h"

namespace net {

namespace {

io::InputStream* openHttp(const io::URI& uri) {
    return new HttpFileInputStream(uri.toString());
}

}  // namespace

void registerHttpSchemes() {
    io::registerInputScheme("http", &openHttp);
    io::registerInputScheme("https", &openHttp);
}

}  // namespace net
