#include "zrcore/app/zrappconfig.h"

#include <cstdlib>

#include <wx/filefn.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

#include "zrcore/platform/zrfolders.h"

std::string zrAppConfigPath(const char* vendor, const char* application)
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/" + vendor + "/" + application + ".conf";
}

namespace {
std::unique_ptr<wxFileConfig> OpenConfig(const std::string& path)
{
    const wxString name = wxString::FromUTF8(path.c_str());
    if (wxFileExists(name)) {
        wxFileInputStream in(name);
        if (in.IsOk()) return std::unique_ptr<wxFileConfig>(new wxFileConfig(in));
    }
    return std::unique_ptr<wxFileConfig>(
        new wxFileConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0));
}
}  // namespace

zrAppConfig::zrAppConfig(const std::string& path) : mPath(path), mConfig(OpenConfig(path)) {}

zrAppConfig::zrAppConfig(const char* vendor, const char* application)
    : zrAppConfig(zrAppConfigPath(vendor, application))
{}

zrAppConfig::~zrAppConfig() = default;

bool zrAppConfig::Save()
{
    const size_t slash = mPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : mPath.substr(0, slash);
    if (!zrPlatformEnsurePrivateDir(dir.c_str())) return false;
    wxStringOutputStream text;
    if (!mConfig->Save(text)) return false;
    const wxScopedCharBuffer bytes = text.GetString().utf8_str();
    std::string tmp;
    FILE* f = zrPlatformCreateTempIn(dir.c_str(), ".settings", tmp);
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.length(), f) == bytes.length();
    if (!zrPlatformSyncClose(f) || !written || !zrPlatformReplaceFile(tmp.c_str(), mPath.c_str())) {
        zrPlatformRemoveFile(tmp.c_str());
        return false;
    }
    return true;
}
