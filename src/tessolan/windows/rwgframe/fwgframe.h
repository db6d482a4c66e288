// The editor window of a fibre waveguide node: the cross-section of the
// fibre as circles and its radial index profile, side by side on one chart
// canvas.  The structure is edited in the fibre editor dialog.
#ifndef TESSOLAN_WINDOWS_RWGFRAME_FWGFRAME_H
#define TESSOLAN_WINDOWS_RWGFRAME_FWGFRAME_H

#include <vector>

#include "tessolan/windows/rwgframe/rwgframe.h"
#include "zrcore/zentavis/zvwindows.h"

class FWGuide;
class zvCanvas;

class FWGuideFrame : public WGuideFrame {
public:
    static zrClassInfo cinfo_FWGuideFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_FWGuideFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_FWGuideFrame; }

    FWGuideFrame(zrNodeView* view, wxWindow* parent);
    ~FWGuideFrame() override;

    void OnPublish() override;
    void OnRefreshView() override;
    void OnMenuCommand(int id) override;
    void EditWaveguide() override;

    // Redraws both charts from the fibre.
    void DrawFibre();

    // What the last DrawFibre drew: the inner circles' radii, and the
    // profile chart's x range and index steps (empty without a wavelength).
    struct Drawn {
        std::vector<double> circleRadii;
        bool profile = false;
        double xMin = 0, xMax = 0;
        std::vector<double> stepIndex, stepRadius;  // index of each step and its outer radius
    };
    const Drawn& getDrawn() const { return drawn; }
    FWGuide* getFibre() const { return fibre; }
    zvCanvas* getChartCanvas() const { return canvas; }
    ZentavisW& getSectionChart() { return section; }
    ZentavisW& getProfileChart() { return profile; }

protected:
    uiCanvas* PrintCanvas() override { return nullptr; }

private:
    FWGuide* fibre = nullptr;
    zvCanvas* canvas = nullptr;
    ZentavisW section, profile;
    Drawn drawn;
};

#endif
