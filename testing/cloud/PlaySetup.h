#pragma once

#include <string>
#include <vector>

namespace localcloud {

class LocalCloud;

// Readies a started cloud for the game and the developer CLI, as the program
// tessel-cloud does at every start: the session configuration's channel
// addresses ("channel.base_url", "channel.front_url", "channel.sharing_url")
// point at this cloud, keeping the configuration's other keys; every file of
// filesDir (its regular files with names of letters, digits and "._-", at
// most 64 MiB each) is put on the file host under its name, the game's remote
// configuration among them; and the game's hint placement "hint_video"
// answers a rewarded video ad whose reward is the voucher "hint". The video is
// filesDir's "hint_video.mp4", else a stand-in the simulated player plays.
// The channel's default list, unless it holds videos other than these,
// lists filesDir's channel clips ("channel_levels.mp4", "channel_tips.webm")
// at this cloud's address, with their thumbnails ("channel_levels.png",
// "channel_tips.png"). The shelf's placement "MainMenuPromo" answers its
// catalog with its pictures (putShelfCatalog), the games' icons filesDir's
// "shelf_icons.json" and "shelf_icons.png" when it has both.
// Running it again changes nothing. Returns what it could not do (a file it
// could not read), one text each.
std::vector<std::string> setUpForPlay(LocalCloud& cloud, const std::string& filesDir);

}  // namespace localcloud
