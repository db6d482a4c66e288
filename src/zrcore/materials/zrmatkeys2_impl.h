// Template body of zrReadDefKeys2 (included by zrmatkeys2.h only).
#ifndef ZRCORE_MATERIALS_ZRMATKEYS2_IMPL_H
#define ZRCORE_MATERIALS_ZRMATKEYS2_IMPL_H

namespace zrkeys2 {
// One-term rule of the permittivity and permeability polynomials.
inline void OneTermRule(int count, double c0, double& constant, int& model, const char* message,
                        const char* material)
{
    // A count other than one, zero included, selects model 1 and leaves the constant alone; the
    // list itself is already in the record's array.
    if (count != 1) {
        model = 1;
        return;
    }
    // One-term lists add up over the POLYX, POLYL and POLYT keywords: 2.0 from one and 0.5 from
    // another give a constant of 2.5. Reading the same keyword twice adds its value twice.
    constant += c0;
    // Models 1 and 2 stay as they are. Models 3 (Debye) and 4 (Drude-Lorentz) are reported, by
    // which time the constant has already been changed.
    if (model == 0)
        model = 2;
    else if (model == 3 || model == 4)
        zrerr().set(message, material);
}
}  // namespace zrkeys2

// Tries the keywords one after another; the branch that matches reads its own arguments and
// returns. Line-form keywords take the whole line through ReadLine and clear skipRestOfLine, since
// no rest of the line is left to skip. The others read numbers straight from f and leave that flag
// as it was. A plain number that does not read ends the keyword with 1 and no message from here,
// so the fields not yet assigned keep their old values.
template <class R>
int zrReadDefKeys2(R& m, const char* word, FILE* f, ZRKeys2Effect& eff)
{
    using namespace zrkeys2;
    if (!word || !f)
        return -1;
    // Compares the whole word without regard to case: "rix_dc" matches RIX_DC, "RIX_DC2" does not.
    auto is = [word](const char* k) { return strcasecmp(word, k) == 0; };
    char line[kLine + 1];
    char nm[32];
    double v, re, im;

    // ---- DC index, rotations, full tensors ----
    if (is("RIX_DC")) {
        // Cleared before the read, so that the flag is also right on the error returns below.
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        // An empty line is accepted and sets the diagonal to 0.
        double iso = 0.0;
        if (*p) {
            char* end = nullptr;
            iso = std::strtod(p, &end);
            // strtod leaves end at p when no number starts there, as with a line that begins with
            // a "dn" name. The old diagonal is kept then.
            if (end == p) {
                zrerr().set("missing isotropic dc in RIX_DC\n");
                return 1;
            }
            p = end;
        }
        // The diagonal must be set before the pairs are read, because they add to it.
        m.nDC.xx = iso;
        m.nDC.yy = iso;
        m.nDC.zz = iso;
        while (NextPair(p, nm, v)) {
            const int idx = getSTensorIdx(nm, "dn");
            if (idx == 0) {
                zrerr().set("expected \"dnij\" in RIX_DC\n");
                break;
            }
            // Indices 1 to 3 are the diagonal. An isotropic 1.5 followed by a deviation of 0.01 on
            // one axis gives 1.51 there, and a repeated name adds again.
            if (idx <= 3)
                m.nDC[idx] = m.nDC[idx].GetValue() + v;
        }
        return 1;
    }
    if (is("RIX_ANIROTATION")) {
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        // The full tensor excludes a separate rotation. PERMITT_ANI_TENSOR makes the matching test
        // on tensorRotat, so the clash is found in either order. The line has been consumed by
        // now, which leaves the file at the next one.
        if (m.epsFull) {
            zrerr().set("Conflict between PERMITT_ANI_TENSOR and MP_RIX_ANIROTATION\n");
            return 1;
        }
        char w1[32] = "", w2[32] = "";
        const int got = std::sscanf(line, " %31s %31s", w1, w2);
        if (got < 1) {
            zrerr().set("expected phiX or phiZ in MP_RIX_ANIROTATION\n");
            return 1;
        }
        int axis = 0;
        // Only the fourth letter picks the axis. A bare "phi" has the terminating zero there and
        // so gives axis 0, the error case.
        if (strncasecmp(w1, "phi", 3) == 0) {
            const char a = w1[3];
            axis = (a == 'x' || a == 'X') ? 1 : (a == 'y' || a == 'Y') ? 2 : (a == 'z' || a == 'Z') ? 3 : 0;
        }
        if (axis == 0) {
            zrerr().set("expected phiX, phiY or phiZ in MP_RIX_ANIROTATION\n");
            return 1;
        }
        char* end = nullptr;
        // With one word on the line end stays null, which is why the tests below look at got
        // first.
        const double ang = got == 2 ? std::strtod(w2, &end) : 0.0;
        // The number must fill the whole word: "30" passes, while "30deg" stops at the "d" and
        // ends in the error branch.
        if (got == 2 && end != w2 && *end == '\0') {
            // Stored in degrees even when it is too small to count: 1e-9 degrees is about 1.7e-11
            // radians, below the threshold, so tensorRotat is not set by it. A small angle does
            // not clear a flag set by another axis either.
            m.rotAngle[axis - 1] = ang;
            // The threshold applies to the angle in radians, where the
            // tensor rotation itself stops having any effect.
            if (std::fabs(ang) * 0.017453292519943295 >= 1e-10)
                m.tensorRotat = true;
        } else if (got == 2 && strncasecmp(w2, "USE_MX", 6) == 0) {
            // Source 1 stands for USE_MX and 2 for USE_MY; 0 is the record's default. The
            // six-letter comparison also accepts longer words that begin this way.
            m.rotAngleSource[axis - 1] = 1;
            m.tensorRotat = true;
        } else if (got == 2 && strncasecmp(w2, "USE_MY", 6) == 0) {
            m.rotAngleSource[axis - 1] = 2;
            m.tensorRotat = true;
        } else {
            zrerr().set("expected a number or flags USE_MX or USE_MY in MP_RIX_ANIROTATION %s\n", w2);
        }
        return 1;
    }
    if (is("PERMITT_IMAG_OFFDIAG")) {
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        if (m.epsFull) {
            zrerr().set("Conflict between PERMITT_ANI_TENSOR and MP_PERMITT_IMAG_OFFDIAG\n");
            return 1;
        }
        const char* p = line;
        while (NextPair(p, nm, v)) {
            const int idx = getSTensorIdx(nm, "epsIm");
            if (idx == 0) {
                zrerr().set("expected expIm** in PERMITT_IMAG_OFFDIAG\n");
                break;
            }
            // Diagonal elements are refused here, which also keeps the index idx - 4 below from
            // going negative.
            if (idx <= 3) {
                zrerr().set("expected off-diagonal elements in MP_PERMITT_IMAG_OFFDIAG. Set diagonal elements "
                            "using MP_PERMITT_ANI_TENSOR\n");
                break;
            }
            // Tensor indices 4, 5 and 6 go to places 0, 1 and 2. Tiny values are stored too but do
            // not raise opticRotat, and a later zero does not lower it.
            m.epsImOffDiag[idx - 4] = v;
            if (std::fabs(v) > 1e-10)
                m.opticRotat = true;
        }
        return 1;
    }
    if (is("PERMITT_ANI_TENSOR") || is("PERMEAB_ANI_TENSOR")) {
        const bool eps = is("PERMITT_ANI_TENSOR");
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        // Applies to the permittivity alone; the permeability tensor has no such rivals here. It
        // relies on the flags set by the keywords read earlier.
        if (eps && (m.tensorRotat || m.opticRotat || m.rixAnisoPoly || m.rixAnisotropic || m.lossAnisotropic)) {
            zrerr().set("conflict between PERMITT_ANI_TENSOR and other anisotropic paramters\n");
            return 1;
        }
        // Elements not named on the line keep their earlier values. The full flag is worked out
        // from the whole tensor after the loop, even when a bad name ended it, so a tensor of
        // zeros counts as not given.
        CFtensor& t = eps ? m.epsTensor : m.muTensor;
        const char* p = line;
        while (NextComplexPair(p, nm, re, im)) {
            const int idx = getFTensorIdx(nm, eps ? "eps" : "mu");
            if (idx == 0) {
                zrerr().set(eps ? "expected exp** in MP_PERMITT_ANI_TENSOR\n" : "expected mu** in PERMEAB_ANI_TENSOR\n");
                break;
            }
            t[idx] = std::complex<double>(re, im);
        }
        (eps ? m.epsFull : m.muFull) = IsNonZero(t);
        return 1;
    }

    // ---- permittivity and permeability ----
    const bool epsPoly = is("PERMITTIVITY_POLYX") || is("PERMITTIVITY_POLYL") || is("PERMITTIVITY_POLYT");
    const bool muPoly = is("PERMEABILITY_POLYX") || is("PERMEABILITY_POLYL") || is("PERMEABILITY_POLYT");
    if (epsPoly || muPoly) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "POLYX" and "polyx"
        // both give 'x'.
        const char kind = static_cast<char>(word[std::strlen(word) - 1] | 0x20);  // x, l or t
        double* c = epsPoly ? (kind == 'x' ? m.epsPolyX : kind == 'l' ? m.epsPolyL : m.epsPolyT)
                            : (kind == 'x' ? m.muPolyX : kind == 'l' ? m.muPolyL : m.muPolyT);
        int& terms = epsPoly ? (kind == 'x' ? m.epsPolyXTerms : kind == 'l' ? m.epsPolyLTerms : m.epsPolyTTerms)
                             : (kind == 'x' ? m.muPolyXTerms : kind == 'l' ? m.muPolyLTerms : m.muPolyTTerms);
        bool ok;
        // POLYX is a line-form keyword; POLYL and POLYT are read from the stream and leave
        // skipRestOfLine untouched.
        if (kind == 'x') {
            m.skipRestOfLine = false;
            if (!ReadLine(f, line, word, m.name))
                return 1;
            const char* p = line;
            ok = LineCounted(p, c, terms);
        } else {
            ok = StreamCounted(f, c, terms);
        }
        // Returning here keeps the model number, the constant and the effect unchanged after a bad
        // count.
        if (!ok) {
            zrerr().set("Error in material \"%s\"\nexpected a counted list after %s\n", m.name, word);
            return 1;
        }
        // The x list alone asks for the polynomial model; the l and t lists just fill their arrays
        // and pass through the one-term rule.
        if (kind == 'x')
            (epsPoly ? eff.epsFn : eff.muFn) = ZRKeys2Effect::kPoly;
        static const char* const kEpsMsg[3] = {"syntax error in permittivity polyx in material %s\n",
                                               "syntax error in permittivity polyl in material %s\n",
                                               "syntax error in permittivity polyt in material %s\n"};
        static const char* const kMuMsg[3] = {"syntax error in permeability polyx in material %s\n",
                                              "syntax error in permeability polyl in material %s\n",
                                              "syntax error in permeability polyt in material %s\n"};
        const int k = kind == 'x' ? 0 : kind == 'l' ? 1 : 2;
        // For example, the x list "1 12.25" adds 12.25 to epsConst and turns epsModel from 0 into
        // 2, while a three-term list sets epsModel to 1.
        if (epsPoly)
            OneTermRule(terms, c[0], m.epsConst, m.epsModel, kEpsMsg[k], m.name);
        else
            OneTermRule(terms, c[0], m.muConst, m.muModel, kMuMsg[k], m.name);
        return 1;
    }
    if (is("PERMITTIVITY_EXPRESSION") || is("PERMEABILITY_EXPRESSION")) {
        const bool eps = is("PERMITTIVITY_EXPRESSION");
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        ZRString text;
        // Without quotes the previous expression, model and effect all stay in force.
        if (!QuotedText(line, text)) {
            zrerr().set(eps ? "expected quotes in PERMITTIVITY_EXPRESSION\n" : "expected quotes in PERMEABILITY_EXPRESSION\n");
            return 1;
        }
        ZRExpressionR*& e = eps ? m.epsExpr : m.muExpr;
        // A repeated keyword reuses the object the record already holds and replaces its text, so
        // no second one is allocated.
        if (!e)
            e = NewExpression();
        e->setExpression(text);
        // Only the permittivity expression makes index and loss come from (eps, mu); a
        // permeability expression switches its own model and no more.
        if (eps) {
            eff.epsMuIndex = true;
            eff.epsFn = ZRKeys2Effect::kExpression;
        } else {
            eff.muFn = ZRKeys2Effect::kExpression;
        }
        // A model chosen earlier keeps its number and the clash is reported, but the expression
        // and the effect have been set by then. The caller must look at the error record, not just
        // at the return value.
        int& model = eps ? m.epsModel : m.muModel;
        if (model == 0)
            model = 1;
        else
            zrerr().set(eps ? "PERMITTIVITY_EXPRESSION being used while another permittivity flag has already "
                              "been used in material %s\n"
                            : "PERMEABILITY_EXPRESSION being used while another permeability flag has already "
                              "been used in material %s\n",
                        m.name);
        return 1;
    }
    if (is("PERMITTIVITY_DRUDELORENTZ") || is("PERMEABILITY_DRUDELORENTZ")) {
        const bool eps = is("PERMITTIVITY_DRUDELORENTZ");
        int n = 0;
        if (std::fscanf(f, "%d", &n) != 1)
            return 1;
        (eps ? m.epsTerms : m.muTerms) = n;
        // Reset first, so the form without terms, or a failed read of the value, leaves 1.
        double& inf = eps ? m.epsInftyValue : m.muInftyValue;
        inf = 1.0;
        if (eps) {
            eff.epsMuIndex = true;
            eff.epsFn = ZRKeys2Effect::kDrudeLorentz;
            m.usesEpsilonFn = true;
        } else {
            eff.muFn = ZRKeys2Effect::kDrudeLorentz;
        }
        int& model = eps ? m.epsModel : m.muModel;
        if (model == 0)
            model = 4;
        else
            zrerr().set(eps ? "PERMITTIVITY_DRUDELORENTZ being used while another permittivity flag has already "
                              "been used in material %s\n"
                            : "PERMEABILITY_DRUDELORENTZ being used while another permeability flag has already "
                              "been used in material %s\n",
                        m.name);
        // References to the record's own pointers, so that NewTermArrays replaces the arrays in
        // place.
        double*& S = eps ? m.epsTermStrength : m.muTermStrength;
        double*& D = eps ? m.epsTermDamping : m.muTermDamping;
        double*& W = eps ? m.epsTermResonance : m.muTermResonance;
        if (n >= 1) {
            // The result 0 is kept for this failure: the definition cannot go on without its
            // arrays.
            if (!NewTermArrays(n, S, D, W))
                return 0;
            // The order in the file is the count, the value at infinity, then strength, damping
            // and resonance for each term.
            if (std::fscanf(f, "%lf", &inf) != 1)
                return 1;
            for (int j = 0; j < n; ++j)
                if (std::fscanf(f, "%lf %lf %lf", &S[j], &D[j], &W[j]) != 3)
                    break;
        } else {
            // A count below one selects the plain Drude form, which has no term arrays. Its two
            // numbers go through locals, so both are stored or neither.
            if (!NewTermArrays(0, S, D, W))
                return 0;
            double g, p;
            if (std::fscanf(f, "%lf %lf", &g, &p) == 2) {
                (eps ? m.epsDrudeGamma : m.muDrudeGamma) = g;
                (eps ? m.epsDrudePlasma : m.muDrudePlasma) = p;
            }
        }
        return 1;
    }
    if (is("PERMITTIVITY_DEBYE")) {
        int n = 0;
        if (std::fscanf(f, "%d", &n) != 1)
            return 1;
        m.epsTerms = n;
        if (n >= 1) {
            // NewTermArrays works on three arrays but this model needs two, so the third is a
            // local that is freed at once.
            double* unused = nullptr;
            if (!NewTermArrays(n, m.epsTermStrength, m.epsTermTau, unused))
                return 0;
            delete[] unused;
            if (std::fscanf(f, "%lf", &m.epsInftyValue) == 1)
                for (int j = 0; j < n; ++j)
                    if (std::fscanf(f, "%lf %lf", &m.epsTermStrength[j], &m.epsTermTau[j]) != 2)
                        break;
        }
        // Reached for any count that reads, also one below 1, where no further numbers are taken
        // from the file.
        eff.epsMuIndex = true;
        eff.epsFn = ZRKeys2Effect::kDebye;
        m.usesEpsilonFn = true;
        if (m.epsModel == 0)
            m.epsModel = 3;
        else
            zrerr().set("PERMITTIVITY_DEBYE being used while another permittivity flag has already been used in "
                        "material %s\n",
                        m.name);
        return 1;
    }

    // ---- electro-optic table ----
    if (is("RIX_EOCOEF")) {
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        const char* p = line;
        Matrix<double> M(3, 3);
        int code = 0;
        // Read before the table is cleared, so a bad orientation leaves the old coefficients.
        if (!zrReadOrientation(p, M, code))
            return 1;
        for (auto& row : m.eoCoef)
            for (double& x : row)
                x = 0.0;
        char a, b, c;
        int used = 0;
        // %n stores the number of characters used and is not counted in the result, hence 4 and
        // not 5. In "r13 = 8.6 r33 = 30.8" the first pass uses 9 characters and the next starts at
        // the blank before r33.
        while (std::sscanf(p, " %c%c%c = %lf%n", &a, &b, &c, &v, &used) == 4) {
            p += used;
            // This test also guards the indexing below: rows 1 to 6 and columns 1 to 3 fit the 7 x
            // 4 table, whose row 0 and column 0 stay unused.
            if (a != 'r' || b < '1' || b > '6' || c < '1' || c > '3') {
                zrerr().set("expected r11 etc in RIX_EOCOEF\n");
                break;
            }
            // The factor brings pm/V to um/V: "r33 = 30.8" is stored in eoCoef[3][3] as 3.08e-5.
            m.eoCoef[b - '0'][c - '0'] = v * 1e-6;
        }
        // An error in the record skips the rotation, so a list broken off by a bad name stays in
        // the axes it was written in.
        if (!zrerr())
            RotateEOCoefTable(m.eoCoef, M);
        return 1;
    }

    // ---- photo-elastic table ----
    if (is("RIX_PHOTOELCOEF")) {
        m.skipRestOfLine = false;
        if (!ReadLine(f, line, word, m.name))
            return 1;
        const char* p = line;
        // An orientation in angle brackets may stand here but is passed over unread; without a ">"
        // the coefficients start the line.
        if (const char* gt = std::strchr(line, '>'))
            p = gt + 1;
        for (auto& row : m.photoElCoef)
            for (double& x : row)
                x = 0.0;
        char a, b, c;
        int used = 0;
        while (std::sscanf(p, " %c%c%c = %lf%n", &a, &b, &c, &v, &used) == 4) {
            p += used;
            if (a != 'r' || b < '1' || b > '6' || c < '1' || c > '3') {
                zrerr().set("expected r11 etc in RIX_PHOTOELCOEF\n");
                break;
            }
            // Stored without scaling or rotation; zrStressDeltaN takes its p11 and p12 from places
            // [1][1] and [1][2] of such a table.
            m.photoElCoef[b - '0'][c - '0'] = v;
        }
        return 1;
    }

    // ---- gain ----
    static const char* const kGain[12] = {"GAIN_POLYN",    "GAINL_POLYN",    "GAIN_LOGN",     "GAINL_LOGN",
                                          "GAIN_POLYN_TE", "GAINL_POLYN_TE", "GAIN_LOGN_TE",  "GAINL_LOGN_TE",
                                          "GAIN_POLYN_TM", "GAINL_POLYN_TM", "GAIN_LOGN_TM",  "GAINL_LOGN_TM"};
    for (int g = 0; g < 12; ++g) {
        if (!is(kGain[g]))
            continue;
        // The order of kGain carries the meaning: bit 0 marks the GAINL forms, bit 1 the LOGN
        // forms, and each group of four one polarisation choice. Index 9, GAINL_POLYN_TM, gives
        // linear, polynomial and TM. Moving a name in the table changes how it is read.
        const bool linear = (g & 1) != 0, polyForm = (g & 2) == 0, tm = g >= 8, both = g < 4;
        double dens = 0.0, slope = 0.0;
        int terms = 0;
        if (polyForm) {
            if (std::fscanf(f, "%lf%lf%d", &dens, &slope, &terms) != 3)
                return 1;
        } else if (std::fscanf(f, "%lf%lf", &dens, &slope) != 2) {
            return 1;
        }
        double& N0 = tm ? m.gainN0Tm : m.gainN0Te;
        double& G0 = tm ? m.gainG0Tm : m.gainG0Te;
        int& lin = tm ? m.gainLinearTm : m.gainLinearTe;
        int& nt = tm ? m.gainTermsTm : m.gainTermsTe;
        double* c = tm ? m.gainCoefTm : m.gainCoefTe;
        // From 1/cm^3 to 1/um^3: 1e18 becomes 1e6.
        N0 = dens * 1e-12;
        if (linear)
            slope *= 1e8;
        lin = linear ? 1 : 0;
        G0 = slope;
        // The first two coefficients form the line G0 (N - N0), which is zero at N0. With G0 =
        // 2e-8 and N0 = 1e6 they are -0.02 and 2e-8.
        c[0] = -(G0 * N0);
        c[1] = G0;
        // The count is the degree, so 9 is the highest that fits the ten places. A negative count
        // becomes a straight line, and 0 stays 0, which makes zrGain use its logarithmic form.
        if (terms >= 10)
            terms = 9;
        else if (terms < 0)
            terms = 1;
        nt = terms;
        for (int k = 2; k <= terms; ++k) {
            char w[100];
            // Words that begin with "//" are passed over. At the end of the file the word is made
            // empty, which ends the loop and gives a coefficient of 0.
            do {
                if (std::fscanf(f, "%99s", w) != 1)
                    w[0] = '\0';
            } while (w[0] && std::strncmp(w, "//", 2) == 0);
            // Higher coefficients are given relative to G0 and N0: with G0 = 2e-8 and N0 = 1e6, a
            // 0.5 for k = 2 becomes 0.5 * 2e-8 / 1e6 = 1e-14.
            c[k] = std::atof(w) * G0 / std::pow(N0, k - 1);
        }
        // Names without a suffix were read into the TE fields and are copied to TM. A degree of n
        // has n + 1 coefficients, hence the "<=".
        if (both) {
            m.gainN0Tm = m.gainN0Te;
            m.gainG0Tm = m.gainG0Te;
            m.gainTermsTm = m.gainTermsTe;
            for (int k = 0; k <= m.gainTermsTe && k < 10; ++k)
                m.gainCoefTm[k] = m.gainCoefTe[k];
            m.gainLinearTm = m.gainLinearTe;
        }
        return 1;
    }

    // ---- carriers and mechanics ----
    if (is("RADRECOMB")) {
        double ts, b, c;
        if (std::fscanf(f, "%lf%lf%lf", &ts, &b, &c) != 3)
            return 1;
        // Written as a negation so that a NaN is refused too, before the division.
        if (!(ts > 0.0)) {
            zrerr().set("ts was <=0 in material %s\n", m.name);
            return 1;
        }
        m.radRecombA = 1.0 / ts;
        m.radRecombB = b;
        m.radRecombC = c * 1e12;
        return 1;
    }
    if (is("NRADRECOMB")) {
        // RADRECOMB stores 1 / ts, so a zero here shows that it has not been read.
        if (m.radRecombA == 0.0) {
            zrerr().set("must define RADRECOMB before NRADRECOMB in %s", m.name);
            return 1;
        }
        double ts, b, c;
        if (std::fscanf(f, "%lf%lf%lf", &ts, &b, &c) != 3)
            return 1;
        if (!(ts > 0.0)) {
            zrerr().set("ts was <=0 in %s\n", m.name);
            return 1;
        }
        // The recomb fields hold sums that include the radiative part: two lifetimes of 2e-9 give
        // 5e8 + 5e8 = 1e9. A RADRECOMB read later does not update them.
        m.recombA = 1.0 / ts + m.radRecombA;
        m.recombB = b + m.radRecombB;
        m.recombC = c * 1e12 + m.radRecombC;
        return 1;
    }
    if (is("DIFFUSION")) {
        double d, b;
        if (std::fscanf(f, "%lf%lf", &d, &b) == 2) {
            m.diffusionD = d / 10000.0;
            m.diffusionB = b * 1e8;
        }
        return 1;
    }
    // Keywords with a single number, each with its field in m and its factor: a YOUNGS_MODULUS of
    // 70 (GPa) is stored as 7e10 Pa. A number that does not read leaves the field alone, so an
    // unset mechanical constant keeps its marker.
    struct Scalar {
        const char* kw;
        double* field;
        double scale;
    } const scalars[] = {{"LEF", &m.lef, 1.0},
                         {"RHO", &m.rho, 1.0},
                         {"GAIN_EPS", &m.gainEps, 1e12},
                         {"T_EPS", &m.tEps, 0.001},
                         {"YOUNGS_MODULUS", &m.youngsModulus, 1e9},
                         {"POISSON_RATIO", &m.poissonRatio, 1.0},
                         {"THERM_EXPANSION", &m.thermExpansion, 1.0}};
    for (const Scalar& s : scalars)
        if (is(s.kw)) {
            if (std::fscanf(f, "%lf", &v) == 1)
                *s.field = v * s.scale;
            return 1;
        }
    // Nothing has been read from f on this path, so the caller can still offer the word to another
    // reader.
    return -1;
}

#endif
