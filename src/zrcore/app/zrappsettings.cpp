// The application's window layout, command window, directories and recent
// files in its settings file.
#include <cstring>

#include <wx/config.h>
#include <wx/menu.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

// Reads an integer key; keeps v when the key is absent or out of [lo, hi].
void ReadRanged(wxConfigBase& c, const char* key, int& v, long lo, long hi)
{
    long x = 0;
    if (c.Read(key, &x) && x >= lo && x <= hi) v = int(x);
}

ZRString ToZR(const wxString& s) { return ZRString(static_cast<const char*>(s.utf8_str())); }

// A stored log-file name that does not fit the command object's buffer is
// refused whole: a cut name would log somewhere else.
void ReadLogName(wxConfigBase& c, const char* key, char* buf, size_t size)
{
    wxString s;
    if (!c.Read(key, &s)) return;
    const wxScopedCharBuffer u = s.utf8_str();
    if (u.length() + 1 > size) return;
    std::memcpy(buf, u.data(), u.length() + 1);
}

long PackColour(const wxColour& c) { return c.IsOk() ? long(c.Red()) + 256L * c.Green() + 65536L * c.Blue() : -1; }

wxColour UnpackColour(long v)
{
    return wxColour((unsigned char)(v & 255), (unsigned char)((v >> 8) & 255), (unsigned char)((v >> 16) & 255));
}

}  // namespace

bool zrApp::ReadOptions(wxConfigBase& c, const char* group)
{
    c.SetPath(group);
    ReadRanged(c, "mainX", mainX, -100000, 1000000);
    if (mainX < 1) mainX = 0;
    ReadRanged(c, "mainY", mainY, -100000, 1000000);
    if (mainY < 1) mainY = 0;
    mainSizeKept = c.HasEntry("mainWidth") && c.HasEntry("mainHeight");
    ReadRanged(c, "mainWidth", mainWidth, 1, 10000);
    ReadRanged(c, "mainHeight", mainHeight, 1, 10000);
    projectWidthKept = c.HasEntry("projectWindowWidth");
    ReadRanged(c, "projectWindowWidth", projectWindowWidth, 1, 10000);
    ReadRanged(c, "projectWindowHeight", projectWindowHeight, 1, 10000);
    ReadRanged(c, "projectWindowAlign", projectWindowAlign, 1, 10000);
    ReadRanged(c, "cmdlineWindowWidth", cmdlineWindowWidth, 1, 10000);
    ReadRanged(c, "cmdlineWindowHeight", cmdlineWindowHeight, 1, 10000);
    ReadRanged(c, "cmdlineWindowAlign", cmdlineWindowAlign, 1, 10000);
    ReadRanged(c, "cmdlineWindowShown", cmdlineWindowShown, 0, 1);
    ReadRanged(c, "projectWindowShown", projectWindowShown, 0, 1);
    bool snd = mSoundEnabled;
    if (c.Read("SoundsEnabled", &snd)) mSoundEnabled = snd;
    int prio = mCPULevel;
    ReadRanged(c, "cpuPriority", prio, 1, 5);
    setCPUPriority(prio);

    wxString s;
    if (c.Read("startupDir", &s)) getStartupDir() = ToZR(s);
    if (!getStartupDir().Empty()) {
        sSetCWD(getStartupDir());
    } else if (c.Read("currentDir", &s) && !s.empty()) {
        sSetCWD(ToZR(s));
    }
    if (c.Read("materialDir", &s)) getMaterialDir() = ToZR(s);
    long diag = 0;
    if (c.Read("diagnosticlevel", &diag)) calcDiagnostics.setLevel(int(diag));

    c.SetPath("commandline");
    const long bg = c.Read("bgColour", -1L), fg = c.Read("fgColour", -1L), pt = c.Read("pointSize", -1L),
               style = c.Read("fontStyle", -1L), weight = c.Read("fontWeight", -1L), underl = c.Read("underlined", -1L);
    const wxString face = c.Read("faceName", wxString());
    if (m_commandObject) {
        zrCommandSettings& cs = m_commandObject->Settings();
        ReadLogName(c, "commandLogFile", cs.commandLogFile, sizeof cs.commandLogFile);
        ReadLogName(c, "outputLogFile", cs.outputLogFile, sizeof cs.outputLogFile);
        bool b;
        if (c.Read("stopOnError", &b)) cs.stopOnError = b;
        if (c.Read("pauseOnError", &b)) cs.pauseOnError = b;
        if (c.Read("stepByStep", &b)) cs.stepByStep = b;
        if (c.Read("enableRecord", &b)) cs.enableRecord = b;
    }
    if (bg != -1 && fg != -1 && pt != -1 && style != -1 && underl != -1 && pt > 0 && pt < 1000) {
        cmdFont = wxFont(int(pt), wxFONTFAMILY_DEFAULT, wxFontStyle(style), wxFontWeight(weight > 0 ? weight : 400),
                         underl != 0, face);
        cmdFgColour = UnpackColour(fg);
        cmdBgColour = UnpackColour(bg);
    }
    c.SetPath("..");

    c.SetPath("recentfiles");
    for (int n = 1; n <= ZR_MAX_RECENT_FILES; ++n) {
        if (!c.Read(wxString::Format("%d", n), &s)) break;
        const ZRString p = ToZR(s);
        bool have = false;
        for (int i = 1; i <= mRecentFiles.size(); ++i)
            if (mRecentFiles[i] == p) have = true;
        if (!have) mRecentFiles.append(p);
    }
    c.SetPath("..");
    return true;
}

bool zrApp::WriteOptions(wxConfigBase& c, const char* group)
{
    c.SetPath(group);
    c.Write("mainX", long(mainX));
    c.Write("mainY", long(mainY));
    c.Write("mainWidth", long(mainWidth));
    c.Write("mainHeight", long(mainHeight));
    c.Write("projectWindowWidth", long(projectWindowWidth));
    c.Write("projectWindowHeight", long(projectWindowHeight));
    c.Write("projectWindowAlign", long(projectWindowAlign));
    c.Write("cmdlineWindowWidth", long(cmdlineWindowWidth));
    c.Write("cmdlineWindowHeight", long(cmdlineWindowHeight));
    c.Write("cmdlineWindowAlign", long(cmdlineWindowAlign));
    c.Write("cmdlineWindowShown", long(cmdlineWindowShown));
    c.Write("projectWindowShown", long(projectWindowShown));
    c.Write("SoundsEnabled", mSoundEnabled);
    c.Write("cpuPriority", long(mCPULevel));
    c.Write("startupDir", wxString::FromUTF8(getStartupDir().Chars()));
    c.Write("currentDir", wxString::FromUTF8(sGetCWD().Chars()));
    c.Write("materialDir", wxString::FromUTF8(getMaterialDir().Chars()));
    c.Write("diagnosticlevel", long(calcDiagnostics.getLevel()));

    c.SetPath("commandline");
    c.Write("bgColour", PackColour(cmdBgColour));
    c.Write("fgColour", PackColour(cmdFgColour));
    c.Write("pointSize", long(cmdFont.IsOk() ? cmdFont.GetPointSize() : 8));
    c.Write("fontStyle", long(cmdFont.IsOk() ? cmdFont.GetStyle() : wxFONTSTYLE_NORMAL));
    c.Write("fontWeight", long(cmdFont.IsOk() ? cmdFont.GetWeight() : wxFONTWEIGHT_NORMAL));
    c.Write("underlined", long(cmdFont.IsOk() && cmdFont.GetUnderlined() ? 1 : 0));
    c.Write("faceName", cmdFont.IsOk() ? cmdFont.GetFaceName() : wxString());
    if (m_commandObject) {
        const zrCommandSettings& cs = m_commandObject->Settings();
        c.Write("commandLogFile", wxString::FromUTF8(cs.commandLogFile));
        c.Write("outputLogFile", wxString::FromUTF8(cs.outputLogFile));
        c.Write("stopOnError", cs.stopOnError);
        c.Write("pauseOnError", cs.pauseOnError);
        c.Write("stepByStep", cs.stepByStep);
        c.Write("enableRecord", cs.enableRecord);
    }
    c.SetPath("..");

    bool ok = true;
    if (zrProjectManager* pm = getProjectManager()) {
        for (int i = 1; i <= pm->getNodes().size(); ++i) {
            zrProjectNode* n = pm->getNodes()[i];
            if (!n->IsKindOf(zrProject::getStaticClassInfo())) {
                CodeError("zrApp::WriteOptions: a child of the project manager is not a project", __FILE__, __LINE__);
                ok = false;
                break;
            }
            ReorderRecent(static_cast<zrProject*>(n)->getFilename());
        }
    }
    if (ok) {
        c.SetPath("recentfiles");
        for (int n = 1; n <= mRecentFiles.size(); ++n)
            c.Write(wxString::Format("%d", n), wxString::FromUTF8(mRecentFiles[n].Chars()));
        c.SetPath("..");
    }
    c.SetPath("..");
    return ok;
}

void zrApp::ReorderRecent(const ZRString& path)
{
    if (sFileNameOnly(path).Empty()) return;
    for (int i = 1; i <= mRecentFiles.size(); ++i) {
        if (mRecentFiles[i] == path) {
            mRecentFiles.erase(i);
            break;
        }
    }
    mRecentFiles.insert(1, path);
    while (mRecentFiles.size() > ZR_MAX_RECENT_FILES) mRecentFiles.erase(mRecentFiles.size());
}

void zrApp::InsertOrReorderRecentList(const ZRString& path)
{
    ReorderRecent(path);
    UpdateRecentFilesEntries(mFileMenu);
}

void zrApp::EraseFromRecentList(const ZRString& path)
{
    for (int i = 1; i <= mRecentFiles.size(); ++i) {
        if (mRecentFiles[i] == path) {
            mRecentFiles.erase(i);
            break;
        }
    }
    UpdateRecentFilesEntries(mFileMenu);
}

void zrApp::UpdateRecentFilesEntries(wxMenu* menu)
{
    if (!menu) return;
    int sepBefore = -1;
    for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
        wxMenuItem* it = menu->FindItemByPosition(i);
        if (it->GetId() == ZRID_RECENT_FIRST && i > 0 && menu->FindItemByPosition(i - 1)->IsSeparator())
            sepBefore = int(i - 1);
    }
    if (sepBefore >= 0) menu->Destroy(menu->FindItemByPosition(size_t(sepBefore)));
    for (int id = ZRID_RECENT_FIRST; id <= ZRID_RECENT_LAST; ++id)
        if (menu->FindItem(id)) menu->Destroy(id);
    for (int n = 1; n <= mRecentFiles.size(); ++n) {
        if (n == 1) menu->AppendSeparator();
        const wxString label =
            wxString::Format("%s%d %s", n < 10 ? "&" : "", n, wxString::FromUTF8(mRecentFiles[n].Chars()));
        menu->Append(ZRID_RECENT_FIRST - 1 + n, label);
    }
}
