// The modal editor of one complex number: real and imaginary part, norm
// (re² + im²) and phase, or absolute value and phase, the phase in degrees
// or radians.  The representation and unit last chosen carry over to the
// next editor of the program run.
#ifndef ZRCORE_DIALOGS_ZRCOMPLEXEDITOR_H
#define ZRCORE_DIALOGS_ZRCOMPLEXEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include <wx/dialog.h>
#include <wx/string.h>

class wxChoice;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

class zrComplexEditor : public wxDialog {
public:
    // representation: 0 real/imaginary, 1 norm/phase, 2 abs/phase, -1 the
    // last one used.  format: printf format of one double ("%g" when null
    // or empty); textLength: room for a number text (50 when 0, at most 100).
    zrComplexEditor(wxWindow* parent, std::complex<double>* value, const char* title, bool readOnly,
                    const char* format, int textLength, int representation);

    // True when OK stored an edited value.
    bool GetChanged() const { return changed_; }
    static int GetLastRepresentation();
    static int GetLastUnit();

private:
    void OnOK(wxCommandEvent& e);
    void OnCancel(wxCommandEvent& e);
    void OnValueType(wxCommandEvent& e);
    void OnDegRad(wxCommandEvent& e);
    void OnTextChanged(wxCommandEvent& e);

    // The six quantities of the value under edit.  Those the user typed are
    // kept as typed (a phase of 270 degrees stays 270, a phase typed with a
    // norm of 0 stays), the others are derived from them.
    struct Quantities {
        double re = 0, im = 0, norm = 0, abs = 0, degrees = 0, radians = 0;
    };
    // From two numbers read in a representation (0 real/imaginary, 1
    // norm/phase, 2 abs/phase) and a phase unit (0 degrees, 1 radians).
    static Quantities From(int representation, int unit, double a, double b);

    wxString Format(double v) const;
    // The two texts of a representation for the current value.
    void Texts(int representation, int unit, wxString& first, wxString& second) const;
    // Reads the two fields in the last representation and unit; false (with
    // the offending field's name) when one is not a usable number.
    bool ReadFields(Quantities& q, wxString& bad) const;
    // Converts typed text into the current value when the fields differ
    // from the texts last shown; false when a field does not read.
    bool Commit();
    void ShowFields();
    void LabelFields(int representation);

    std::complex<double>* value_ = nullptr;
    Quantities current_;
    bool readOnly_ = false;
    bool changed_ = false;
    bool edited_ = false;
    bool filling_ = false;
    int textLength_ = 50;
    wxString format_ = "%g";
    wxString stored1_, stored2_;
    wxTextCtrl* val1_ = nullptr;
    wxTextCtrl* val2_ = nullptr;
    wxStaticText* text1_ = nullptr;
    wxStaticText* text2_ = nullptr;
    wxChoice* degRad_ = nullptr;
    wxRadioBox* valType_ = nullptr;
};

ZRCORE_API_END
#endif
