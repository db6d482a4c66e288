/*
 * Holds the chart settings in one shared record and moves them to and from a wxWidgets
 * configuration. The constructor gives each setting its built-in value, and zvp() hands out the
 * single live record. Saving and loading both run the Walk template over that record, with a
 * Writer or a Reader deciding which way the values travel. Walk also covers two user colour map
 * schemes that live outside the record, so loading changes them too. Entries absent from the
 * configuration leave the current values alone, which lets a partly filled group work.
 */
#include "zrcore/zentavis/zvdefaults.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <wx/config.h>

zvDefaults::zvDefaults()
{
    fontsize = 18.0f;
    markerSize = 20.0f;
    aspect = 1.0f;
    outticks = 0;
    nowinframe = 0;
    fontnum = 0;
    winx = 500;
    winy = 400;
    nxano = nyano = nzano = 7;
    numspace = 5;
    vpt = zvViewPoint{0.5f, 0.5f, 0.0f, 0.6f, 0.35f, 0.48f};
    maxx = miny = maxy = 0;
    contourlabelsize = 0.6f;
    // The pen order is not a plain count: entries 4 and 5 hold pens 6 and 5, and the tenth entry
    // goes back to pen 1.
    const int pens[10] = {1, 2, 3, 4, 6, 5, 7, 8, 9, 1};
    for (int i = 0; i < 10; ++i) {
        cursoripen[i] = pens[i];
        markstyle[i] = 0;
        linestyle[i] = 0;
    }
    axisipen[0] = 1;
    axisipen[1] = axisipen[2] = axisipen[3] = -1;
    // All twenty entries start black, so this loop has to run before the two assignments that give
    // entries 0 and 1 their own colours.
    for (zvColour& c : componentColour) c = zvColour(0, 0, 0);
    componentColour[0] = zvColour(255, 255, 255);
    // Only entry 0 gets the flag here; it is the byte that is stored under the name "transparent".
    componentColour[0].flag = 1;
    componentColour[1] = zvColour(200, 207, 227);

    const zvColour white(255, 255, 255);
    // These brace lists fill the structs by position. Reordering members in the header can move
    // values to the wrong member without a compile error, since neighbours often share a type.
    // Here widgetColour comes before wallColour, while zvGouraudProperties has them the other way
    // round.
    meshProp = zvMeshProperties{zvColour(0, 0, 255),   zvColour(191, 226, 255), zvColour(0, 122, 213),
                                zvColour(0, 0, 160),   zvColour(128, 128, 255), 0,
                                false,                 false};
    colMapProp = zvColMapProperties{3, white, zvColour(155, 155, 155), 80, 1, false, false};
    // Three components of size 1/sqrt(3), about 0.577, give a light direction of length 1, because
    // the squares add up to 3 * 1/3. The minus sign on z does not change the length.
    const float l = float(1.0 / std::sqrt(3.0));
    gorProp = zvGouraudProperties{l, l, -l, 9, zvColour(128, 128, 255), zvColour(0, 0, 160), 0, false, false};
    conProp = zvContourProperties{white, zvColour(155, 155, 155), -10.0f, zvColour(255, 0, 0), 0, false, 1, false,
                                  false};
    vecProp = zvVectorPlotProperties{white, zvColour(230, 230, 230), 20, 1, zvColour(255, 0, 0), 3, 6, true, 80, true};
    sliceProp = zvSliceProperties{white, zvColour(200, 200, 200), zvColour(220, 220, 220), zvColour(255, 0, 0), false,
                                  false, 1, 45.0, 5, false};
    type3d = 3;
    isContourShown = isColourMapShown = false;
    contourPosition = colourMapPosition = 0;
}

// The record is built on the first call and lives until the program ends. Callers get a reference
// to the live object, so a change made through it is what the next zvWriteOptions stores.
zvDefaults& zvp()
{
    static zvDefaults record;
    return record;
}

namespace {

// The format must hold exactly one %d. Indexed("axisipen[%d]", 2) gives "axisipen[2]"; a name
// longer than 63 characters would be cut, and could then collide with its neighbours.
std::string Indexed(const char* format, int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, i);
    return buf;
}

// One walk over the persisted group serves both directions, so that the
// writer and the reader can never disagree on names, order or types.
struct Writer {
    wxConfigBase& c;
    // Floats are stored as doubles, which hold every float value exactly; the Reader narrows them
    // again.
    void Real(const std::string& key, float& v) { c.Write(key, double(v)); }
    void Real(const std::string& key, double& v) { c.Write(key, v); }
    void Int(const std::string& key, int& v) { c.Write(key, long(v)); }
    void Short(const std::string& key, short& v) { c.Write(key, long(v)); }
    void Bool(const std::string& key, bool& v) { c.Write(key, v); }
    void Text(const std::string& key, char* field, int) { c.Write(key, wxString::FromUTF8(field)); }
    // A colour is a subgroup with four entries, not a single value. The group name must stay one
    // path step, without a slash, because a single ".." has to lead back to where the walk was.
    void Colour(const std::string& group, zvColour& col)
    {
        c.SetPath(group);
        c.Write("red", long(col.red));
        c.Write("green", long(col.green));
        c.Write("blue", long(col.blue));
        c.Write("transparent", long(col.flag));
        c.SetPath("..");
    }
    void Enter(const std::string& group) { c.SetPath(group); }
    void Leave() { c.SetPath(".."); }
};

// The counterpart of Writer, with the same method names and parameters so that Walk compiles
// against both. Each method reads into a local and assigns only when Read reports success, so a
// missing entry never disturbs the field.
struct Reader {
    wxConfigBase& c;
    void Real(const std::string& key, float& v)
    {
        double x;
        if (c.Read(key, &x)) v = float(x);
    }
    void Real(const std::string& key, double& v)
    {
        double x;
        if (c.Read(key, &x)) v = x;
    }
    void Int(const std::string& key, int& v)
    {
        long x;
        if (c.Read(key, &x)) v = int(x);
    }
    void Short(const std::string& key, short& v)
    {
        long x;
        // Keeps the low 16 bits instead of clamping. A stored -1 masks to 65535 and comes back as
        // -1, while a stored 65537 becomes 1.
        if (c.Read(key, &x)) v = static_cast<short>(static_cast<unsigned short>(x & 0xFFFF));
    }
    void Bool(const std::string& key, bool& v)
    {
        bool x;
        if (c.Read(key, &x)) v = x;
    }
    // A stored text is cut to the field (`size` characters and the zero).
    void Text(const std::string& key, char* field, int size)
    {
        wxString s;
        if (!c.Read(key, &s)) return;
        // The converted text is kept in a named buffer so that the pointer passed to snprintf
        // stays valid during the copy. The field must have room for size + 1 bytes.
        const wxScopedCharBuffer u = s.utf8_str();
        std::snprintf(field, size_t(size) + 1, "%s", u.data());
    }
    void Byte(const std::string& key, unsigned char& b)
    {
        long x;
        // Only the low byte counts, so a stored 300 loads as 44.
        if (c.Read(key, &x)) b = static_cast<unsigned char>(x & 0xFF);
    }
    void Colour(const std::string& group, zvColour& col)
    {
        c.SetPath(group);
        Byte("red", col.red);
        Byte("green", col.green);
        Byte("blue", col.blue);
        Byte("transparent", col.flag);
        c.SetPath("..");
    }
    void Enter(const std::string& group) { c.SetPath(group); }
    void Leave() { c.SetPath(".."); }
};

// Stores one colour map scheme in its own subgroup. The colours open a further level below it, as
// in zvUSER1MAPSCHEME/colourVal[3]/red, so Enter and Leave must stay paired or every later key
// would land in the wrong group.
template <class Io>
void Scheme(Io& io, const char* group, zvMapScheme& s)
{
    io.Enter(group);
    io.Text("name", s.name, ZV_SCHEME_NAME_MAX);
    io.Int("npoints", s.npoints);
    // The limit matters after a load, when the count comes from outside the program: a stored 12
    // becomes 8 and a stored -5 becomes 0.
    if (s.npoints < 0) s.npoints = 0;  // a scheme has at most eight points
    if (s.npoints > 8) s.npoints = 8;
    io.Real("distortion", s.distortion);
    // All eight points are walked whatever npoints says, so points beyond the count keep their
    // values across a save and a load.
    for (int i = 0; i < 8; ++i) {
        io.Real(Indexed("fVal[%d]", i), s.fvalue[i]);
        io.Colour(Indexed("colourVal[%d]", i), s.colour[i]);
    }
    io.Leave();
}

// The key strings are the stored format. Renaming one means existing settings are no longer found
// and the field keeps the value it had. The dots are ordinary characters of the key, not path
// separators, so these entries sit directly in the group.
template <class Io>
void Walk(Io& io, zvDefaults& d)
{
    io.Real("fontsize", d.fontsize);
    io.Real("markerSize", d.markerSize);
    io.Real("aspect", d.aspect);
    io.Short("outticks", d.outticks);
    io.Short("nowinframe", d.nowinframe);
    io.Short("fontnum", d.fontnum);
    io.Short("winx", d.winx);
    io.Short("winy", d.winy);
    io.Int("nxano", d.nxano);
    io.Int("nyano", d.nyano);
    io.Int("nzano", d.nzano);
    io.Short("numspace", d.numspace);
    io.Real("vpt.thetax", d.vpt.thetax);
    io.Real("vpt.thetay", d.vpt.thetay);
    io.Real("vpt.thetaz", d.vpt.thetaz);
    io.Real("vpt.xside3d", d.vpt.xside3d);
    io.Real("vpt.yside3d", d.vpt.yside3d);
    io.Real("vpt.zside3d", d.vpt.zside3d);
    io.Int("maxx", d.maxx);
    io.Int("miny", d.miny);
    io.Int("maxy", d.maxy);
    io.Real("contourlabelsize", d.contourlabelsize);
    for (int i = 0; i < 10; ++i) {
        io.Int(Indexed("cursoripen[%d]", i), d.cursoripen[i]);
        io.Int(Indexed("markstyle[%d]", i), d.markstyle[i]);
        io.Int(Indexed("linestyle[%d]", i), d.linestyle[i]);
    }
    for (int i = 0; i < 4; ++i) io.Int(Indexed("axisipen[%d]", i), d.axisipen[i]);
    for (int i = 0; i < 20; ++i) io.Colour(Indexed("componentColour[%d]", i), d.componentColour[i]);

    zvMeshProperties& m = d.meshProp;
    io.Colour("meshProp.meshColour", m.meshColour);
    io.Colour("meshProp.topColour", m.topColour);
    io.Colour("meshProp.bottomColour", m.bottomColour);
    io.Colour("meshProp.widgetColour", m.widgetColour);
    io.Int("meshProp.axisPlanesColour", m.axisPlanesColour);
    io.Colour("meshProp.wallColour", m.wallColour);
    io.Bool("meshProp.isTransparent", m.isTransparent);
    io.Bool("meshProp.areWallsTransparent", m.areWallsTransparent);

    zvContourProperties& k = d.conProp;
    io.Colour("conProp.widgetColour", k.widgetColour);
    io.Colour("conProp.graphColour", k.graphColour);
    io.Real("conProp.interval", k.interval);
    io.Colour("conProp.penColour", k.penColour);
    io.Int("conProp.contourlabelspace", k.contourlabelspace);
    io.Bool("conProp.contourLabels", k.contourLabels);
    io.Int("conProp.axisColour", k.axisColour);
    io.Bool("conProp.widgetIsTransparent", k.widgetIsTransparent);
    io.Bool("conProp.graphIsTransparent", k.graphIsTransparent);

    zvColMapProperties& cm = d.colMapProp;
    io.Int("colMapProp.fillSchemeIdx", cm.fillSchemeIdx);
    io.Colour("colMapProp.widgetColour", cm.widgetColour);
    io.Colour("colMapProp.graphColour", cm.graphColour);
    io.Int("colMapProp.nlevels", cm.nlevels);
    io.Int("colMapProp.axisColour", cm.axisColour);
    io.Bool("colMapProp.widgetIsTransparent", cm.widgetIsTransparent);
    io.Bool("colMapProp.graphIsTransparent", cm.graphIsTransparent);

    zvGouraudProperties& g = d.gorProp;
    io.Real("gorProp.lightDirX", g.lightDirX);
    io.Real("gorProp.lightDirY", g.lightDirY);
    io.Real("gorProp.lightDirZ", g.lightDirZ);
    io.Int("gorProp.fillSchemeIdx", g.fillSchemeIdx);
    io.Colour("gorProp.widgetColour", g.widgetColour);
    io.Colour("gorProp.wallColour", g.wallColour);
    io.Int("gorProp.axisPlanesColour", g.axisPlanesColour);
    io.Bool("gorProp.wallsAreTransparent", g.wallsAreTransparent);
    io.Bool("gorProp.widgetIsTransparent", g.widgetIsTransparent);

    zvVectorPlotProperties& v = d.vecProp;
    io.Colour("vecProp.widgetColour", v.widgetColour);
    io.Colour("vecProp.graphColour", v.graphColour);
    io.Int("vecProp.noOfThicknesses", v.noOfThicknesses);
    io.Int("vecProp.axisColour", v.axisColour);
    io.Colour("vecProp.penColour", v.penColour);
    io.Int("vecProp.fillSchemeIdx", v.fillSchemeIdx);
    io.Int("vecProp.penSchemeIdx", v.penSchemeIdx);
    io.Bool("vecProp.hasColourMap", v.hasColourMap);
    io.Int("vecProp.noOfColLevels", v.noOfColLevels);
    io.Bool("vecProp.usePenScheme", v.usePenScheme);

    zvSliceProperties& s = d.sliceProp;
    io.Colour("sliceProp.widgetColour", s.widgetColour);
    io.Colour("sliceProp.graphColour", s.graphColour);
    io.Colour("sliceProp.sliceColour", s.sliceColour);
    io.Colour("sliceProp.penColour", s.penColour);
    io.Int("sliceProp.axisColour", s.axisColour);
    io.Real("sliceProp.theta", s.theta);
    io.Int("sliceProp.dispmt", s.dispmt);
    io.Bool("sliceProp.doRows", s.doRows);
    io.Bool("sliceProp.widgetIsTransparent", s.widgetIsTransparent);
    io.Bool("sliceProp.graphIsTransparent", s.graphIsTransparent);

    io.Bool("isContourShown", d.isContourShown);
    io.Bool("isColourMapShown", d.isColourMapShown);
    io.Int("contourPosition", d.contourPosition);
    io.Int("colourMapPosition", d.colourMapPosition);
    io.Int("type3d", d.type3d);

    // These schemes are reached through zvGetMapScheme and are not members of d, so they are
    // shared by everything that uses schemes 12 and 13.
    Scheme(io, "zvUSER1MAPSCHEME", zvGetMapScheme(12));
    Scheme(io, "zvUSER2MAPSCHEME", zvGetMapScheme(13));
}

}  // namespace

void zvWriteOptions(wxConfigBase& config, const char* group)
{
    // A copy, not a reference: SetPath changes the path inside the configuration, and the old one
    // is needed afterwards to put it back.
    const wxString saved = config.GetPath();
    config.SetPath(wxString::FromUTF8(group ? group : ""));
    Writer w{config};
    Walk(w, zvp());
    config.SetPath(saved);
}

// Loads over the current values without first resetting them to the built-in ones. Entries missing
// from the group therefore keep earlier changes, not the constructor's values.
void zvReadOptions(wxConfigBase& config, const char* group)
{
    const wxString saved = config.GetPath();
    config.SetPath(wxString::FromUTF8(group ? group : ""));
    Reader r{config};
    Walk(r, zvp());
    config.SetPath(saved);
}
