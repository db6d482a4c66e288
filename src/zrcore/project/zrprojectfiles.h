// The other files a project's text names (material databases): the folder
// their names are written against, and the report of those that are missing
// when the project is opened.
#ifndef ZRCORE_PROJECT_ZRPROJECTFILES_H
#define ZRCORE_PROJECT_ZRPROJECTFILES_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <functional>

#include "zrcore/base/zrstring.h"

class zrProject;

// The full name of the file whose folder the names of other files in p's
// text are relative to: while p's SaveToFile writes the text, the file it
// writes (which may lie in another folder), otherwise p's own file name.
ZRString zrProjectWriteTarget(const zrProject* p);

// While p's SaveToFile writes the text: a change the project makes to
// itself once its file is written (a node's name of another file, which the
// text now holds as read from the new file's folder), so that the open
// project and the file agree.  Dropped when the save fails; outside a save
// of p nothing is written, and the change is dropped.
void zrWhenSaved(const zrProject* p, std::function<void()> change);

// A file that a project names could not be found while the project was
// opened: the message goes to the warnings, and the open reports it as a
// missing file, not as damaged text.
void zrReportMissingFile(const char* message);

ZRCORE_API_END
#endif
