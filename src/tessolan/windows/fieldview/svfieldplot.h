// The maps laid over the drawing of a device: a longitudinal cut of the
// optical field (SVfieldGraph) or of the refractive index or loss
// (SVrixGraph) in the plan (x-z) or side (y-z) plane.  Each is a chart
// object on the canvas; its data (one PlotDataElt per piece of the cut) is
// computed on demand by an Updatable that declares the view settings as
// its inputs, and a chart-building step turns the data into a colour map or
// contour plot.  The field plot can also be written to a text file.
//
// The view settings are program-wide: every section frame shares them and
// they live for the run, never saved.
#ifndef TESSOLAN_WINDOWS_FIELDVIEW_SVFIELDPLOT_H
#define TESSOLAN_WINDOWS_FIELDVIEW_SVFIELDPLOT_H

#include <string>

#include "tessolan/propagation/svprofiles.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/zentavis/uiczvobject.h"

class SVelement;
class SVfieldData;
class SVnodeContext;

// Field component codes (bits 0..8) and the part bits (9, 10) of a complex
// value: 1024 the real part, 1536 the imaginary part.
enum {
    SV_CPT_EX = 4,
    SV_CPT_HX = 8,
    SV_CPT_EY = 16,
    SV_CPT_HY = 32,
    SV_CPT_EZ = 64,
    SV_CPT_HZ = 128,
    SV_CPT_INTENSITY = 508,
    SV_CPT_REAL = 1024,
    SV_CPT_IMAG = 1536
};

// Bounds of what the view commands accept.
constexpr int kSVMaxMovieFrames = 200;
constexpr int kSVMaxPlotZSteps = 100000;
constexpr int kSVMaxRixGrid = 2000;
constexpr int kSVMapSchemes = 14;  // schemes 0 .. 13

struct SVFieldViewSettings {
    int depthProfile = 1;  // 0 average over the depth, 1 at depthPos
    double depthPos = 0;
    int plotType = 1;  // 0 contours, 1 colour map
    int nContours = 20;
    int mapLevels = 255;
    int fieldComponent = SV_CPT_INTENSITY;
    int fieldPart = 0;  // 0 total, 1 forward, 2 backward
    int mapScheme = 2;
    int nFrames = 0;  // movie frames; 1 or less: a still picture
};

struct SVRixViewSettings {
    int depthProfile = 0;
    double depthPos = 0;
    int plotType = 1;
    int nContours = 20;
    int mapLevels = 255;
    int nz = 0;            // z steps; below 1 means 200
    int rixComponent = 1;  // 1 Nxx .. 3 Nzz, 4 ALPHAxx .. 6 ALPHAzz
};

SVFieldViewSettings& svFieldView();
SVRixViewSettings& svRixView();

// The table of the field dialog and of "viewzfield": index 0..6 to code.
int svFieldComponentCode(int index);
// The index of a code's component (bits 0..8) in that table; -1 none.
int svFieldComponentIndex(int code);
const char* svFieldComponentName(int index);
// "Nxx" .. "ALPHAzz" for 1..6; "" otherwise.
const char* svRixComponentName(int component);

// A printf format for one number: literal text and "%%" besides exactly
// one floating conversion (flags, width and precision up to 100, then one
// of e f g a, either case).  Anything else would read arguments that are
// not there: false.
bool svIsNumberFormat(const char* format);

class SVfieldGraph : public UICZVObject {
public:
    static zrClassInfo cinfo_SVfieldGraphObject;
    zrClassInfo* getClassInfo() const override { return &cinfo_SVfieldGraphObject; }

    // node: the section node whose device and wavelength are plotted;
    // data: its field data (neither owned).
    SVfieldGraph(SVnodeContext* node, SVfieldData* data);
    ~SVfieldGraph() override;

    // Checks the wavelength ("invalid wavelength\n"), stores the cut
    // (rectangle zmin, tmax, zmax, tmin; a zero extent becomes 0 .. 1) and
    // the plane (1 x-z, else y-z) and brings the data up to date.
    void SetView(const RectT<double>& range, int plane);
    // Fills the chart at phase p (0 .. 1) of the optical period.
    void BuildChart(double phase);
    // Writes the profiles as "SECTION" blocks, each number with format.
    bool WriteProfileFile(const char* file, const char* format);
    void Draw(uiDrawOptions& options) override;

    // Whether the data were made for other view settings or another
    // device structure (or not at all): the canvas then shows no map.
    bool IsOutOfDate();
    Updatable& Evaluator() { return evaluator; }
    const List<PlotDataElt>& Profiles() const { return profiles; }
    float vmin = 0, vmax = -1;
    int plane = 0;
    RectT<double> range;
    double deviceLength = 0;
    double phase = 0;
    // Z samples over the device length; not positive means 200.
    int nzsteps = 0;

private:
    class Evaluation : public Updatable {
    public:
        static zrClassInfo cinfo_SVfieldGraph;
        explicit Evaluation(SVfieldGraph* g) : graph(g) {}
        zrClassInfo* getClassInfo() const override { return &cinfo_SVfieldGraph; }

    protected:
        void OnDeclareChildren(DepTreeEvent& event) override;
        void OnEvaluate() override;

    private:
        SVfieldGraph* graph;
    };
    void Evaluate();
    void Fill();
    CheckSum ViewSum();

    SVnodeContext* node;
    SVfieldData* fieldData;
    List<PlotDataElt> profiles;
    bool made = false;
    CheckSum madeFor;
    Evaluation evaluator{this};
};

class SVrixGraph : public UICZVObject {
public:
    static zrClassInfo cinfo_SVrixGraphObject;
    zrClassInfo* getClassInfo() const override { return &cinfo_SVrixGraphObject; }

    explicit SVrixGraph(SVnodeContext* node);
    ~SVrixGraph() override;

    void SetView(const RectT<double>& range, int plane);
    void BuildChart();
    // Writes the component's name under the map, then the chart.
    void Draw(uiDrawOptions& options) override;

    bool IsOutOfDate();
    Updatable& Evaluator() { return evaluator; }
    const List<PlotDataElt>& Profiles() const { return profiles; }
    float vmin = 0, vmax = -1;
    int plane = 0;
    RectT<double> range;
    double deviceLength = 0;
    int nx = 100, ny = 100;
    int mapScheme = 2;

private:
    class Evaluation : public Updatable {
    public:
        static zrClassInfo cinfo_SVrixGraph;
        explicit Evaluation(SVrixGraph* g) : graph(g) {}
        zrClassInfo* getClassInfo() const override { return &cinfo_SVrixGraph; }

    protected:
        void OnDeclareChildren(DepTreeEvent& event) override;
        void OnEvaluate() override;

    private:
        SVrixGraph* graph;
    };
    void Evaluate();
    void Fill();
    CheckSum ViewSum();

    SVnodeContext* node;
    List<PlotDataElt> profiles;
    bool made = false;
    CheckSum madeFor;
    Evaluation evaluator{this};
};

// Row k, column t of a profile at phase p of the period:
// Re((re + i im) exp(-2 pi i p)); the real part alone without imaginary
// parts or at phase 0.
double svProfileValue(const PlotDataElt& profile, int k, int t, double phase);

// The profiles as a colour map (view mode 1) or contours (0) over the
// chart's open plot; the field plot's values at phase p of the period.
void svPlotProfiles(zvZentavisW& chart, const List<PlotDataElt>& profiles, int viewMode, int levels, int contours,
                    double vmin, double vmax, double phase);

#endif
