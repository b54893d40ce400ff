#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace localcloud {

// The cloud's own pages, the files of testing/cloud/pages built into the
// program (so a fresh checkout's tessel-cloud serves them from anywhere).
struct EmbeddedFile {
    const char* path;
    const unsigned char* bytes;
    unsigned long size;
};
extern const EmbeddedFile CLOUD_PAGES[];

class CloudPages {
public:
    // A file by its path under pages/ ("channel/index.html"); none for a
    // path that names no file.
    static std::optional<std::string_view> file(const std::string& path);
    // An HTML file with each <link rel="stylesheet" href="NAME"> and
    // <script src="NAME"></script> of a file beside it put inline: the page
    // is one answer, which needs no sub-resource (the headless page loads
    // none, and the real engine's sub-resources pass no loader of ours).
    // Throws std::out_of_range when the page or a file it names is missing.
    static std::string inlined(const std::string& path);
    // The content type of a page file by its name's ending.
    static std::string contentType(const std::string& path);
};

}  // namespace localcloud
