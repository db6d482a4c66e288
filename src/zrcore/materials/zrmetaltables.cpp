// The built-in optical-constant tables of the material models: rows of
// (vacuum wavelength in um, n, k) in increasing wavelength, made into cubic
// splines over the wavelength once, when the library is loaded.
//
// Sources of the data:
//  - Aluminium (both tables), gold, platinum, silver, tungsten and nickel:
//    the Lorentz-Drude fits to measured optical constants of A. D. Rakic,
//    A. B. Djurisic, J. M. Elazar and M. L. Majewski, "Optical properties of
//    metallic films for vertical-cavity optoelectronic devices", Applied
//    Optics 37, 5271-5283 (1998), which compile the handbook data of
//    E. D. Palik (ed.), Handbook of Optical Constants of Solids (Academic
//    Press, 1985 and 1991), evaluated on each table's grid of photon
//    energies; each table is pinned at its first and last row to the values
//    the system's databases have always used, the correction shared out
//    smoothly in log(wavelength) over the rows between.
//  - Silicon: index and absorption coefficient of intrinsic silicon at 300 K
//    after M. A. Green, "Self-consistent optical parameters of intrinsic
//    silicon at 300 K including temperature coefficients", Solar Energy
//    Materials and Solar Cells 92, 1305-1310 (2008) (0.25-0.44 um and the
//    absorption in the visible and near infrared), the visible index of
//    D. E. Aspnes and A. A. Studna, Phys. Rev. B 27, 985 (1983), and the
//    infrared index of H. H. Li, J. Phys. Chem. Ref. Data 9, 561 (1980);
//    values between the quoted points are interpolated.  Its third column is
//    the absorption coefficient alpha in 1/cm as published; the table is
//    turned into (lambda, n, k) with k = alpha * lambda / (4 pi) when it is
//    built, so that every table's third column is an extinction coefficient.
#include "zrcore/materials/zrmetaltables.h"

#include <cmath>

#include "zrcore/numerics/zrspline.h"

namespace {
// Alu ref. index: 15 rows
const CSplineData kAlu15[] = {
    {0.4, 0.49, 4.86},           {0.427531034, 0.5636, 5.206}, {0.4592, 0.6608, 5.601},     {0.495936, 0.7918, 6.05},
    {0.53906087, 0.9687, 6.556}, {0.5904, 1.2, 7.118},         {0.652547368, 1.488, 7.756}, {0.729317647, 1.977, 8.531},
    {0.7749, 2.493, 8.77},       {0.82656, 2.757, 8.435},      {0.8856, 2.201, 8.405},      {0.953723077, 1.683, 9.07},
    {1.12712727, 1.285, 11.14},  {1.3776, 1.33, 14.02},        {1.771, 1.77, 18.3},
};

// Alu ref. index: 20 rows
const CSplineData kAlu20[] = {
    {0.248412803, 0.183, 2.88},   {0.276014222, 0.2277, 3.245}, {0.310516, 0.2897, 3.695},
    {0.354875429, 0.3783, 4.268}, {0.414021333, 0.5187, 5.03},  {0.4968256, 0.7892, 6.081},
    {0.621032, 1.342, 7.502},     {0.690035556, 1.694, 8.234},  {0.77629, 2.535, 8.896},
    {0.828042667, 2.785, 8.561},  {0.887188571, 2.218, 8.567},  {1.03505333, 1.434, 10.26},
    {1.242064, 1.3, 12.81},       {1.55258, 1.549, 16.47},      {2.07010667, 2.341, 22.28},
    {2.484128, 3.139, 26.75},     {3.10516, 4.495, 33.21},      {4.14021333, 6.959, 43.35},
    {4.968256, 8.97, 51.02},      {6.21032008, 11.93, 62},
};

// Gold ref. index: 24 rows
const CSplineData kGold[] = {
    {0.248, 1.452, 1.165},    {0.27552, 1.799, 1.29},     {0.30996, 2.058, 1.267},  {0.35424, 1.958, 1.242},
    {0.41328, 1.873, 1.367},  {0.450850909, 1.659, 1.32}, {0.495936, 1.095, 1.47},  {0.55104, 0.6567, 1.891},
    {0.61992, 0.4365, 2.429}, {0.70848, 0.3338, 3.064},   {0.82656, 0.3004, 3.854}, {0.991872, 0.3319, 4.912},
    {1.23984, 0.4858, 6.453}, {1.3776, 0.6183, 7.276},    {1.5498, 0.7497, 8.261},  {1.7712, 0.8466, 9.565},
    {2.0664, 1.072, 11.37},   {2.47968, 1.582, 13.85},    {3.0996, 2.377, 17.34},   {4.1328, 3.285, 23.38},
    {6.1992, 6.546, 35.86},   {8.2656, 11.11, 48.03},     {12.3984, 22.82, 70.77},  {24.797, 65.5, 124},
};

// Platinum ref. index: 14 rows
const CSplineData kPlatinum[] = {
    {0.3999, 1.72, 2.84},        {0.4428, 1.83, 3.088},   {0.476861538, 1.912, 3.279}, {0.5166, 2.005, 3.504},
    {0.563563636, 2.122, 3.769}, {0.61992, 2.277, 4.083}, {0.6888, 2.487, 4.444},      {0.7749, 2.766, 4.851},
    {0.8856, 3.116, 5.305},      {1.0332, 3.542, 5.851},  {1.23984, 4.174, 6.581},     {1.3776, 4.702, 6.948},
    {1.65312, 5.603, 6.978},     {2.066, 5.13, 6.75},
};

// Silver ref. index: 10 rows
const CSplineData kSilver[] = {
    {0.4, 0.173, 1.95},           {0.4428, 0.1504, 2.393}, {0.495936, 0.144, 2.863},     {0.563563636, 0.1474, 3.399},
    {0.652547368, 0.1594, 4.047}, {0.7749, 0.1825, 4.881}, {0.953723077, 0.2253, 6.035}, {1.23984, 0.3123, 7.793},
    {1.5498, 0.4313, 9.625},      {2, 0.65, 12.2},
};

// Tungsten ref. index: 18 rows
const CSplineData kTungsten[] = {
    {0.4, 3.39, 2.41},           {0.419198091, 3.417, 2.409}, {0.440394484, 3.43, 2.418},  {0.463848592, 3.433, 2.445},
    {0.489941423, 3.436, 2.497}, {0.519144828, 3.451, 2.577}, {0.552050288, 3.498, 2.674}, {0.589409396, 3.584, 2.765},
    {0.632191962, 3.696, 2.814}, {0.68167141, 3.779, 2.796},  {0.739553684, 3.757, 2.739}, {0.808177914, 3.581, 2.734},
    {0.890840237, 3.28, 2.915},  {0.992338983, 3.013, 3.393}, {1.11994049, 3.043, 4.033},  {1.2852, 3.18, 4.339},
    {1.50767382, 2.503, 4.688},  {1.823, 1.52, 6.45},
};

// Nickel ref. index: 11 rows
const CSplineData kNickel[] = {
    {0.4, 1.61, 2.36},          {0.4428, 1.626, 2.616}, {0.495936, 1.693, 2.938}, {0.563563636, 1.829, 3.324},
    {0.652547368, 2.051, 3.77}, {0.7749, 2.357, 4.277}, {0.8856, 2.595, 4.669},   {1.0332, 2.849, 5.153},
    {1.23984, 3.127, 5.812},    {1.5498, 3.457, 6.783}, {2.066, 3.84, 8.35},
};

// Silicon: (lambda um, n, alpha 1/cm): 93 rows
const CSplineData kSiliconAlpha[] = {
    {0.25, 1.694, 1.84e+06},
    {0.26, 1.8, 1.97e+06},
    {0.27, 2.129, 2.18e+06},
    {0.28, 3.052, 2.36e+06},
    {0.29, 4.426, 2.24e+06},
    {0.3, 5.03, 1.73e+06},
    {0.31, 5.07, 1.44e+06},
    {0.32, 5.05, 1.28e+06},
    {0.33, 5.09, 1.17e+06},
    {0.34, 5.22, 1.09e+06},
    {0.35, 5.48, 1.04e+06},
    {0.36, 6.002, 1.02e+06},
    {0.37, 6.715, 6.97e+05},
    {0.38, 6.206, 2.93e+05},
    {0.39, 5.704, 1.5e+05},
    {0.4, 5.42, 9.52e+04},
    {0.41, 5.222, 6.74e+04},
    {0.42, 5.067, 5e+04},
    {0.43, 4.947, 3.9e+04},
    {0.44, 4.846, 3.11e+04},
    {0.45, 4.75, 2.55e+04},
    {0.46, 4.6586, 2.1e+04},
    {0.47, 4.5672, 1.72e+04},
    {0.48, 4.4758, 1.48e+04},
    {0.49, 4.3844, 1.27e+04},
    {0.5, 4.293, 1.11e+04},
    {0.51, 4.2504, 9883},
    {0.52, 4.2078, 8800},
    {0.53, 4.1652, 7877},
    {0.54, 4.1226, 7050},
    {0.55, 4.08, 6383},
    {0.56, 4.0518, 5780},
    {0.57, 4.0236, 5311},
    {0.58, 3.9954, 4880},
    {0.59, 3.9672, 4495},
    {0.6, 3.939, 4140},
    {0.61, 3.9212, 3817},
    {0.62, 3.9034, 3520},
    {0.63, 3.8856, 3271},
    {0.64, 3.8678, 3040},
    {0.65, 3.85, 2801},
    {0.66, 3.836, 2580},
    {0.67, 3.822, 2388},
    {0.68, 3.808, 2210},
    {0.69, 3.794, 2049},
    {0.7, 3.78, 1900},
    {0.72, 3.762, 1632},
    {0.74, 3.744, 1403},
    {0.76, 3.726, 1194},
    {0.78, 3.708, 1007},
    {0.8, 3.69, 850},
    {0.82, 3.676, 706.3},
    {0.84, 3.662, 586.9},
    {0.86, 3.648, 478.4},
    {0.88, 3.634, 382.6},
    {0.9, 3.62, 306},
    {0.92, 3.611, 234.3},
    {0.94, 3.602, 179.4},
    {0.96, 3.593, 131.2},
    {0.98, 3.584, 91.64},
    {1, 3.575, 64},
    {1.02, 3.5682, 37.03},
    {1.04, 3.5614, 21.43},
    {1.06, 3.5546, 11.98},
    {1.08, 3.5478, 6.476},
    {1.1, 3.541, 3.5},
    {1.12, 3.5368, 1.157},
    {1.14, 3.5326, 0.3826},
    {1.16, 3.5284, 0.1388},
    {1.18, 3.5242, 0.05526},
    {1.2, 3.52, 0.022},
    {1.25, 3.5125, 0.003},
    {1.3, 3.505, 0.0005},
    {1.35, 3.4975, 0.0001},
    {1.4, 3.49, 2e-05},
    {1.45, 3.485, 4e-06},
    {1.5, 3.48, 8e-07},
    {1.55, 3.4757, 1e-07},
    {1.59, 3.4735, 0},
    {1.7, 3.469, 0},
    {1.8, 3.464, 0},
    {2, 3.455, 0},
    {2.2, 3.449, 0},
    {2.5, 3.443, 0},
    {3, 3.436, 0},
    {3.5, 3.431, 0},
    {4, 3.428, 0},
    {5, 3.4229, 0},
    {6, 3.4199, 0},
    {7, 3.4184, 0},
    {8, 3.4173, 0},
    {10, 3.4165, 0},
    {14.3, 3.41504, 0},
};

struct TableDef {
    const CSplineData* rows;
    int count;
    const char* title;
};

#define ZR_ROWS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
const TableDef kTables[ZR_RIXTAB_COUNT] = {
    {ZR_ROWS(kAlu15), "Alu ref. index"},     {ZR_ROWS(kAlu20), "Alu ref. index"},
    {ZR_ROWS(kGold), "Gold ref. index"},     {ZR_ROWS(kPlatinum), "Platinum ref. index"},
    {ZR_ROWS(kSilver), "Silver ref. index"}, {ZR_ROWS(kTungsten), "Tungsten ref. index"},
    {ZR_ROWS(kNickel), "Nickel ref. index"}, {ZR_ROWS(kSiliconAlpha), "Silicon ref. index"},
};
#undef ZR_ROWS

struct Tables {
    CSpline spline[ZR_RIXTAB_COUNT];
    Tables()
    {
        for (int t = 0; t < ZR_RIXTAB_COUNT; ++t) {
            const TableDef& d = kTables[t];
            if (t == ZR_RIXTAB_SILICON) {
                // alpha (1/cm) -> k = alpha * lambda / (4 pi), lambda in cm.
                CSplineData rows[sizeof(kSiliconAlpha) / sizeof(kSiliconAlpha[0])];
                for (int i = 0; i < d.count; ++i) {
                    rows[i] = d.rows[i];
                    rows[i].y2 = d.rows[i].y2 * d.rows[i].x * 1e-4 / (4.0 * M_PI);
                }
                spline[t].Load(rows, d.count, d.title, true);
            } else {
                spline[t].Load(d.rows, d.count, d.title, true);
            }
        }
    }
};

const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

// Built when the library is loaded, as the tables always were.
const Tables& gTablesAtLoad = TheTables();

}  // namespace

const CSpline* zrGetRefIndexTable(int which)
{
    if (which < 0 || which >= ZR_RIXTAB_COUNT) return nullptr;
    return &TheTables().spline[which];
}
