/*
 * Extends the material definition reader with keywords for band densities and gain coefficients.
 * ReadDef gets a keyword that was already read, takes its numbers from the same stream and returns
 * true once the keyword is its own, even after an error, which is left in zrerr. Other words, END
 * included, go to the base class.
 */
#include "tessolan/shell/tsmater.h"

#include <new>
#include <strings.h>

#include "zrcore/base/zrerror.h"

Mater::Mater(const char* materName) : MaterB(materName)
{
    // Copy tests this tag before its static_cast, so an object that is no Mater must not carry it.
    classKind = 1;
    for (double& g : gainLamFunc) g = 0;
    for (double& g : gainPoly) g = 0;
}

Mater::~Mater() = default;

void Mater::Copy(const MaterB& source)
{
    if (source.classKind == 1) {
        const Mater& m = static_cast<const Mater&>(source);
        dosCB = m.dosCB;
        dosVB = m.dosVB;
    }
    MaterB::Copy(source);
}

bool Mater::ReadDef(const char* word, FILE* file)
{
    static const char* const keys[] = {"DOSCB", "DOSVB", "GAIN_LAMFUNC", "GAIN_POLYL", "END"};
    int k = -1;
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(word, keys[i]) == 0) k = i;
    if (k < 0 || k == 4) return MaterB::ReadDef(word, file);

    int expected = 1, obtained = 0;
    switch (k) {
        case 0:
        case 1: {
            double v = 0;
            obtained = std::fscanf(file, "%lf", &v) == 1 ? 1 : 0;
            // A value of 3e12 in the file is kept as 3; a failed read leaves the field unchanged.
            if (obtained) (k == 0 ? dosCB : dosVB) = v / 1e12;
            break;
        }
        case 2: {
            double v[6];
            expected = 6;
            const int got = std::fscanf(file, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
            // fscanf gives -1 at the end of the file, which counts as no values read.
            obtained = got < 0 ? 0 : got;
            for (int i = 0; i < obtained; ++i) gainLamFunc[i] = v[i];
            break;
        }
        case 3: {
            if (getLambdaRef() == 0) {
                zrerr().set("Must define LAMBDA_REF before GAIN_POLYL in material \"%s\"", getName());
                return true;
            }
            int n = 0;
            double first = 0;
            const int got = std::fscanf(file, "%d%lf", &n, &first);
            if (got < 1) {
                obtained = 0;
                break;
            }
            // Ten coefficients fit; a larger count would write beyond them.
            if (n < 1 || n > MaxGainPolyTerms) {
                zrerr().set("GAIN_POLYL in material \"%s\" has %d coefficients: 1 to %d are allowed", getName(), n,
                            int(MaxGainPolyTerms));
                return true;
            }
            expected = n;
            // A count without a first coefficient leaves obtained at 0, so the message below
            // reports n expected values.
            if (got < 2) break;
            double c[MaxGainPolyTerms];
            c[0] = first;
            obtained = 1;
            for (int i = 1; i < n; ++i) {
                if (std::fscanf(file, "%lf", &c[i]) != 1) break;
                ++obtained;
            }
            // Stored only when complete: a list cut short leaves the earlier count and
            // coefficients in place.
            if (obtained == n) {
                gainPolyTerms = n;
                for (int i = 0; i < n; ++i) gainPoly[i] = c[i];
            }
            break;
        }
        default:
            break;
    }
    if (obtained < expected && !zrerr())
        zrerr().set("Expected %d parameters reading param %s in material \"%s\"", expected, word, getName());
    return true;
}

MaterB* NewMater(const char* materName) { return new (std::nothrow) Mater(materName); }
