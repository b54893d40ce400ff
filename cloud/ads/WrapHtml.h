#pragma once

#include <string>

namespace qcs::ads {

// The page an ad's inline content is shown in; with fill, the content is
// centred in a table filling the page.
std::string wrapHtml(const std::string& content, bool fill);

// Text made safe inside a double-quoted HTML attribute.
std::string escapeHtmlAttribute(const std::string& text);

}  // namespace qcs::ads
