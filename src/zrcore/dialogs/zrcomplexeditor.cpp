/*
 * Edits a complex number as real and imaginary part, as norm and phase, or as absolute value and
 * phase. current_ holds the number in all forms at once; the fields are only formatted views of
 * it, and stored1_ and stored2_ remember the texts last shown or accepted. Commit compares the
 * fields with those texts and recalculates current_ only after a change. Switching the
 * representation or unit commits under the old setting before showing the new one, and OK commits
 * before writing the caller's variable. The last representation and unit are kept at file level
 * for the next editor.
 */
#include "zrcore/dialogs/zrcomplexeditor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"

namespace {

const double kDegPerRad = 57.29577951308232;
int lastRepresentation = 0;
int lastUnit = 0;

// A whole text that reads as a finite double (blanks around allowed).
bool ParseNumber(const wxString& text, double& v)
{
    const wxScopedCharBuffer buf = text.utf8_str();
    const char* s = buf.data();
    char* end = nullptr;
    errno = 0;
    // strtod skips leading blanks. An empty text fails as nothing is consumed, "5x" by its tail,
    // and "1e999" because it overflows to infinity. v is overwritten even on failure.
    v = std::strtod(s, &end);
    if (end == s) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' && std::isfinite(v);
}

// The format must hold exactly one double conversion and nothing that
// consumes further arguments.
bool UsableFormat(const char* f)
{
    // "%.3f" and "%% %g" pass. "%d" fails as it expects an integer, "%*f" because the star would
    // consume an extra argument, and "%f %f" because it has two conversions.
    if (!f || !*f || std::strlen(f) >= 36) return false;
    int conversions = 0;
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
        // strchr also finds the terminating zero, so the end of the string needs its own test.
        if (!*p || !std::strchr("eEfFgGaA", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

int zrComplexEditor::GetLastRepresentation() { return lastRepresentation; }
int zrComplexEditor::GetLastUnit() { return lastUnit; }

zrComplexEditor::zrComplexEditor(wxWindow* parent, std::complex<double>* value, const char* title, bool readOnly,
                                 const char* format, int textLength, int representation)
    : wxDialog()
{
    // A null value_ marks an editor that could not be set up; OnOK then writes nothing.
    if (!value) return;
    value_ = value;
    readOnly_ = readOnly;
    filling_ = true;
    // A value outside 0 to 2 means that the representation used last is taken again.
    if (representation < 0 || representation > 2) representation = lastRepresentation;
    lastRepresentation = representation;
    if (!wxXmlResourceStat::Get()->LoadDialog(this, parent, "IDD_COMPLEX_EDITOR")) {
        value_ = nullptr;
        return;
    }
    if (title) SetTitle(wxString::FromUTF8(title));
    val1_ = XRCCTRL(*this, "IDC_VAL1", wxTextCtrl);
    val2_ = XRCCTRL(*this, "IDC_VAL2", wxTextCtrl);
    text1_ = XRCCTRL(*this, "IDC_TEXT1", wxStaticText);
    text2_ = XRCCTRL(*this, "IDC_TEXT2", wxStaticText);
    degRad_ = XRCCTRL(*this, "IDC_DEGRAD", wxChoice);
    valType_ = XRCCTRL(*this, "IDC_VALTYPE", wxRadioBox);
    if (!val1_ || !val2_ || !text1_ || !text2_ || !degRad_ || !valType_) {
        value_ = nullptr;
        return;
    }
    valType_->SetSelection(representation);
    degRad_->SetSelection(lastUnit);
    // Zero or less selects 50 and larger values are capped at 100. The length counts one place
    // more than the text may hold, so 50 allows 49 characters.
    textLength_ = textLength <= 0 ? 50 : std::min(textLength, 100);
    if (UsableFormat(format)) format_ = format;
    // What the fields show derives from the formatted parts; the variable
    // itself is written only when the user edits.
    double re = 0, im = 0;
    // A formatted text may not read back, for instance when it was cut short; the exact part then
    // replaces whatever ParseNumber left in re.
    if (!ParseNumber(Format(value->real()), re)) re = value->real();
    if (!ParseNumber(Format(value->imag()), im)) im = value->imag();
    current_ = From(0, 0, re, im);
    ShowFields();
    if (parent) SetPosition(parent->GetPosition() + wxPoint(30, 30));
    changed_ = edited_ = false;
    val1_->Enable(!readOnly);
    val2_->Enable(!readOnly);
    if (readOnly) {
        val1_->SetBackgroundColour(wxColour(220, 220, 220));
        val2_->SetBackgroundColour(wxColour(220, 220, 220));
    }
    LabelFields(representation);
    if (auto* ok = XRCCTRL(*this, "IDC_OK", wxButton)) ok->SetDefault();
    Bind(wxEVT_BUTTON, &zrComplexEditor::OnOK, this, XRCID("IDC_OK"));
    Bind(wxEVT_BUTTON, &zrComplexEditor::OnCancel, this, XRCID("IDC_CANCEL"));
    Bind(wxEVT_RADIOBOX, &zrComplexEditor::OnValueType, this, XRCID("IDC_VALTYPE"));
    Bind(wxEVT_CHOICE, &zrComplexEditor::OnDegRad, this, XRCID("IDC_DEGRAD"));
    Bind(wxEVT_TEXT, &zrComplexEditor::OnTextChanged, this, XRCID("IDC_VAL1"));
    Bind(wxEVT_TEXT, &zrComplexEditor::OnTextChanged, this, XRCID("IDC_VAL2"));
    filling_ = false;
}

wxString zrComplexEditor::Format(double v) const
{
    wxString s = wxString::Format(format_, v);
    if (static_cast<int>(s.length()) > textLength_ - 1) s.Truncate(static_cast<size_t>(textLength_ - 1));
    return s;
}

// Derives all forms from the two field values. 3 and 4 as real and imaginary part give norm 25,
// absolute value 5 and about 53.13 degrees. Norm 25 or absolute value 5 with that phase leads back
// to 3 and 4.
zrComplexEditor::Quantities zrComplexEditor::From(int representation, int unit, double a, double b)
{
    Quantities q;
    if (representation == 0) {
        q.re = a;
        q.im = b;
        q.norm = a * a + b * b;
        q.abs = std::sqrt(q.norm);
        // Zero gets phase 0 explicitly, since atan2 can return pi for a negative zero real part.
        q.radians = (a == 0 && b == 0) ? 0 : std::atan2(b, a);
        q.degrees = q.radians * kDegPerRad;
        return q;
    }
    // Unit 1 is radians, otherwise degrees. The phase is kept as entered and not reduced to one
    // turn: 450 degrees stays 450.
    if (unit == 1) {
        q.radians = b;
        q.degrees = b * kDegPerRad;
    } else {
        q.degrees = b;
        q.radians = b * 2 * M_PI / 360;
    }
    q.norm = representation == 1 ? a : a * a;
    // The norm is the squared absolute value, so a must not be negative here; ReadFields rejects
    // such input beforehand.
    q.abs = representation == 1 ? std::sqrt(a) : a;
    q.re = q.abs * std::cos(q.radians);
    q.im = q.abs * std::sin(q.radians);
    return q;
}

void zrComplexEditor::Texts(int representation, int unit, wxString& first, wxString& second) const
{
    const wxString phase = Format(unit == 1 ? current_.radians : current_.degrees);
    switch (representation) {
        case 0:
            first = Format(current_.re);
            second = Format(current_.im);
            break;
        case 1:
            first = Format(current_.norm);
            second = phase;
            break;
        case 2:
            first = Format(current_.abs);
            second = phase;
            break;
        default:
            break;
    }
}

// Interprets the texts under the representation and unit still in force. On failure q is untouched
// and bad names the offending field for the message.
bool zrComplexEditor::ReadFields(Quantities& q, wxString& bad) const
{
    double a = 0, b = 0;
    if (!ParseNumber(val1_->GetValue(), a)) {
        bad = text1_->GetLabel();
        return false;
    }
    if (!ParseNumber(val2_->GetValue(), b)) {
        bad = lastRepresentation == 0 ? wxString("Imaginary") : wxString("Phase");
        return false;
    }
    if (lastRepresentation != 0 && a < 0) {  // neither a norm nor an absolute value can be negative
        bad = text1_->GetLabel();
        return false;
    }
    q = From(lastRepresentation, lastUnit, a, b);
    return true;
}

bool zrComplexEditor::Commit()
{
    // Unchanged texts are not read back, so switching views back and forth adds no rounding to
    // current_.
    if (val1_->GetValue() == stored1_ && val2_->GetValue() == stored2_) return true;
    Quantities q;
    wxString bad;
    if (!ReadFields(q, bad)) return false;
    // An edit takes both parts from the fields: with "%.2f", changing only the imaginary part of
    // 1.23456+2i also makes the real part 1.23.
    current_ = q;
    edited_ = true;
    stored1_ = val1_->GetValue();
    stored2_ = val2_->GetValue();
    return true;
}

void zrComplexEditor::ShowFields()
{
    wxString a, b;
    Texts(lastRepresentation, lastUnit, a, b);
    const bool wasFilling = filling_;
    filling_ = true;
    // ChangeValue sends no text event, unlike SetValue.
    val1_->ChangeValue(a);
    val2_->ChangeValue(b);
    filling_ = wasFilling;
    stored1_ = a;
    stored2_ = b;
}

// The representation indexes the label table and must be 0 to 2. The second label and the unit
// choice exchange visibility, as only a phase has a unit.
void zrComplexEditor::LabelFields(int representation)
{
    static const char* const labels[3] = {"Real", "Norm", "Abs"};
    text1_->SetLabel(labels[representation]);
    text2_->Show(representation == 0);
    degRad_->Show(representation != 0);
}

void zrComplexEditor::OnTextChanged(wxCommandEvent& e)
{
    e.Skip();
    // Typing only marks the fields: the text is converted when the user
    // switches the representation or the unit, or presses OK.
}

void zrComplexEditor::OnValueType(wxCommandEvent&)
{
    const int t = valType_->GetSelection();
    // The radio box has already moved, but lastRepresentation still describes the fields, so the
    // commit must come before it is updated.
    if (!Commit()) {  // an unreadable field: keep it and stay where we are
        valType_->SetSelection(lastRepresentation);
        wxString bad;
        Quantities q;
        // Commit reports only success, so the fields are read again to learn which one to name.
        ReadFields(q, bad);
        zrMessageBox(wxString::Format("%s is not a valid number.", bad), "Complex Value Editor",
                     wxOK | wxICON_WARNING, this);
        return;
    }
    if (t != lastRepresentation && t >= 0 && t <= 2) {
        lastRepresentation = t;
        LabelFields(t);
        ShowFields();
        Refresh();
    }
}

void zrComplexEditor::OnDegRad(wxCommandEvent&)
{
    const int u = degRad_->GetSelection();
    // The typed phase is read in the old unit first: 180 entered as degrees is then shown as about
    // 3.14159 radians.
    if (!Commit()) {
        degRad_->SetSelection(lastUnit);
        wxString bad;
        Quantities q;
        ReadFields(q, bad);
        zrMessageBox(wxString::Format("%s is not a valid number.", bad), "Complex Value Editor",
                     wxOK | wxICON_WARNING, this);
        return;
    }
    if (u != lastUnit && (u == 0 || u == 1)) {
        lastUnit = u;
        ShowFields();
        Refresh();
    }
}

void zrComplexEditor::OnOK(wxCommandEvent&)
{
    if (value_ && !readOnly_) {
        // Picks up text typed since the last switch, which is not yet in current_.
        if (!Commit()) {
            wxString bad;
            Quantities q;
            ReadFields(q, bad);
            zrMessageBox(wxString::Format("%s is not a valid number.", bad), "Complex Value Editor",
                         wxOK | wxICON_WARNING, this);
            return;  // the dialog stays open
        }
        // Unedited, the variable keeps every bit it had, not the rounded
        // value the fields show.
        if (edited_) {
            *value_ = std::complex<double>(current_.re, current_.im);
            changed_ = true;
        }
    }
    EndModal(wxID_OK);
}

void zrComplexEditor::OnCancel(wxCommandEvent&)
{
    // Nothing needs undoing, because the variable is written only on OK; the chosen representation
    // and unit remain for the next editor.
    changed_ = false;
    EndModal(wxID_CANCEL);
}
