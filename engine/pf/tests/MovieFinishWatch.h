#pragma once

#include "engine/pf/video/FFmpegMovie.h"

namespace pf_test {

// Plays a movie as soon as it can and keeps how it finished.
struct MovieFinishWatch : pf::MovieBackend::Observer {
    int reason = -1;
    pf::MovieBackend::Error error;
    void movieLoadStateChanged(pf::MovieBackend* movie) override {
        if (movie->getLoadState() & pf::MovieBackend::LOAD_STATE_PLAYABLE) movie->play();
    }
    void moviePlaybackStateChanged(pf::MovieBackend*) override {}
    void moviePlaybackDidFinish(pf::MovieBackend*, int r, const pf::MovieBackend::Error* e) override {
        reason = r;
        if (e) error = *e;
    }
};

}  // namespace pf_test
