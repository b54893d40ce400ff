#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace localcloud {

// The cloud's own reading of "name=value&name=value" text (queries and
// x-www-form-urlencoded bodies), independent of cpp-httplib's sorted maps:
// pairs keep the order and the repeats of the text.
class PercentDecoder {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // "%XX" (either case) becomes its byte; a "%" not followed by two hex
    // digits is kept as it stands. With plusIsSpace (forms) "+" becomes a
    // space; in a query it stays "+".
    static std::string decode(std::string_view text, bool plusIsSpace);

    // The pairs as written, nothing decoded: split at "&", then at the first
    // "=" (a part without "=" is a name with an empty value). Empty parts
    // ("a=1&&b=2", a trailing "&") are skipped.
    static Pairs split(std::string_view text);

    // split() with names and values decoded.
    static Pairs decodePairs(std::string_view text, bool plusIsSpace);
};

}  // namespace localcloud
