#pragma once

#include <map>
#include <optional>
#include <string>

namespace qcs::ads {

// Small helpers the ads' player and pages share. Main thread, except the
// pure text operations (any thread).
class AdsUtils {
public:
    // Whether the ads lay themselves out for a tablet: asked once per
    // process (false on this desktop build unless set) and remembered.
    static bool interfaceIdiomIsIpad();
    // Tests: the answer from now on.
    static void setInterfaceIdiomIsIpad(bool pad);

    // "halverndata/images/ads/" + name: the bundle-relative path of an ads image.
    static std::string pathToImage(const std::string& name);

    // A playable address from a text: none for an empty text; "file://" +
    // the text when it starts with "/" (a file path, never read as a web
    // address); else the text when it is an address with a scheme (letters,
    // digits, "+", "-", "." after a first letter, then ":"); else none.
    static std::optional<std::string> stringToURL(const std::string& text);

    // The query of a URL text as key to value: none when the text holds no
    // "?" or nothing follows the first one. The part after the first "?" is
    // split at each "&"; a piece with "=" adds key (before its first "=") and
    // value (after it), undecoded, a later key replacing an earlier one;
    // pieces without "=" are skipped.
    static std::optional<std::map<std::string, std::string>> parseArgsFromURL(const std::string& text);
};

}  // namespace qcs::ads
