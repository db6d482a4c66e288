// The modal amplitudes inside a device.  Once the device's S matrices are
// known, the forward and backward amplitudes of every elementary element
// follow from the two inputs' coefficient vectors through four matrices per
// position; this file keeps those records, for positions asked one by one
// (on demand) or sampled along the whole device, and the amplitudes for the
// current inputs.  Three evaluation objects chain on demand:
//   SVeltData    finds the elementary elements and makes one record each;
//   SVfieldData  (also the list of records) computes the four matrices;
//   SVcoeffData  computes the amplitudes from the matrices and the inputs.
// Also: the field components along z as published ("ExTotal" ...), the
// debug dumps of complex matrices and vectors.
#ifndef TESSOLAN_PROPAGATION_SVFIELDDATA_H
#define TESSOLAN_PROPAGATION_SVFIELDDATA_H

#include <complex>
#include <cstdint>

#include "tessolan/propagation/svelement.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrupdatable.h"

class SVfieldData;
class SVnodeContext;

// One position: the matrices mapping the left (L) and right (R) inputs'
// coefficients to the forward amplitudes at the element's left end and the
// backward amplitudes at its right end, the amplitudes themselves, and
// where the position lies (the fields of SVeltLocation).
struct SVfieldDataElt {
    Matrix<std::complex<double>> MfwdL, MfwdR, MbwdL, MbwdR;
    Vector<std::complex<double>> fwdCoeffs, bwdCoeffs;
    SVelement* elt = nullptr;  // not owned
    int eltIndex = 0;
    double xOffset = 0, yOffset = 0;
    double zStart = 0, zLocal = 0;
    bool reversed = false;

    void SetLocation(const SVeltLocation& loc);
    // The amplitudes for input vectors aL, aR (kept when already there;
    // emptied when an input or a matrix is missing).
    void CalcCoeffs(const Vector<std::complex<double>>& aL, const Vector<std::complex<double>>& aR);
};

class SVeltData : public Updatable {
public:
    static zrClassInfo cinfo_SVeltData;
    static ZRObject* Create();
    explicit SVeltData(SVfieldData* o = nullptr) : owner(o) {}
    zrClassInfo* getClassInfo() const override;
    SVfieldData* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

class SVcoeffData : public Updatable {
public:
    static zrClassInfo cinfo_SVcoeffData;
    static ZRObject* Create();
    explicit SVcoeffData(SVfieldData* o = nullptr) : owner(o) {}
    zrClassInfo* getClassInfo() const override;
    SVfieldData* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Sampled data makes at most this many records: every one holds four
// matrices of the mode counts.
constexpr int kSVMaxFieldRecords = 1000000;

class SVfieldData : public List<SVfieldDataElt>, public Updatable {
public:
    static zrClassInfo cinfo_SVfieldData;
    static ZRObject* Create();

    explicit SVfieldData(int samples = 0);
    SVfieldData(const SVfieldData&) = delete;
    SVfieldData& operator=(const SVfieldData&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~SVfieldData() override;

    // Binds the collection to a section node; another node empties it.
    void SetDeviceNode(SVnodeContext* node);
    SVnodeContext* GetDeviceNode() const { return deviceNode; }
    SVelement* Device() const;

    // The record holding z with its amplitudes for the current inputs
    // (the coefficient data are brought up to date first), or null when z
    // lies outside the device or an error stopped it.
    SVfieldDataElt* getDataEltFromZ(double z);
    // The record just inside the left (side 0) or right (side 1) end.  A
    // device of length 0 has no position inside it: its record is then
    // that of its first or last elementary element, at that element's
    // start (left) or end (right).
    SVfieldDataElt* getDataEltAtEnd(int side);

    // below 0: records on demand (a cache in decreasing zStart); 0 or more:
    // sampled (0: one record per element).
    int nSamples;
    SVeltData eltData{this};
    SVcoeffData coeffData{this};
    // GetTR1 and GetTR2 calls made, for the benchmarks.
    long long trFetches = 0;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;

private:
    friend class SVeltData;
    friend class SVcoeffData;
    // Both inputs' coefficient vectors; false without a node.
    bool Inputs(const Vector<std::complex<double>>*& aL, const Vector<std::complex<double>>*& aR);
    void FetchPair(wgTRmatrix& left, wgTRmatrix& right, int k);
    // The record's four matrices at its element and its amplitudes for the
    // inputs; false on an error.
    bool FillRecord(SVfieldDataElt& r, const Vector<std::complex<double>>& aL,
                    const Vector<std::complex<double>>& aR);

    SVnodeContext* deviceNode = nullptr;  // not owned
    SVfieldDataElt endRecord;              // the end record of a device of length 0
};

// Identity of a device's structure: the elements' serial numbers, through
// compound, layout and periodic elements; empty for null.
CheckSum DeviceStructureCheckSum(SVelement* e);

// The field components along z, published read-only as "ExTotal" ...
// "RefZZBwg": three tables [component 1..13][sample 1..nz].
class ZField13Data : public ZRObject {
public:
    static zrClassInfo cinfo_ZField13Data;
    static ZRObject* Create();
    zrClassInfo* getClassInfo() const override;
    void OnPublish() override;

    Array2d<std::complex<double>> Total, Fwg, Bwg;
};

// Debug dumps to "logfile.txt" in the working folder: the first dump of a
// run truncates the file, later ones append.  The name is printf-style.
void LogMatrix(const Matrix<std::complex<double>>& m, const char* nameFormat, ...)
    __attribute__((format(printf, 2, 3)));
void LogVector(const Vector<std::complex<double>>& v, const char* nameFormat, ...)
    __attribute__((format(printf, 2, 3)));

#endif
