// Material regions, layers and boundary conditions: the parts every
// waveguide kind is built from, their permittivity at a wavelength, their
// text forms inside the definition blocks, and their mixing for weighted
// waveguides.
//
// Units: lengths and wavelength in um, losses in 1/cm (alpha in 1/um is a
// view of alphaCM), temperatures in degrees (-1000: default).  The
// permittivity of a region is (n + j kappa)^2 per axis with
// kappa = alpha lambda / (4 pi), so a lossy material has a positive
// imaginary permittivity.
#ifndef TESSOLAN_WAVEGUIDES_WGREGION_H
#define TESSOLAN_WAVEGUIDES_WGREGION_H

#include <cstdint>
#include <vector>

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrtensor.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"

class Materbase;
class MaterB;
class zrNameSpace;

// A guide's or slab's temperature of exactly this value leaves every region
// its own; any other value, 0 included, is given to all of them.
constexpr double wgDefaultTemperature = -1000.0;
inline bool wgIsDefaultTemperature(double t) { return t == wgDefaultTemperature; }

// Length of a material call "name(args)" at the front of text: up to and
// including the bracket that closes the first one, brackets inside double
// quotes not counted.  0 when there is no such call (no name, a blank or
// the text end before the first "(", an unclosed bracket or quote).
size_t wgMaterialCallLength(const char* text);

class wgRegion : public ZRObject {
public:
    static zrClassInfo cinfo_wgRegion;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgRegion; }
    enum { FLAGS_MAX = 59 };

    wgRegion();
    wgRegion(const wgRegion& other) = default;
    wgRegion& operator=(const wgRegion& other) = default;
    zrClassInfo* getClassInfo() const override;
    ~wgRegion() override;
    ZRObject* Clone() override { return new wgRegion(*this); }

    void OnPublish() override;
    // An explicit index is a real refractive index per axis, up to
    // kMaxIndex: its permittivity is (nr + j kappa)^2, so a negative nr
    // would compute as its magnitude (a negative-index medium comes from a
    // material, whose model sets nr itself).  Set by command it lies above
    // 0 (0 is a permittivity of 0); read from a file or made by an
    // expression it is checked, 0 to kMaxIndex, where it is prepared.
    static constexpr double kMaxIndex = 1000;
    void GetBounds(std::vector<zrBound>& out) const;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    void OnGetParam(const char* name) override;

    void Clear();
    // Copies the values, rebinding expressions to ns (ZRNS_OWN keeps the
    // present name space); the material binding is dropped.
    void CopyFrom(zrNameSpace* ns, const wgRegion& src);

    void SetMaterbase(Materbase* db);
    void Prepare(double lambda, Materbase* db);
    CStensor GetNTensor() const;
    CheckSum GetCheckSum(int mode) const;

    // 0 isotropic explicit values, 1 anisotropic explicit values, 2 named.
    int GetMaterialKind() const;
    bool GetMaterialText(ZRString& out) const;
    void WriteMaterial(ZRString& out) const;
    bool ReadMaterial(zrNameSpace* ns, const char* text, int& consumed);
    // Reads a material call alone; true on failure (reported as a syntax
    // error).
    bool ReadMaterialCall(zrNameSpace* ns, const char* text);

    void SetToWeighted(const wgRegion& a, const wgRegion& b, const WeightType& w);

    const ZRString& getMaterialName() const { return materialName; }
    void setMaterialName(const ZRString& name) { materialName = name; }
    const ZRString& getFlags() const { return flags; }
    // Leading and trailing blanks dropped, line ends inside made blanks, cut
    // to FLAGS_MAX characters.
    void setFlags(const char* text);
    MaterB* getMaterial() const { return material; }

    DStensor nr;       // real index per axis
    DStensor alphaCM;  // intensity loss per axis, 1/cm
    DStensor alpha;    // the same in 1/um (a view, see OnGetParam)
    zrParameter<double> mx, my;
    CStensor eps;  // relative permittivity after Prepare
    int cfseg = 0;
    int cornerp = 0;
    zrParameter<double> T, ex, ey;

protected:
    ZRString materialName;
    ZRString flags;
    MaterB* material = nullptr;  // not owned
    const Materbase* resolvedDb = nullptr;
    ZRString resolvedName;
    bool resolved = false;  // resolvedDb/resolvedName hold a binding
};

// The bracketed tensor form "[n a;n a;n a]" (groups 3) or, as older slab
// blocks hold it, "[n a;n a]" (groups 2, zz taking the xx values) at the
// front of text into r's index and loss; consumed grows by the characters
// read.  False, r unchanged, on a wrong group count or value.
bool wgReadTensorForm(wgRegion& r, zrNameSpace* ns, const char* text, int groups, int& consumed);

class wgLayer : public wgRegion {
public:
    static zrClassInfo cinfo_wgLayer;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgLayer; }

    wgLayer();
    wgLayer(const wgLayer& other) = default;
    wgLayer& operator=(const wgLayer& other) = default;
    zrClassInfo* getClassInfo() const override;
    ~wgLayer() override;
    ZRObject* Clone() override { return new wgLayer(*this); }
    void OnPublish() override;

    void CopyFrom(zrNameSpace* ns, const wgLayer& src);

    zrParameter<double> size;  // thickness (slab) or width (fibre ring), um
};

// The plain boundary record kept with stored modes: 20 bytes, int32 type at
// offset 0, float64 impedance at 4, float64 pmlpar at 12, little-endian.
struct wgBCrecord {
    enum { BYTES = 20 };
    int32_t type = 0;
    double impedance = 0;
    double pmlpar = 0;

    void Pack(unsigned char (&out)[BYTES]) const;
    static wgBCrecord Unpack(const unsigned char (&in)[BYTES]);
};

// Boundary types.
enum { WGBC_METAL = 1, WGBC_MAGWALL = 2, WGBC_PERIODIC = 3, WGBC_TRANSPARENT = 4, WGBC_IMPEDANCE = 5 };

class wgBCpars : public ZRObject {
public:
    static zrClassInfo cinfo_wgBCpars;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgBCpars; }
    // Keywords by table position, null-terminated, and their type codes.
    static const char* const keywords[];
    static const int codes[];

    wgBCpars();
    wgBCpars(const wgBCpars& other) = default;
    wgBCpars& operator=(const wgBCpars& other) = default;
    zrClassInfo* getClassInfo() const override;
    ~wgBCpars() override;
    ZRObject* Clone() override { return new wgBCpars(*this); }
    void OnPublish() override;
    // The type set is one of the five kinds of wall (a file may leave it
    // undefined); the impedance parameter lies between -1 and 1 (a magnetic and a
    // metal wall at the ends) and the PML is a width, 0 for none, no wider
    // than the largest window a guide takes: a value set outside is
    // refused with its range, the old value kept.
    static constexpr double kMaxPml = 1e7;
    void GetBounds(std::vector<zrBound>& out) const;
    bool CheckBounds() const;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    bool Read(zrNameSpace* ns, const char* text);
    ZRString Write() const;
    ZRString GetDescription() const;
    void GetValues(wgBCrecord& out) const;
    void SetValues(const wgBCrecord& in, int kind);
    void CopyFrom(zrNameSpace* ns, const wgBCpars& src);
    CheckSum GetCheckSum() const;
    bool IsEqual(const wgBCpars& other) const;
    void SetToWeighted(const wgBCpars& a, const wgBCpars& b, const WeightType& w);

    zrParameter<int> type;
    zrParameter<double> impedance;
    zrParameter<double> pmlpar;
};

// Editor binding of one boundary condition: all null for a null bc.
struct wgBCbinding {
    zrParameter<int>* type = nullptr;
    zrParameter<double>* impedance = nullptr;
    zrParameter<double>* pmlpar = nullptr;
};
void Bind(wgBCbinding* record, wgBCpars* bc);

// Position of name (case ignored) in a null-terminated list; the number of
// entries when absent.
int wgFindNameIndex(const char* const* names, const char* name);
// codes is ended by -1.
void wgParamCodeToIndex(zrParameter<int>& index, const zrParameter<int>& code, const int* codes);
void wgParamIndexToCode(zrParameter<int>& code, const int* codes, const zrParameter<int>& index);
zrParameter<double> wgInterpolateParameter(const zrParameter<double>& a, const zrParameter<double>& b, double w);

#endif
