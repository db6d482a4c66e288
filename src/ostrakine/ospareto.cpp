// The global box-splitting search (in the manner of DIRECT) over the unit
// hypercube of the variables' ranges: every box is represented by the value
// at its centre; each pass samples and trisects the boxes on the Pareto
// front of centre value against box size.
#include <cmath>
#include <cstdio>
#include <vector>

#include "ostrakine/osrun.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrprojnode.h"

namespace {

struct FnPoint {
    std::vector<double> x;
    double value = 0;
    int evalNumber = 0;
    int axis = 0;  // +i / -i: centre +/- offset along variable i; 0 once used
};

struct ParetoRect {
    std::vector<double> centre;
    double value = 0;
    int evalNumber = 0;
    std::vector<double> sides;
    int boxNumber = 0;
};

double Size(const ParetoRect& r)
{
    double d = 0;
    for (double s : r.sides) d = std::fmax(d, s);
    return d;
}

double Volume(const ParetoRect& r)
{
    double v = 1;
    for (double s : r.sides) v *= s;
    return v;
}

HRectInfo Info(const ParetoRect& r)
{
    HRectInfo h;
    h.evalNumber = r.evalNumber;
    h.boxNumber = r.boxNumber;
    h.value = r.value;
    h.volume = Volume(r);
    return h;
}

// One run's search state.
struct Search {
    int n = 0;
    const Vector<double>* lower = nullptr;
    const Vector<double>* upper = nullptr;
    osObjective objective = nullptr;
    void* context = nullptr;
    int evaluations = 0;
    int boxCounter = 0;
    Vector<double> mapped;

    double EvaluateBoxPoint(const std::vector<double>& t)
    {
        for (int i = 1; i <= n; ++i) mapped[i] = (*lower)[i] + ((*upper)[i] - (*lower)[i]) * t[size_t(i - 1)];
        ++evaluations;
        return objective(mapped, evaluations, context);
    }

    // Samples the box's longest sides at centre +/- d/3, the list sorted by
    // value (equal values in order of arrival).  False on a pending error.
    bool SampleBox(std::vector<FnPoint>& samples, const ParetoRect& box)
    {
        samples.clear();
        const double d = Size(box);
        for (int i = 1; i <= n; ++i) {
            if (!(std::fabs(box.sides[size_t(i - 1)] - d) < 1e-12)) continue;
            for (int sign : {1, -1}) {
                FnPoint p;
                p.x = box.centre;
                p.x[size_t(i - 1)] += sign * d / 3.0;
                p.axis = sign * i;
                p.value = EvaluateBoxPoint(p.x);
                p.evalNumber = evaluations;
                if (zrerr()) return false;
                auto at = samples.begin();
                while (at != samples.end() && !(at->value > p.value)) ++at;
                samples.insert(at, p);
            }
        }
        return true;
    }

    void SplitBox(size_t k, std::vector<FnPoint>& samples, std::vector<ParetoRect>& boxes, osBranchHook hook)
    {
        OptBranchData branch;
        branch.parent = Info(boxes[k]);
        const std::vector<double> centre = boxes[k].centre;
        const double value = boxes[k].value;
        const int evalNumber = boxes[k].evalNumber;
        auto child = [&](const FnPoint& p) {
            ParetoRect c;
            c.centre = p.x;
            c.value = p.value;
            c.evalNumber = p.evalNumber;
            c.sides = boxes[k].sides;
            c.boxNumber = boxCounter++;
            boxes.push_back(c);
            branch.children.append(Info(c));
        };
        for (size_t a = 0; a < samples.size(); ++a) {
            if (samples[a].axis == 0) continue;
            const int j = std::abs(samples[a].axis);
            boxes[k].sides[size_t(j - 1)] /= 3.0;
            child(samples[a]);
            size_t b = 0;
            while (b < samples.size() && (b == a || std::abs(samples[b].axis) != j)) ++b;
            if (b < samples.size()) {
                child(samples[b]);
                samples[b].axis = 0;
            }
            samples[a].axis = 0;
        }
        boxes[k].centre = centre;
        boxes[k].value = value;
        boxes[k].evalNumber = evalNumber;
        boxes[k].boxNumber = boxCounter++;
        branch.children.append(Info(boxes[k]));
        if (hook) hook(branch, context);
    }
};

// The boxes on the lower right of the value-size front that promise an
// improvement of at least epsilon |fmin|, at most one per size (the first
// of the lowest value).  A box is compared with every other box of at least
// the minimum size: rejected by a box of its size with a lower value, and
// by the slopes to the smaller (K_low) and larger (K_high) boxes.  The
// slopes to a group of equal size are extreme at the group's lowest value,
// and every rejection test only tightens as boxes are added, so comparing
// with each size's lowest value decides exactly as comparing with every
// box, in time linear in the boxes.
void GetSplitCandidatesList(std::vector<size_t>& candidates, const std::vector<ParetoRect>& boxes, double fmin,
                            double epsilon, double minBoxSize)
{
    struct Group {
        double size, lowest;
        bool any;
    };
    std::vector<Group> groups;  // sorted by size
    std::vector<double> d(boxes.size());
    for (size_t j = 0; j < boxes.size(); ++j) {
        d[j] = Size(boxes[j]);
        if (d[j] < minBoxSize) continue;
        auto at = groups.begin();
        while (at != groups.end() && at->size < d[j]) ++at;
        if (at != groups.end() && at->size == d[j])
            at->lowest = std::fmin(at->lowest, boxes[j].value);
        else
            groups.insert(at, Group{d[j], boxes[j].value, false});
    }
    for (size_t j = 0; j < boxes.size(); ++j) {
        if ((j & 1023) == 1023 && zrProjectBreatheHook) {
            zrProjectBreatheHook();
            if (zrerr()) return;
        }
        if (d[j] < minBoxSize) continue;
        const double vj = boxes[j].value;
        double klow = -1e100, khigh = 1e100;
        Group* own = nullptr;
        for (Group& g : groups) {
            if (g.size == d[j]) {
                own = &g;
                continue;
            }
            const double slope = (vj - g.lowest) / (d[j] - g.size);
            if (d[j] > g.size)
                klow = std::fmax(klow, slope);
            else
                khigh = std::fmin(khigh, slope);
        }
        if (!own || vj > own->lowest) continue;
        if (groups.size() > 1 &&
            (klow > khigh || khigh < 0 || epsilon * std::fabs(fmin) > khigh * d[j] + (fmin - vj)))
            continue;
        if (!own->any) {
            own->any = true;
            candidates.push_back(j);
        }
    }
}

}  // namespace

void ParetoOptimise(const Vector<double>& lower, const Vector<double>& upper, int n, double epsilon,
                    double precision, double minBoxSize, int maxEvaluations, Vector<double>& best,
                    double& bestValue, osObjective objective, osBranchHook branchHook, void* context)
{
    if (n < 1) return;
    Search s;
    s.n = n;
    s.lower = &lower;
    s.upper = &upper;
    s.objective = objective;
    s.context = context;
    s.mapped.alloc(n);
    ParetoRect root;
    root.centre.assign(size_t(n), 0.5);
    root.sides.assign(size_t(n), 1.0);
    root.boxNumber = 0;
    root.value = s.EvaluateBoxPoint(root.centre);
    root.evalNumber = s.evaluations;
    if (zrerr()) return;
    std::vector<FnPoint> samples;
    if (!s.SampleBox(samples, root)) return;
    FnPoint bestPoint = samples.front();
    auto output = [&] {
        bestValue = bestPoint.value;
        best.alloc(n);
        for (int i = 1; i <= n; ++i) best[i] = lower[i] + (upper[i] - lower[i]) * bestPoint.x[size_t(i - 1)];
    };
    char why[160];
    if (s.evaluations >= maxEvaluations) {
        std::snprintf(why, sizeof why, "the limit of %d evaluations was reached", maxEvaluations);
        osNoteStop(why);
        output();
        return;
    }
    std::vector<ParetoRect> boxes;
    boxes.push_back(root);
    s.SplitBox(0, samples, boxes, branchHook);
    std::vector<size_t> candidates;
    GetSplitCandidatesList(candidates, boxes, bestPoint.value, epsilon, minBoxSize);
    while (!candidates.empty() && !zrerr()) {
        for (size_t k : candidates) {
            if (!s.SampleBox(samples, boxes[k])) return;
            if (!samples.empty() && samples.front().value < bestPoint.value) bestPoint = samples.front();
            s.SplitBox(k, samples, boxes, branchHook);
        }
        for (const ParetoRect& b : boxes)
            if (Size(b) < precision) {
                std::snprintf(why, sizeof why, "converged: a box became smaller than the precision %g", precision);
                osNoteStop(why);
                output();
                return;
            }
        if (s.evaluations >= maxEvaluations) {
            std::snprintf(why, sizeof why, "the limit of %d evaluations was reached", maxEvaluations);
            osNoteStop(why);
            break;
        }
        candidates.clear();
        GetSplitCandidatesList(candidates, boxes, bestPoint.value, epsilon, minBoxSize);
    }
    if (!zrerr()) {
        if (candidates.empty()) osNoteStop("no box is left to split above the minimum box size");
        output();
    }
}
