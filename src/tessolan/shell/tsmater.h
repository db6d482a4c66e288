// The material class of the main program: the core's material with four
// further definition keywords for semiconductor gain data.
#ifndef TESSOLAN_SHELL_TSMATER_H
#define TESSOLAN_SHELL_TSMATER_H

#include <cstdio>

#include "zrcore/materials/zrmaterial.h"

class Mater : public MaterB {
public:
    enum { MaxGainPolyTerms = 10 };
    explicit Mater(const char* name);
    ~Mater() override;
    void Copy(const MaterB& source) override;
    bool ReadDef(const char* word, FILE* file) override;

    double dosCB = 0;       // conduction-band density ("DOSCB" / 1e12)
    double dosVB = 0;       // valence-band density ("DOSVB" / 1e12)
    double gainLamFunc[6];  // "GAIN_LAMFUNC"
    int gainPolyTerms = 0;  // "GAIN_POLYL": count and coefficients
    double gainPoly[MaxGainPolyTerms];
};

// The factory installed as the material database's material maker.
MaterB* NewMater(const char* name);

#endif
