#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's keys and credentials. Their values are settings of the build
// (cmake/Settings.cmake); each is built at run time from the generated
// settings, once, and never logged or shown.

// The 32-byte AES-256 key of the bundle's encrypted data files.
const std::vector<uint8_t>& getDataFileKey();
// The 32-byte AES-256 key of the saved tables in the app-data folder.
const std::vector<uint8_t>& getSaveDataKey();
// The 20-character application key of the analytics back end.
const char* getAnalyticsKey();
// Writes the 19-character cloud client secret into out.
void getCloudClientSecret(std::string& out);
