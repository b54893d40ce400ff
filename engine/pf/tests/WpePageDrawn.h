#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/pf/webview/WpePageBackend.h"

namespace pf_test {

// Steps the host (step() must pump the engine) until the page's newest
// frame shows all it holds once whole: its document, fonts and images
// loaded and its animations held at their start, then a mark it is given
// at its top-left pixel seen in a frame, then a frame without the mark
// again, painted after all of that. A picture taken then is the same on a
// fast machine and a slow one. False when the page closed or the time ran
// out first.
inline bool untilPageDrawnWhole(pf::WpePageBackend& page, const std::function<void()>& step,
                                double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto timeLeft = [&] { return !page.isClosed() && std::chrono::steady_clock::now() < end; };
    auto until = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (!timeLeft()) return false;
            step();
        }
        return true;
    };
    // Both scripts may run more than once: an answer that misses a tick's
    // wait is not kept, so the script is asked again a few steps later.
    auto ask = [&](const char* script, const char* want) {
        for (;;) {
            const std::optional<std::string> answer = page.evaluateScript(script);
            if (answer && *answer == want) return true;
            for (int i = 0; i < 10; ++i) {
                if (!timeLeft()) return false;
                step();
            }
        }
    };
    const char* const mark =
        "(function () {"
        " if (document.readyState !== 'complete' || document.fonts.status !== 'loaded' ||"
        "     !Array.prototype.every.call(document.images, function (i) { return i.complete; })) return 'wait';"
        " document.getAnimations().forEach(function (a) { a.pause(); a.currentTime = 0; });"
        " if (!document.getElementById('tessel-drawn-mark')) {"
        "  var m = document.createElement('div'); m.id = 'tessel-drawn-mark';"
        "  m.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;margin:0;padding:0;border:0;"
        "background:#01fe02;opacity:1;z-index:2147483647;pointer-events:none';"
        "  document.documentElement.appendChild(m); }"
        " return 'marked'; })()";
    const char* const unmark =
        "(function () { var m = document.getElementById('tessel-drawn-mark'); if (m) m.remove();"
        " return 'gone'; })()";
    auto markShown = [&] {
        const std::vector<uint8_t>& bgra = page.getFramePixels();
        return bgra.size() >= 4 && bgra[0] == 0x02 && bgra[1] == 0xfe && bgra[2] == 0x01;
    };
    return ask(mark, "marked") && until(markShown) && ask(unmark, "gone") && until([&] { return !markShown(); });
}

}  // namespace pf_test
