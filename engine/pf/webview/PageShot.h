#pragma once

#include <string>

namespace gr {
class Context;
}

namespace pf {

// One page rendered by the real engine and drawn with our renderer: how a
// developer checks a creative or the channel page (`tessel web shot`).
struct PageShot {
    std::string url;       // an http(s) address, or
    std::string html;      // a page given as text (with url as its base)
    int width = 640;       // points, the view's size
    int height = 480;
    int waitMs = 0;        // after the load finished
    std::string script;    // run in the page after the wait
    double timeoutSeconds = 30;

    // Loads the page into a web view covering the context's top-left, waits
    // for the load and a frame drawn after the wait and the script, then
    // clears the context and draws the page onto it. False, with why, when
    // the engine does not start, the load fails or time runs out.
    bool render(gr::Context& context, std::string& why) const;
};

}  // namespace pf
