#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/lang/String.h"
#include "engine/pf/UrlOpener.h"

namespace pf {

// Records the URLs instead of opening them; answers as configured.
class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return openResult && canOpen(url);
    }
    bool canOpen(const std::string& url) override {
        asked.push_back(url);
        size_t colon = url.find(':');
        return colon != std::string::npos && schemes.count(lang::toLowerCase(url.substr(0, colon))) > 0;
    }

    // Schemes some application takes (lower case; URLs match in any case).
    std::set<std::string> schemes = {"http", "https", "mailto", "file"};
    // False: the system refuses every URL.
    bool openResult = true;
    std::vector<std::string> opened;
    std::vector<std::string> asked;
};

}  // namespace pf
