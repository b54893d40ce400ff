/*
 * Builds HTML by joining strings, with the content taken as markup and not escaped.
 */
#include "cloud/ads/WrapHtml.h"

namespace qcs::ads {

std::string wrapHtml(const std::string& content, bool fill) {
    std::string page =
        "<html><head><meta name=\"viewport\" content=\"initial-scale=1, user-scalable=no\" />"
        "<style type=\"text/css\">html{";
    // A percentage height is taken from the parent, so html, body and the table each need 100% for
    // the table to reach the page's full height.
    if (fill) page += "height:100%;width:100%;";
    page += "margin:0;padding:0;border:0;}body{";
    if (fill) page += "height:100%;width:100%;";
    page +=
        "margin:0;padding:0;border:0;-webkit-user-select:none;-webkit-touch-callout:none;"
        "-webkit-tap-highlight-color: rgba(0,0,0,0);}</style></head><body>";
    // "midle" as the pages have always been written.
    if (fill)
        page +=
            "<table style='height:100%;width:100%;margin:0;padding:0;border:0'><tr>"
            "<td style='vertical-align:midle;text-align:center'>";
    page += content;
    if (fill) page += "</td></tr></table>";
    page += "</body></html>";
    return page;
}

std::string escapeHtmlAttribute(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // One pass over the input, so the ampersand of an entity just written is not escaped
        // again: a&"b gives a&amp;&quot;b.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c; break;
        }
    }
    return out;
}

}  // namespace qcs::ads
