// The settings file of an application: a file configuration under the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), folder of
// the vendor, file of the application ("Veltrane/TESSOLAN.conf").  It is
// written whole to a temporary file beside it and renamed over it, so a
// crash while saving never leaves half a file.
#ifndef ZRCORE_APP_ZRAPPCONFIG_H
#define ZRCORE_APP_ZRAPPCONFIG_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <memory>
#include <string>

#include <wx/fileconf.h>

// The file that vendor/application's settings live in (nothing created).
std::string zrAppConfigPath(const char* vendor, const char* application);

class zrAppConfig {
public:
    // Reads the file (an absent or unreadable file gives empty settings).
    explicit zrAppConfig(const std::string& path);
    zrAppConfig(const char* vendor, const char* application);
    ~zrAppConfig();
    zrAppConfig(const zrAppConfig&) = delete;
    zrAppConfig& operator=(const zrAppConfig&) = delete;

    wxFileConfig& config() { return *mConfig; }
    const std::string& path() const { return mPath; }
    // Writes the settings atomically; false (file unchanged) on failure.
    bool Save();

private:
    std::string mPath;
    std::unique_ptr<wxFileConfig> mConfig;
};

ZRCORE_API_END
#endif
