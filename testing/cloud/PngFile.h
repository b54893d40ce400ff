#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

// A PNG file of width x height pixels, 8 bits a channel: pixels holds the
// rows top to bottom, 3 bytes a pixel (RGB) or 4 (RGBA) as channels says.
std::string pngFile(int width, int height, int channels, const std::string& pixels);

// The same from 0xAARRGGBB words, with their alpha.
std::string pngFile(int width, int height, const std::vector<uint32_t>& argb);

}  // namespace localcloud
