// Loader of tests/data/bessel/reference_values.txt (high-precision values
// generated once with the script beside the file).
#pragma once

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace besselref {

using C = std::complex<double>;

// (mant) * 10^exp10, kept apart so that values beyond double range survive.
struct Scaled {
    C mant;
    int exp10 = 0;
    double log10Abs() const { return std::log10(std::abs(mant)) + exp10; }
};

struct Row {
    std::string tag;
    C nu, z;
    std::vector<Scaled> v;
};

inline std::vector<Row> load(const std::string& path)
{
    std::vector<Row> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        Row r;
        double a, b, c, d;
        is >> r.tag >> a >> b >> c >> d;
        r.nu = C(a, b);
        r.z = C(c, d);
        // strtod reads "nan" too (a value the generator could not evaluate)
        std::string mr, mi;
        int e;
        while (is >> mr >> mi >> e)
            r.v.push_back({C(std::strtod(mr.c_str(), nullptr), std::strtod(mi.c_str(), nullptr)), e});
        rows.push_back(r);
    }
    return rows;
}

// Relative distance of value*e^s from the reference.
inline double relErr(const C& value, double s, const Scaled& ref)
{
    const double shift = s - ref.exp10 * std::log(10.0);
    const C v = value * std::exp(shift);
    return std::abs(v - ref.mant) / std::abs(ref.mant);
}

// a*b - c*d of reference values, returned as mantissa and 10-exponent.
inline Scaled crossRef(const Scaled& a, const Scaled& b, const Scaled& c, const Scaled& d)
{
    const int e1 = a.exp10 + b.exp10, e2 = c.exp10 + d.exp10;
    const int e = std::max(e1, e2);
    const C m = a.mant * b.mant * std::pow(10.0, e1 - e) - c.mant * d.mant * std::pow(10.0, e2 - e);
    return {m, e};
}

}  // namespace besselref
