// Property values: the binding of one property-grid row to one program
// variable.  A property turns the variable into the grid's cell value for
// display (PropertyToCell), may give another value while the row is edited
// (PropertyToCellForEdit), and writes an edited cell back (CellToProperty),
// remembering in `modified` that it changed the variable.
//
// Names, units and formats are bounded copies of at most 29 characters,
// the default extension of a file at most 15: longer texts are cut.
#ifndef ZRCORE_DIALOGS_ZRPROPERTY_H
#define ZRCORE_DIALOGS_ZRPROPERTY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include <wx/colourdata.h>
#include <wx/colour.h>
#include <wx/string.h>

#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/zrcolourpicker.h"
#include "zrcore/dialogs/zrpropeditor.h"
#include "zrcore/dialogs/zrshading.h"
#include "zrcore/object/zrparameter.h"

class PopEditor;
class wxWindow;
class zrNameSpace;

enum { ZRPROP_TEXT_SIZE = 30, ZRPROP_EXTENSION_SIZE = 16 };

// Copies at most size - 1 bytes of text (never splitting a UTF-8 sequence)
// and a terminator into buffer.
void zrPropCopyBounded(char* buffer, int size, const char* text);

// Property kind codes.
enum {
    ZRPROP_FLOAT = 1,
    ZRPROP_DOUBLE = 2,
    ZRPROP_COMPLEX = 3,
    ZRPROP_INT = 4,
    ZRPROP_BOOL = 5,
    ZRPROP_CHOICE = 6,
    ZRPROP_STRING = 7,
    ZRPROP_CHARARRAY = 8,
    ZRPROP_CHAR = 9,
    ZRPROP_FILE = 10,
    ZRPROP_COLOUR = 11,
    ZRPROP_CUSTOMCOLOUR = 12,
    ZRPROP_SHADING = 13,
    ZRPROP_VOID = 14,
    ZRPROP_PARAM_INT = 15,
    ZRPROP_PARAM_FLOAT = 16,
    ZRPROP_PARAM_DOUBLE = 17,
    ZRPROP_PARAM_COMPLEX = 18
};

// Flags of file properties.
enum { ZRPROPFILE_NAME_ONLY = 1, ZRPROPFILE_NO_DRIVE = 2, ZRPROPFILE_RELATIVE = 4 };

class ZRProperty {
public:
    ZRProperty(const char* name, const char* help, const char* units, bool readOnly, void* value);
    virtual ~ZRProperty();
    ZRProperty(const ZRProperty&) = delete;
    ZRProperty& operator=(const ZRProperty&) = delete;

    virtual void CellToProperty(const wxPropCellValue& cell) = 0;
    virtual wxPropCellValue PropertyToCell() const = 0;
    virtual bool ShouldReformatForEdit() const { return false; }
    virtual wxPropCellValue PropertyToCellForEdit() const { return PropertyToCell(); }

    void setOwner(wxWindow* w) { owner = w; }
    wxWindow* getOwner() const { return owner; }
    const char* getHelpString() const { return help; }
    const char* getName() const { return name; }
    const char* getUnits() const { return units; }
    int getKind() const { return kind; }
    bool isReadOnly() const { return readOnly; }
    void setReadOnly(bool r) { readOnly = r; }
    bool isModified() const { return modified; }
    // Marks the property: a cell handler's accepted edit changed its value.
    void setModified() { modified = true; }
    void* getValue() const { return value; }

protected:
    // A cell value of the given kind whose client data is this property.
    wxPropCellValue Cell(wxPropCellValue v) const;

    void* value;
    int kind = 0;
    bool readOnly;
    bool modified = false;
    char name[ZRPROP_TEXT_SIZE];
    char units[ZRPROP_TEXT_SIZE];
    wxWindow* owner = nullptr;
    const char* help;
};

// The cell value that carries a property to the cell handlers.
class ZRPropCellValue : public wxPropCellValue {
public:
    using wxPropCellValue::wxPropCellValue;
    ~ZRPropCellValue() override {}
};

class ZRPropFloat : public ZRProperty {
public:
    ZRPropFloat(const char* name, const char* help, const char* units, const char* format, bool readOnly, float* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;

private:
    float& Value() { return *static_cast<float*>(value); }
    float Value() const { return *static_cast<const float*>(value); }
    char format[ZRPROP_TEXT_SIZE];
};

class ZRPropDouble : public ZRProperty {
public:
    ZRPropDouble(const char* name, const char* help, const char* units, const char* format, bool readOnly,
                 double* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;

private:
    double& Value() { return *static_cast<double*>(value); }
    double Value() const { return *static_cast<const double*>(value); }
    char format[ZRPROP_TEXT_SIZE];
};

class ZRPropComplex : public ZRProperty {
public:
    // display: 1 real and imaginary part, 2 norm and phase, 3 absolute
    // value and phase; any other value shows real and imaginary part.
    ZRPropComplex(const char* name, const char* help, const char* units, const char* format, bool readOnly,
                  std::complex<double>* value, int display);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
    int getDisplay() const { return display; }
    const char* getFormat() const { return format; }

private:
    char format[ZRPROP_TEXT_SIZE];
    int display;
};

class ZRPropInt : public ZRProperty {
public:
    ZRPropInt(const char* name, const char* help, const char* units, bool readOnly, int* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;

private:
    int& Value() { return *static_cast<int*>(value); }
    int Value() const { return *static_cast<const int*>(value); }
};

class ZRPropBool : public ZRProperty {
public:
    ZRPropBool(const char* name, const char* help, bool readOnly, bool* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;

private:
    bool& Value() { return *static_cast<bool*>(value); }
    bool Value() const { return *static_cast<const bool*>(value); }
};

// A choice among texts separated by ';', optionally standing for the values
// of a table instead of their positions.
class ZRPropChoice : public ZRProperty {
public:
    ZRPropChoice(const char* name, const char* help, int* value, const char* choices, const int* values, bool readOnly);
    ~ZRPropChoice() override;
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
    int PrepareChoiceString(const char* choices);
    bool IsPrepared() const { return count != -1; }
    int GetNoOfStrings() const { return count; }
    const char* GetString(int i) const { return (i >= 0 && i < count) ? strings[i] : nullptr; }

private:
    wxArrayString GetStrings() const;
    // The position shown for the variable's current value.
    unsigned ShownIndex() const;
    int& Value() { return *static_cast<int*>(value); }
    int Value() const { return *static_cast<const int*>(value); }
    void Release();

    char** strings = nullptr;
    int count = -1;
    char* text = nullptr;
    int* values = nullptr;
    // The index the last display showed: a read-back of that same index is
    // no edit, whatever the variable holds.
    mutable unsigned shown = 0;
};

class ZRPropString : public ZRProperty {
public:
    ZRPropString(const char* name, const char* help, const char* units, bool readOnly, ZRString* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;

protected:
    ZRString& Value() { return *static_cast<ZRString*>(value); }
    const ZRString& Value() const { return *static_cast<const ZRString*>(value); }
};

class ZRPropCharArray : public ZRProperty {
public:
    // length: the size of the array, terminator included.
    ZRPropCharArray(const char* name, const char* help, bool readOnly, char* value, int length);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;

private:
    int length;
};

class ZRPropChar : public ZRProperty {
public:
    ZRPropChar(const char* name, const char* help, bool readOnly, char* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
};

class ZRPropFile : public ZRProperty {
public:
    ZRPropFile(const char* name, const char* help, bool readOnly, ZRString* value, const char* wildcard,
               const char* defaultExtension, int flags);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
    const wxString& getWildcard() const { return wildcard; }
    const char* getDefaultExtension() const { return defaultExtension; }
    int getFlags() const { return flags; }

private:
    wxString wildcard;
    char defaultExtension[ZRPROP_EXTENSION_SIZE];
    int flags;
};

class ZRPropColour : public ZRProperty {
public:
    ZRPropColour(const char* name, const char* help, bool readOnly, wxColour* value, const wxColourData* data);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
    wxColourData& getColourData() { return colourData; }

private:
    wxColourData colourData;
};

class ZRPropCustomColour : public ZRProperty {
public:
    ZRPropCustomColour(const char* name, const char* help, bool readOnly, wxColour* value, const zrColourData* data);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
    // The colour being edited and, behind it, the default colour.
    zrColourData& getColours() { return colours; }

private:
    zrColourData colours;
};

class ZRPropShading : public ZRProperty {
public:
    ZRPropShading(const char* name, const char* help, bool readOnly, zrShading* value);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
};

// A value only a pop-up editor can change; the property owns the editor.
class ZRPropVoid : public ZRProperty {
public:
    ZRPropVoid(const char* name, const char* help, const char* units, bool readOnly, void* value, PopEditor* editor);
    ~ZRPropVoid() override;
    void CellToProperty(const wxPropCellValue&) override {}
    wxPropCellValue PropertyToCell() const override;
    PopEditor* getEditor() const { return editor; }

private:
    PopEditor* editor;
};

// A value-or-expression parameter.  The row shows "expression = value" and
// is edited on the bare expression; an edited text is stored as a number
// when it reads as one, else bound as an expression in the name space.
// Without a name space only numbers (and the empty text, which unsets the
// parameter) are taken: other text is refused with a message naming the
// row, and the parameter keeps its value.
template <class T>
class ZRPropParam : public ZRProperty {
public:
    ZRPropParam(const char* name, const char* help, const char* units, bool readOnly, zrParameter<T>* value,
                zrNameSpace* nameSpace);
    void CellToProperty(const wxPropCellValue& cell) override;
    wxPropCellValue PropertyToCell() const override;
    bool ShouldReformatForEdit() const override { return true; }
    wxPropCellValue PropertyToCellForEdit() const override;
    zrNameSpace* getNameSpace() const { return nameSpace; }

private:
    zrParameter<T>& Param() const { return *static_cast<zrParameter<T>*>(value); }
    zrNameSpace* nameSpace;
};

typedef ZRPropParam<int> ZRPropParamInt;
typedef ZRPropParam<float> ZRPropParamFloat;
typedef ZRPropParam<double> ZRPropParamDouble;
typedef ZRPropParam<std::complex<double>> ZRPropParamComplex;

extern template class ZRPropParam<int>;
extern template class ZRPropParam<float>;
extern template class ZRPropParam<double>;
extern template class ZRPropParam<std::complex<double>>;

ZRCORE_API_END
#endif
