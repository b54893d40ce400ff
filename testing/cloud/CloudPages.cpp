/*
 * Looks up pages in a table built into the program and can fold a page's styles and scripts into
 * its HTML. inlined() copies the page, then inlineEach edits that copy in place, once for
 * stylesheets and once for scripts, fetching each named file through needFile.
 */
#include "testing/cloud/CloudPages.h"

#include <stdexcept>

namespace localcloud {

std::optional<std::string_view> CloudPages::file(const std::string& path) {
    // The table carries no count: an entry with a null path ends it.
    for (const EmbeddedFile* f = CLOUD_PAGES; f->path != nullptr; ++f)
        if (path == f->path) return std::string_view(reinterpret_cast<const char*>(f->bytes), f->size);
    return std::nullopt;
}

namespace {

std::string_view needFile(const std::string& path) {
    const auto found = CloudPages::file(path);
    if (!found) throw std::out_of_range("the cloud has no page file " + path);
    return *found;
}

// Replaces each `open NAME close` of html by wrap(the file NAME beside it).
void inlineEach(std::string& html, const std::string& folder, const std::string& open, const std::string& close,
                const char* before, const char* after) {
    std::size_t at = 0;
    while ((at = html.find(open, at)) != std::string::npos) {
        const std::size_t nameAt = at + open.size();
        const std::size_t end = html.find(close, nameAt);
        if (end == std::string::npos) break;
        const std::string name = html.substr(nameAt, end - nameAt);
        // A slash means the file is not beside the page, and a quote means more attributes follow,
        // as in src="a.js" id="x". Such a tag stays as written.
        if (name.find('/') != std::string::npos || name.find('"') != std::string::npos) {
            at = end;
            continue;
        }
        const std::string text = std::string(before) + std::string(needFile(folder + name)) + after;
        html.replace(at, end + close.size() - at, text);
        // The search goes on behind the inserted text, so a tag quoted inside that file is not
        // expanded in this pass.
        at += text.size();
    }
}

}  // namespace

std::string CloudPages::inlined(const std::string& path) {
    std::string html(needFile(path));
    const std::size_t slash = path.rfind('/');
    // The slash is kept: "channel/index.html" gives "channel/", ready for a name to be appended.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    inlineEach(html, folder, "<link rel=\"stylesheet\" href=\"", "\">", "<style>\n", "</style>");
    inlineEach(html, folder, "<script src=\"", "\"></script>", "<script>\n", "</script>");
    return html;
}

std::string CloudPages::contentType(const std::string& path) {
    auto endsWith = [&](const char* end) {
        const std::string e(end);
        // The size test comes first because the subtraction would wrap around for a path shorter
        // than the ending.
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".svg")) return "image/svg+xml";
    if (endsWith(".png")) return "image/png";
    return "application/octet-stream";
}

}  // namespace localcloud
