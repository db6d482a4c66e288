// The joint alignment editor ("IDD_ALIGNMENT") as a dialog button's
// callback: on an alignment held by the calling dialog, or on a published
// alignment through its command path, so that the edit is logged.  Either
// way OK writes the two labels back into the calling dialog's IDC_HALIGN
// and IDC_VALIGN.
#ifndef TESSOLAN_WINDOWS_ELEMENTEDIT_SVALIGNMENT_H
#define TESSOLAN_WINDOWS_ELEMENTEDIT_SVALIGNMENT_H

#include "zrcore/base/zrstring.h"

class DDialogB;
class wgJointAlignment;
class wxWindow;

struct AlignmentEditRecord {
    wgJointAlignment* alignment = nullptr;
    ZRString path;  // command path of the alignment (the command variant)
    char hlabel[40] = "";
    char vlabel[40] = "";
    wxWindow* parent = nullptr;
};

// The two label texts of the alignment into the record's buffers.
void SetAlignmentLabels(AlignmentEditRecord& r);

// Button callbacks (DDialogB::DConnect): data is an AlignmentEditRecord.
void EditAlignment(const char* name, DDialogB* dialog, void* data);
void EditAlignmentByCommand(const char* name, DDialogB* dialog, void* data);

#endif
