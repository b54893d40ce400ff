/*
 * Keeps one process-wide movie factory; create falls back to the simulated movie when no factory
 * is set or when it returns null, so a factory can decline single addresses.
 */
#include "engine/pf/video/MovieBackend.h"

#include "engine/pf/video/SimulatedMovie.h"

namespace pf {

const char* const MovieBackend::MEDIA_PLAYER_ERROR_DOMAIN = "MediaPlayerErrorDomain";

namespace {

MovieBackend::Factory& factory() {
    static MovieBackend::Factory f;
    return f;
}

}  // namespace

void MovieBackend::setFactory(Factory f) {
    factory() = std::move(f);
}

lang::Ptr<MovieBackend> MovieBackend::create(const std::string& url, const std::string& filePath) {
    if (factory()) {
        lang::Ptr<MovieBackend> movie = factory()(url, filePath);
        if (movie) return movie;
    }
    return lang::Ptr<MovieBackend>(new SimulatedMovie(url));
}

}  // namespace pf
