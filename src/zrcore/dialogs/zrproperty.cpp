// Property values: one grid row bound to one program variable.
#include "zrcore/dialogs/zrproperty.h"

#include <cstdlib>
#include <cstring>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/dialogs/zrpopeditor.h"

namespace {

// A null pointer gives an empty string, so optional texts can be passed straight through.
wxString U(const char* s) { return wxString::FromUTF8(s ? s : ""); }

std::string S(const wxString& s) { return std::string(s.utf8_str()); }

// The text a cell shows for bytes of the program: UTF-8, or single-byte
// text of older files taken as Latin-1, so that nothing shows as empty.
wxString ShownText(const char* s, size_t n)
{
    if (!s || n == 0) return wxString();
    wxString t = wxString::FromUTF8(s, n);
    // FromUTF8 returns an empty string for malformed input, and n is not zero here, so an empty
    // result means the bytes are not UTF-8. Latin-1 then maps each byte to one character: a lone
    // byte E9 shows as é.
    if (t.empty()) t = wxString(s, wxConvISO8859_1, n);
    return t;
}

// A null cell reads as empty text. Cells that hold something other than a string go through the
// variant's own text conversion.
wxString CellText(const wxPropCellValue& cell)
{
    if (cell.IsNull()) return wxString();
    if (cell.GetType() == "string") return cell.GetString();
    return cell.MakeString();
}

}  // namespace

// size counts the terminator, so at most size - 1 bytes of text are kept. With size 4 and "abé"
// (61 62 C3 A9), n is first cut to 3; text[3] is a continuation byte, so n drops to 2 and "ab" is
// stored, not "ab" and a stray C3. A null text empties the buffer; a null buffer or a size below 1
// leaves everything alone. text must not overlap buffer.
void zrPropCopyBounded(char* buffer, int size, const char* text)
{
    if (!buffer || size < 1) return;
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (n > size_t(size - 1)) {
        n = size_t(size - 1);
        // Never leave half a UTF-8 sequence at the end.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// ---------------------------------------------------------------- base

ZRProperty::ZRProperty(const char* aName, const char* aHelp, const char* aUnits, bool aReadOnly, void* aValue)
    : value(aValue), readOnly(aReadOnly), help(aHelp)
{
    // Both texts are cut to fit the fixed arrays. The variable itself is only pointed to, so it
    // must outlive the property.
    zrPropCopyBounded(name, sizeof name, aName);
    zrPropCopyBounded(units, sizeof units, aUnits);
}

ZRProperty::~ZRProperty() {}

// Stores the property's address in the cell as client data, so whoever holds the cell can get back
// to the property. The const_cast is needed because client data is a plain void pointer.
wxPropCellValue ZRProperty::Cell(wxPropCellValue v) const
{
    v.SetClientData(const_cast<ZRProperty*>(this));
    return v;
}

// ---------------------------------------------------------------- numbers

ZRPropFloat::ZRPropFloat(const char* n, const char* h, const char* u, const char* f, bool ro, float* v)
    : ZRProperty(n, h, u, ro, v)
{
    kind = ZRPROP_FLOAT;
    zrPropCopyBounded(format, sizeof format, f);
}

void ZRPropFloat::CellToProperty(const wxPropCellValue& cell)
{
    double d = 0;
    // Input that does not convert leaves the variable and its modified mark as they were.
    if (cell.IsNull() || !cell.Convert(&d)) return;
    // The comparison is made after narrowing to float. A variable holding 0.1f and a cell holding
    // the double 0.1 then count as equal; compared as doubles they would differ and mark an edit
    // nobody made.
    const float f = float(d);
    if (!(f == Value())) {
        Value() = f;
        modified = true;
    }
}

wxPropCellValue ZRPropFloat::PropertyToCell() const
{
    // The braces matter: with parentheses this line would declare a function named v instead of a
    // variable.
    wxPropCellValue v{double(Value())};
    // The format travels inside the cell, because the cell is all that a handler's FormatValue
    // receives.
    v.SetFormat(U(format));
    return Cell(v);
}

ZRPropDouble::ZRPropDouble(const char* n, const char* h, const char* u, const char* f, bool ro, double* v)
    : ZRProperty(n, h, u, ro, v)
{
    kind = ZRPROP_DOUBLE;
    zrPropCopyBounded(format, sizeof format, f);
}

void ZRPropDouble::CellToProperty(const wxPropCellValue& cell)
{
    double d = 0;
    if (cell.IsNull() || !cell.Convert(&d)) return;
    if (!(d == Value())) {
        Value() = d;
        modified = true;
    }
}

wxPropCellValue ZRPropDouble::PropertyToCell() const
{
    wxPropCellValue v(Value());
    v.SetFormat(U(format));
    return Cell(v);
}

ZRPropComplex::ZRPropComplex(const char* n, const char* h, const char* u, const char* f, bool ro,
                             std::complex<double>* v, int d)
    : ZRProperty(n, h, u, ro, v), display(d)
{
    kind = ZRPROP_COMPLEX;
    zrPropCopyBounded(format, sizeof format, f);
}

// The editor wrote into the variable itself; the mark came from the edit.
void ZRPropComplex::CellToProperty(const wxPropCellValue& cell)
{
    // GetType names the kind of data stored, here a bare pointer; "zrComplex" is the variant's
    // name, which selects the handler, and is not what this tests.
    if (cell.IsNull() || cell.GetType() != "void*") return;
    // The cell normally carries the variable's own address, and then there is nothing to copy.
    // Only a pointer to some other number is copied from.
    auto* z = static_cast<std::complex<double>*>(cell.GetVoidPtr());
    if (z && z != value) *static_cast<std::complex<double>*>(value) = *z;
}

wxPropCellValue ZRPropComplex::PropertyToCell() const
{
    // The cell gets the variable's address, not a copy of the number, so it is valid only as long
    // as the variable is.
    wxPropCellValue v(value, "zrComplex");
    v.SetFormat(U(format));
    return Cell(v);
}

ZRPropInt::ZRPropInt(const char* n, const char* h, const char* u, bool ro, int* v) : ZRProperty(n, h, u, ro, v)
{
    kind = ZRPROP_INT;
}

void ZRPropInt::CellToProperty(const wxPropCellValue& cell)
{
    long l = 0;
    if (cell.IsNull() || !cell.Convert(&l)) return;
    if (int(l) != Value()) {
        Value() = int(l);
        modified = true;
    }
}

wxPropCellValue ZRPropInt::PropertyToCell() const { return Cell(wxPropCellValue(long(Value()))); }

ZRPropBool::ZRPropBool(const char* n, const char* h, bool ro, bool* v) : ZRProperty(n, h, "", ro, v)
{
    kind = ZRPROP_BOOL;
}

void ZRPropBool::CellToProperty(const wxPropCellValue& cell)
{
    bool b = false;
    if (cell.IsNull() || !cell.Convert(&b)) return;
    if (b != Value()) {
        Value() = b;
        modified = true;
    }
}

wxPropCellValue ZRPropBool::PropertyToCell() const { return Cell(wxPropCellValue(Value())); }

// ---------------------------------------------------------------- choice

ZRPropChoice::ZRPropChoice(const char* n, const char* h, int* v, const char* choices, const int* table, bool ro)
    : ZRProperty(n, h, "", ro, v)
{
    kind = ZRPROP_CHOICE;
    // This must come before the table is copied: it sets count and, through Release, drops any
    // earlier values.
    PrepareChoiceString(choices);
    if (count > 0 && table) {
        // The table is copied, so the caller need not keep it, but it must hold at least one int
        // for each choice. Without a table the variable holds the position itself.
        values = new int[size_t(count)];
        for (int i = 0; i < count; ++i) values[i] = table[i];
    }
}

ZRPropChoice::~ZRPropChoice() { Release(); }

// Returns to the state without a list, which count -1 marks. The entries of strings point into
// text and are not freed one by one; text comes from strdup and so goes to free, not delete.
void ZRPropChoice::Release()
{
    delete[] strings;
    strings = nullptr;
    delete[] values;
    values = nullptr;
    std::free(text);
    text = nullptr;
    count = -1;
}

// Splits a private copy of the list in place, turning each semicolon into a terminator. "a;b;;c"
// has three semicolons, so n is 4 and the entries are "a", "b", "" and "c"; an empty list text
// gives one empty entry. A null list or a failed copy returns -1. The value table is dropped too,
// so positions become the values until a new one is set.
int ZRPropChoice::PrepareChoiceString(const char* choices)
{
    Release();
    if (!choices) return count;
    text = strdup(choices);
    if (!text) return count;
    int n = 1;
    for (const char* p = text; *p; ++p)
        if (*p == ';') ++n;
    strings = new char*[size_t(n)];
    int k = 0;
    strings[k++] = text;
    for (char* p = text; *p; ++p) {
        if (*p == ';') {
            *p = '\0';
            // After a trailing semicolon this points at the final terminator, which makes the last
            // entry an empty string.
            strings[k++] = p + 1;
        }
    }
    count = n;
    return count;
}

wxArrayString ZRPropChoice::GetStrings() const
{
    wxArrayString a;
    // Without a list count is -1, so the loop does not run and the array stays empty.
    for (int i = 0; i < count; ++i) a.Add(U(strings[i]));
    return a;
}

// Turns the variable into a list position. With the table 10, 20, 40, a variable of 20 gives 1,
// while 30 is not found and gives 0. If a value occurs twice, the first entry wins. Without a
// table the variable is passed on unchecked, so the result can lie outside the list.
unsigned ZRPropChoice::ShownIndex() const
{
    if (!values) return unsigned(Value());
    for (int i = 0; i < count; ++i)
        if (values[i] == Value()) return unsigned(i);
    return 0;
}

// Only a position other than the one shown is an edit: a variable that no
// entry of the table holds, or that lies outside the list, stays as it was
// when the row is read back untouched.
void ZRPropChoice::CellToProperty(const wxPropCellValue& cell)
{
    // The index is compared with the one PropertyToCell last put into a cell. With the table 10,
    // 20, 40 and a variable of 30, position 0 is shown; reading 0 back keeps the 30, while picking
    // position 2 stores 40.
    const unsigned idx = cell.GetIndex();
    if (idx == shown) return;
    // The sign of count is tested first, since -1 converted to unsigned would be a huge limit that
    // lets nearly every index through.
    if (count < 0 || idx >= unsigned(count)) return;
    const int v = values ? values[idx] : int(idx);
    // The new position becomes the reference for the next read, even when both positions stand for
    // the same value.
    shown = idx;
    if (v != Value()) {
        Value() = v;
        modified = true;
    }
}

wxPropCellValue ZRPropChoice::PropertyToCell() const
{
    wxPropCellValue v(GetStrings());
    // Recorded for CellToProperty, which needs it to tell an edit from an untouched row.
    shown = ShownIndex();
    v.SetIndex(shown);
    return v;
}

// ---------------------------------------------------------------- texts

ZRPropString::ZRPropString(const char* n, const char* h, const char* u, bool ro, ZRString* v)
    : ZRProperty(n, h, u, ro, v)
{
    kind = ZRPROP_STRING;
}

// A text shown and read back unedited keeps its bytes, whatever their
// encoding.
void ZRPropString::CellToProperty(const wxPropCellValue& cell)
{
    const wxString shown = CellText(cell);
    // The comparison is made on shown text, not on bytes. A variable holding the single byte E9
    // shows as é, which converts back to the two bytes C3 A9; comparing those would rewrite an
    // untouched text.
    if (shown == ShownText(Value().Chars(), Value().Length())) return;
    const std::string s = S(shown);
    const ZRString z(s.c_str(), int(s.size()));
    if (!(z == Value())) {
        Value() = z;
        modified = true;
    }
}

wxPropCellValue ZRPropString::PropertyToCell() const
{
    return Cell(wxPropCellValue(ShownText(Value().Chars(), Value().Length())));
}

ZRPropCharArray::ZRPropCharArray(const char* n, const char* h, bool ro, char* v, int len)
    : ZRProperty(n, h, "", ro, v), length(len)
{
    kind = ZRPROP_CHARARRAY;
}

// The array may hold no terminator within its length: it is read bounded.
void ZRPropCharArray::CellToProperty(const wxPropCellValue& cell)
{
    if (length < 1 || !value) return;
    char* a = static_cast<char*>(value);
    const wxString shown = CellText(cell);
    // The count stops at the end of the array, so a full array without a terminator is read whole
    // and not beyond.
    const size_t have = strnlen(a, size_t(length));
    if (shown == ShownText(a, have)) return;
    const std::string s = S(shown);
    // length is the size of the whole array, so the stored text is cut to length - 1 bytes and is
    // terminated from here on.
    zrPropCopyBounded(a, length, s.c_str());
    modified = true;
}

wxPropCellValue ZRPropCharArray::PropertyToCell() const
{
    const char* a = static_cast<const char*>(value);
    const size_t n = (a && length > 0) ? strnlen(a, size_t(length)) : 0;
    return Cell(wxPropCellValue(ShownText(a, n)));
}

ZRPropChar::ZRPropChar(const char* n, const char* h, bool ro, char* v) : ZRProperty(n, h, "", ro, v)
{
    kind = ZRPROP_CHAR;
}

void ZRPropChar::CellToProperty(const wxPropCellValue& cell)
{
    char& v = *static_cast<char*>(value);
    const wxString shown = CellText(cell);
    if (v && shown == ShownText(&v, 1)) return;
    const std::string s = S(shown);
    // An emptied cell stores a space, not a zero byte.
    const char c = s.empty() ? ' ' : s[0];
    if (c != v) {
        v = c;
        modified = true;
    }
}

wxPropCellValue ZRPropChar::PropertyToCell() const
{
    const char c = *static_cast<const char*>(value);
    // A zero byte is shown as empty text, by passing a length of 0.
    return Cell(wxPropCellValue(ShownText(&c, c ? 1 : 0)));
}

// ---------------------------------------------------------------- file

ZRPropFile::ZRPropFile(const char* n, const char* h, bool ro, ZRString* v, const char* wc, const char* ext, int f)
    : ZRProperty(n, h, "", ro, v), wildcard(U(wc)), flags(f)
{
    kind = ZRPROP_FILE;
    zrPropCopyBounded(defaultExtension, sizeof defaultExtension, ext);
}

// The cell always holds the path to keep; a chosen file marked the row.
void ZRPropFile::CellToProperty(const wxPropCellValue& cell)
{
    ZRString& path = *static_cast<ZRString*>(value);
    const wxString shown = CellText(cell);
    if (shown == ShownText(path.Chars(), path.Length())) return;  // the same path, its bytes kept
    const std::string s = S(shown);
    path = ZRString(s.c_str(), int(s.size()));
}

wxPropCellValue ZRPropFile::PropertyToCell() const
{
    const ZRString& p = *static_cast<const ZRString*>(value);
    wxPropCellValue v(ShownText(p.Chars(), p.Length()));
    // Only the name changes, which picks the handler. The stored type is still "string", so
    // CellText reads the path back directly.
    v.SetName("zrFile");
    return Cell(v);
}

// ---------------------------------------------------------------- colours

ZRPropColour::ZRPropColour(const char* n, const char* h, bool ro, wxColour* v, const wxColourData* data)
    : ZRProperty(n, h, "", ro, v)
{
    kind = ZRPROP_COLOUR;
    if (data) colourData = *data;
    // Set after the copy, so that the variable's present colour wins over the one that came with
    // data. v must not be null.
    colourData.SetColour(*v);
    colourData.SetChooseFull(true);
}

// The cell is ignored because it only points at colourData; the colour found there is copied to
// the variable.
void ZRPropColour::CellToProperty(const wxPropCellValue&) { *static_cast<wxColour*>(value) = colourData.GetColour(); }

wxPropCellValue ZRPropColour::PropertyToCell() const
{
    // The cell points into this property, so the property must outlive it.
    return Cell(wxPropCellValue(const_cast<wxColourData*>(&colourData), "zrColour"));
}

ZRPropCustomColour::ZRPropCustomColour(const char* n, const char* h, bool ro, wxColour* v, const zrColourData* data)
    : ZRProperty(n, h, "", ro, v)
{
    kind = ZRPROP_CUSTOMCOLOUR;
    if (data) colours = *data;
    // As in ZRPropColour, the variable's colour replaces the one copied from data.
    colours.colour = *v;
}

void ZRPropCustomColour::CellToProperty(const wxPropCellValue&) { *static_cast<wxColour*>(value) = colours.colour; }

wxPropCellValue ZRPropCustomColour::PropertyToCell() const
{
    return Cell(wxPropCellValue(const_cast<zrColourData*>(&colours), "zrCustomColour"));
}

// ---------------------------------------------------------------- shading, void

ZRPropShading::ZRPropShading(const char* n, const char* h, bool ro, zrShading* v) : ZRProperty(n, h, "", ro, v)
{
    kind = ZRPROP_SHADING;
}

// The picker wrote into the variable itself; the mark came from the edit.
void ZRPropShading::CellToProperty(const wxPropCellValue& cell)
{
    if (cell.IsNull() || cell.GetType() != "void*") return;
    auto* s = static_cast<zrShading*>(cell.GetVoidPtr());
    // Shadings are compared only when the cell points to an object other than the variable, and
    // the mark is set only if the two differ.
    if (s && s != value && *s != *static_cast<zrShading*>(value)) {
        *static_cast<zrShading*>(value) = *s;
        modified = true;
    }
}

wxPropCellValue ZRPropShading::PropertyToCell() const { return Cell(wxPropCellValue(value, "zrShading")); }

ZRPropVoid::ZRPropVoid(const char* n, const char* h, const char* u, bool ro, void* v, PopEditor* e)
    : ZRProperty(n, h, u, ro, v), editor(e)
{
    kind = ZRPROP_VOID;
    // The editor works on the variable through this address.
    if (editor) editor->setProp(v);
}

// The property owns its editor: it must come from new and must not be shared between properties.
ZRPropVoid::~ZRPropVoid() { delete editor; }

// The cell carries the editor, not the variable.
wxPropCellValue ZRPropVoid::PropertyToCell() const { return Cell(wxPropCellValue(editor, "zrVoid")); }

// ---------------------------------------------------------------- parameters

namespace {
// Declared without a general body, so a ZRPropParam for a type that has no specialisation below
// does not build.
template <class T>
int ParamKind();
template <>
int ParamKind<int>()
{
    return ZRPROP_PARAM_INT;
}
template <>
int ParamKind<float>()
{
    return ZRPROP_PARAM_FLOAT;
}
template <>
int ParamKind<double>()
{
    return ZRPROP_PARAM_DOUBLE;
}
template <>
int ParamKind<std::complex<double>>()
{
    return ZRPROP_PARAM_COMPLEX;
}

wxString Z(const ZRString& s) { return wxString::FromUTF8(s.Chars(), s.Length()); }
}  // namespace

template <class T>
ZRPropParam<T>::ZRPropParam(const char* n, const char* h, const char* u, bool ro, zrParameter<T>* v, zrNameSpace* ns)
    : ZRProperty(n, h, u, ro, v), nameSpace(ns)
{
    kind = ParamKind<T>();
}

template <class T>
wxPropCellValue ZRPropParam<T>::PropertyToCell() const
{
    const zrParameter<T>& p = Param();
    wxString text = Z(p.GetExpression());
    bool addValue;
    // An undefined parameter with a parent shows a value only if the parent is not itself a plain
    // value. Otherwise a value is added when a variable is bound or the parameter is undefined.
    if (p.IsUndefined() && p.GetParent())
        addValue = !p.GetParent()->IsValue();
    else
        addValue = p.GetVariable() != nullptr || p.IsUndefined();
    // An expression "a*2" with the value string "6" shows as "a*2 = 6".
    if (addValue) text += " = " + Z(p.GetValueString());
    return Cell(wxPropCellValue(text));
}

template <class T>
wxPropCellValue ZRPropParam<T>::PropertyToCellForEdit() const
{
    // Only the expression is offered for editing, without the " = value" part that PropertyToCell
    // may add.
    return Cell(wxPropCellValue(Z(Param().GetExpression())));
}

template <class T>
void ZRPropParam<T>::CellToProperty(const wxPropCellValue& cell)
{
    wxString text = CellText(cell);
    // Takes off the value part in case the cell holds the display text: in "a*2 = 6" the mark is
    // found at 3, and Left(3) leaves "a*2".
    const int eq = text.Find(" = ");
    if (eq != wxNOT_FOUND) text = text.Left(size_t(eq));
    const std::string s = S(text);
    const ZRString z(s.c_str(), int(s.size()));
    zrParameter<T>& p = Param();
    // An unchanged expression is not set again and does not mark the row.
    if (z == p.GetExpression()) return;
    // Empty text skips the number test and goes on to SetValueOrExpression. With a valid name
    // space, no text is tested here.
    if (!zrIsNameSpace(nameSpace) && !z.Empty()) {
        T probe = T();
        if (!zrStringToNumber<T>(z, probe)) {
            // With nowhere to bind an expression, a text that is no number
            // must not silently unset the parameter.
            zrMessageBox(wxString::Format("\"%s\": \"%s\" is not a number, and this row takes no expressions.\n"
                                          "The value stays as it was.",
                                          U(name), text),
                         "Property", wxOK | wxICON_EXCLAMATION, owner);
            return;
        }
    }
    // The parameter gets the text itself; probe served only to test it.
    p.SetValueOrExpression(nameSpace, z);
    modified = true;
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here. A new type needs a line here and a ParamKind specialisation.
template class ZRPropParam<int>;
template class ZRPropParam<float>;
template class ZRPropParam<double>;
template class ZRPropParam<std::complex<double>>;
