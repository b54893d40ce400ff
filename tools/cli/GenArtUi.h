#pragma once

#include <string>
#include <vector>

namespace genart {

// `tessel gen-art ui OUTDIR`: the artwork of the cloud's views, drawn from
// code into the folders the views read their images from (relative to the
// bundle's "halverndata/images/"): identity/ for the login views, agequery/
// for the age gate, socialnetwork/ for the sharing card, ads/ for the ads'
// player, pages and in-app browser, channel/ for the channel's video player
// and its age-rating badges. A pressed ("_down", "_press") face is always darker than its
// normal one. Throws std::invalid_argument for bad arguments and
// std::runtime_error when OUTDIR cannot be made or written.
int uiArt(const std::vector<std::string>& rest);

}  // namespace genart
