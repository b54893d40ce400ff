#pragma once

#include <string>

namespace io {

// The three roots every engine file lies under: the bundle (read-only game
// data), the application data (saves, settings) and the cache. Until they
// are set, the bundle and app-data roots are "." and the cache root is the
// app-data root joined with "Tessel-Cache" (filled in on first use).
void setBundleRoot(const std::string& folder);
void setAppDataRoot(const std::string& folder);
void setCacheRoot(const std::string& folder);
std::string& getBundleRoot();
std::string& getAppDataRoot();
std::string& getCacheRoot();

// Sets the roots of a Linux install, each ending in "/":
//   bundle   $TESSEL_BUNDLE_ROOT, else the folder "bundle" next to the executable;
//   app data $TESSEL_APPDATA_ROOT, else $XDG_DATA_HOME/<app> (~/.local/share/<app>);
//   cache    $TESSEL_CACHE_ROOT, else $XDG_CACHE_HOME/<app> (~/.cache/<app>).
// The app-data and cache folders are created (mode 0700) when missing.
// Throws io::IOException, and sets nothing, when HOME is needed but not set
// or when the app-data or cache folder fails io::checkPrivateFolder: no
// shared place stands in for the user's own.
void initDefaultRoots(const std::string& appName = "pemberlock");

// Throws io::IOException "Refusing the {what} folder {folder}: ..." unless
// folder is a folder of the effective user that no other user may write to
// (neither group nor others have write permission); a symbolic link in its
// place must belong to the user too.
void checkPrivateFolder(const std::string& folder, const std::string& what);

// Refuses a path that comes from outside input and would leave its root:
// one with a NUL byte or a ".." segment, or that is absolute once its one
// optional leading "/" is dropped. Throws io::IOException. A ":" is an
// ordinary character here: there are no drives.
void checkRelativePath(const std::string& relative);

// The full path of a path relative to root, after checkRelativePath: one
// leading "/" is dropped, then the two are joined with io::PathName.
std::string rootPath(const std::string& root, const std::string& relative);

// Device backup does not exist on this platform: nothing to mark.
void setExcludeFromBackupFlag_iOS(const std::string& path, bool exclude);

}  // namespace io
