// The matrix inspector: a complex coefficient matrix (row = output mode,
// column = input mode) browsed one input mode at a time in a chosen display
// form, and exported whole as the S-matrix text, to a file or to the
// clipboard.  The scattering form shows one of the four matrices of a
// transfer record, the single form one matrix of mode overlaps.
#ifndef TESSOLAN_WINDOWS_INSPECT_WGMATRIXINSPECT_H
#define TESSOLAN_WINDOWS_INSPECT_WGMATRIXINSPECT_H

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/engines/wgtrmatrix.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/linalg/zrmatrix.h"

class wxListBox;

// The two values of a coefficient in display format `format`: scattering
// form 0 norm and phase, 1 amplitude and phase, 2 real and imaginary;
// single form 0 amplitude and phase, 1 real and imaginary.  false for a
// format the form does not have.
bool wgCoefficientPair(std::complex<double> z, int format, bool scattering, double& a, double& b);
// The list lines of input mode `input` (1-based): "%-2d %12.7g %12.7g", or
// "%-2d ???" where a value reaches 1e50.
std::vector<std::string> wgMatrixListLines(const Matrix<std::complex<double>>& m, int input, int format,
                                           bool scattering);
// A coefficient format holds exactly two floating-point conversions besides
// literal text and "%%".
bool wgCoefFormatValid(const char* format);
// The S-matrix text; empty, with "coefficient format must hold two number
// conversions" pending, for a format that does not.
std::string wgSMatrixText(const Matrix<std::complex<double>>& m, int format, bool scattering, const char* coefFormat);
// The same text handed to `sink` a line at a time (the head first), so that
// a file export needs no memory for the whole text; false when the format
// is refused or the sink fails.
bool wgWriteSMatrixText(const Matrix<std::complex<double>>& m, int format, bool scattering, const char* coefFormat,
                        const std::function<bool(const char*, size_t)>& sink);
// The text written to `path`; false with the error pending ("Failed to
// write file ...") when the file cannot be written whole.
bool wgWriteSMatrixFile(const Matrix<std::complex<double>>& m, int format, bool scattering, const char* coefFormat,
                        const char* path);
// Every line feed not after a carriage return gets one.
std::string wgWithCRLF(const std::string& text);

// The program-wide export settings shared by every inspector.
std::string& wgMatrixInspectFileName();
std::string& wgMatrixInspectFormat();

class wgMatrixInspectDlg : public DDialog {
public:
    // The single form.
    wgMatrixInspectDlg(wxWindow* parent, const char* title, const Matrix<std::complex<double>>& matrix);
    // The scattering form; component (0 lr, 1 rl, 2 ll, 3 rr) lives in the
    // caller.
    wgMatrixInspectDlg(wxWindow* parent, const char* title, const wgTRmatrix& tr, int* component);

    void GetData() override;
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    int InputMode() const { return inputMode; }
    int DisplayFormat() const { return displayFormat; }
    const Matrix<std::complex<double>>& Shown() const { return shown; }
    // Writes the text to the file of the setting; true when it was written.
    bool WriteFile();
    void WriteClipboard();

private:
    void SelectComponent();

    Matrix<std::complex<double>> shown;
    wgTRmatrix trans;
    wxListBox* coefList = nullptr;
    int inputMode = 1;
    int displayFormat = 0;
    int* component = nullptr;
    int firstVisible = 0;
    bool scattering = false;
};

#endif
