// Test doubles shared by the waveguide tests: the application's project
// node as far as the tests need it, a command interpreter rooted at the
// project manager, and a mode list that records what it is asked.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/waveguides/wgmodelist.h"
#include "zrcore/object/zrcommand.h"

namespace wgtest {

// A waveguide project stored as a "tessolan_prj" block of child nodes.
class TestPrj : public wgProject {
public:
    static ZRObject* Make() { return new TestPrj; }
    static inline zrClassInfo cinfo{"TestPrj", &wgProject::cinfo_wgProject, nullptr, Make};
    static TBlockSig Sig() { return TBlockSig{"tessolan_prj", 1, 0}; }
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(Sig(), true)) return false;
        CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(Sig(), getName().Chars(), nullptr);
        WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};

// A command interpreter that keeps the output of the last Run.
class RecordingInterp : public ZRCommandBase {
public:
    bool OnParseCommand(const char*, const char* output, int mode) override
    {
        if (mode == 2 && output) last += output;
        return true;
    }
    std::string Run(const std::string& text)
    {
        last.clear();
        Execute(text.c_str());
        return last;
    }
    std::string last;
};

// Runs commands with the project manager as "app".
class AppInterp : public RecordingInterp {
public:
    ZRObject* FindInApp(const char* name) override
    {
        return std::strcmp(name, "app") == 0 ? zrProjectManager::getProjectManager() : nullptr;
    }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "app") == 0; }
};

// Runs commands on one object published under one name.
class NamedInterp : public RecordingInterp {
public:
    NamedInterp(const char* name, ZRObject& o) : mName(name), mObject(o) {}
    ZRObject* FindInApp(const char* name) override { return mName == name ? &mObject : nullptr; }
    bool IsKeyword(const char* name) override { return mName == name; }

private:
    std::string mName;
    ZRObject& mObject;
};

// A layer (or fibre ring) of explicit index and loss (1/cm).
inline wgLayer Layer(double size, double n, double loss = 0)
{
    wgLayer l;
    l.size = size;
    l.nr = zrParameter<double>(n);
    l.alphaCM = zrParameter<double>(loss);
    return l;
}

// A slab from (thickness, index) pairs, bottom first.
inline zrRefPtr<wgSlabWG> Slab(std::initializer_list<std::pair<double, double>> layers)
{
    zrRefPtr<wgSlabWG> s(new wgSlabWG);
    for (const auto& l : layers) s->AppendLayer(Layer(l.first, l.second));
    return s;
}

// Records what the guide and its node ask of their mode list; its settings
// block holds one number.
class FakeList : public wgEVlist {
public:
    static inline std::vector<std::string> calls;
    void SetWGuide(WGuide* g, Materbase*) override { calls.push_back(g ? "bind" : "unbind"); }
    void SetMaterbase(Materbase* d) override { db = d; }
    Materbase* GetMaterbase() const override { return db; }
    void Clear() override { calls.push_back("clear"); }
    void CopySettingsFrom(zrNameSpace*, const wgEVlist& src) override
    {
        calls.push_back("copy");
        setting = static_cast<const FakeList&>(src).setting;
    }
    bool ReadSettingsTB(TextBlock& b) override
    {
        calls.push_back("read");
        if (!b.StartRead(TBlockSig{"zidod_parms", 1, -1}, false)) return false;
        b.scanline("setting %d", &setting);
        b.EndRead();
        return true;
    }
    void WriteSettingsTB(TextBlock& b) override
    {
        b.StartWrite(TBlockSig{"zidod_parms", 1, 0}, "", nullptr);
        b.writeline("setting %d", setting);
        b.EndWrite();
    }
    void ResetSolver() override { calls.push_back("reset"); }
    void SetProfileGrid(int x, int y) override
    {
        nx = x;
        ny = y;
    }
    void SetPolish(bool on) override { polish = on; }
    bool GetPolish() const override { return polish; }
    bool GetPolishReady() const override { return ready; }
    void ClearPolishReady() override { ready = false; }

    Materbase* db = nullptr;
    int setting = 0, nx = 0, ny = 0;
    bool polish = false, ready = false;
};

inline void InstallFakeList()
{
    wgSetEVlistFactory([] { return std::unique_ptr<wgEVlist>(new FakeList); });
}

}  // namespace wgtest
