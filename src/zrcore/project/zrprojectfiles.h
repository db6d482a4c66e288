// The other files a project's text names (material databases): the folder
// their names are written against, and the report of those that are missing
// when the project is opened.
#ifndef ZRCORE_PROJECT_ZRPROJECTFILES_H
#define ZRCORE_PROJECT_ZRPROJECTFILES_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrstring.h"

class zrProject;

// The full name of the file whose folder the names of other files in p's
// text are relative to: while p's SaveToFile writes the text, the file it
// writes (which may lie in another folder), otherwise p's own file name.
ZRString zrProjectWriteTarget(const zrProject* p);

// A file that a project names could not be found while the project was
// opened: the message goes to the warnings, and the open reports it as a
// missing file, not as damaged text.
void zrReportMissingFile(const char* message);

ZRCORE_API_END
#endif
