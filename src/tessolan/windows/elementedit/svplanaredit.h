// The editors of a planar section's dialog: the list of its ridge paths
// (a working copy the section receives on Apply or OK), the grid of its
// local variables, the property editor of one path, and the pop-up editor
// of a diagonal (anisotropic) tensor of index or loss.
#ifndef TESSOLAN_WINDOWS_ELEMENTEDIT_SVPLANAREDIT_H
#define TESSOLAN_WINDOWS_ELEMENTEDIT_SVPLANAREDIT_H

#include <string>
#include <vector>

#include "tessolan/propagation/svpath.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrpopeditor.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/object/zrtensor.h"

class Materbase;
class SVcomponent;
class SVPlanarSection;
class wxGrid;
class wxListBox;
class zrNameSpace;

// The short text of a width or offset form: "CONST(l)", "LIN(l,r)",
// "FUNC(f)", "SFUNC(l,r)", "ARC(l,r)", "" for another form; texts longer
// than 15 characters are cut to 15 and "...".
ZRString PathFormText(int form, const zrParameter<double>& left, const zrParameter<double>& right,
                      const zrParameter<double>& function);

// No scroll margins, labels 20 pixels, rows not resizable; column 0 takes
// the fraction f of the width left beside the row labels, column 1 the rest.
void LayoutVariableGrid(wxGrid* grid, double fraction);

class SVPlanarSecPanel : public DPanel {
public:
    SVPlanarSecPanel(wxWindow* parent, SVPlanarSection* section, zrNameSpace* ns, SVcomponent* device);
    ~SVPlanarSecPanel() override;

    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    static ZRString DescribePath(const SVPath& path);
    int GetPathCount() const { return paths.count(); }
    const SVPathList& getPaths() const { return paths; }
    SVPathList& getPaths() { return paths; }
    wxListBox* getPathList() const { return pathList; }
    bool isClipValid() const { return clipValid; }

    // Rows and paths from 1; up is direction -1, down +1.
    void EditPath(int i);
    void MovePath(int direction, int i);
    // 0: all lines; k: line k only.
    void RefreshList(int row);

    // The grid "ID_BASERIDGEVARGRID" of the section's local variables in
    // the dialog's box "ID_BASERIDGEVARGRIDSPACE".
    void CreateVariableGrid(DDialogB& dialog);
    wxGrid* getGrid() const { return grid; }
    // The paths and the grid's variables into the section; a refused name
    // or expression is left in the error record and nothing is renamed.
    void ApplyVariables(DDialogB& dialog);
    void OnAddVariable();
    void OnDeleteVariables();
    // The dialog's bound values, then paths and variables; the section's
    // change event unless an error is pending (then it is shown).
    void OnApply(DDialogB& dialog);

private:
    SVPlanarSection* section;
    SVcomponent* device;
    SVPathList paths;
    SVPath clipPath;
    bool clipValid = false;
    std::vector<int> variables;
    wxListBox* pathList = nullptr;
    wxGrid* grid = nullptr;
};

// "Path Parameters": a ridge path's forms, etch or growth and the grown
// material.
class PathPropEditor : public zrPropertyEditor {
public:
    PathPropEditor(wxWindow* parent, SVPath* path, Materbase* materials, zrNameSpace* ns);
    ~PathPropEditor() override;

    void GetData() override;
    void UpdateFormRows();
    void UpdateEtchGrowRows();
    void UpdateSpecRows();
    void UpdateMaterialRows();
    void MakeIsotropic();
    void OnPropChanged(wxPropEditorEvent& event);

    // Whether a row can be edited now, and its label (null: no such row).
    bool IsRowEditable(const char* name) const;
    int getSpec() const { return spec; }

private:
    wxPropEditorRow* Row(const char* name) const;
    int Shown(const char* name) const;
    void SetRow(const char* name, const char* label, bool editable);

    SVPath* path;
    wgRegion* region;
    Materbase* materials;
    int spec = 0;
    ZRString materialChoices;
    int materialIndex = 0;
    int widthType = 0, offsetType = 0, etchGrowType = 0;
};

// A diagonal tensor in a property row: "xx, yy, zz" as typed; its edit runs
// a small editor of the three elements.
class zrAnisotropicPopUp : public PopEditor {
public:
    zrAnisotropicPopUp(wxWindow* owner, const char* name, const char* unit, const char* description, zrNameSpace* ns);
    ~zrAnisotropicPopUp() override;
    bool Edit(bool flag) override;
    wxString GetValueString() override;

private:
    ZRString name, description, unit;
    zrNameSpace* nameSpace;
};

class zrAnisotropicPropEditor : public zrPropertyEditor {
public:
    // Titled name + "Anisotropic Properties"; rows name + "xx", "yy", "zz".
    zrAnisotropicPropEditor(wxWindow* parent, const wxPoint& position, const char* name, const char* unit,
                            const char* description, DStensor& tensor, zrNameSpace* ns);
    ~zrAnisotropicPropEditor() override;

private:
    // The rows' help texts, which the rows borrow.
    std::vector<std::string> rowTexts;
};

#endif
