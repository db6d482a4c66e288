// Version texts of the deliverables and the checks that the libraries a
// module runs with are compatible with the ones it was built against.
//
// A version text is a name, "(", the major version, ".", the minor version
// and ")".  A library is compatible when its name differs (the requirement
// is about another library), or when the major versions are the same text
// and the loaded minor is at least the required one.
#ifndef ZRCORE_OBJECT_ZRVERSION_H
#define ZRCORE_OBJECT_ZRVERSION_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// The core library's own version text, "zrcore(39.1)".
const char* zrCoreVersionText();

// Null when the loaded library satisfies the required text, else a message
// in one static buffer shared by all checks (valid until the next failing
// check).  With majorOnly the minor versions are not compared.
const char* CheckDllVersion(const char* required, const char* loaded, bool majorOnly);

// The core library's check, for the core and the toolkit build it was made
// against: the first message found, or null.
const char* CheckZrcoreDll(const char* required);

// The toolkit build's own checks, answering for the toolkit texts the
// library was written against ("wxwindows(2.8)" and the extended build's
// "Veltrane modified wxWidgets (2.1.1)").
const char* CheckWxwindowsDll(const char* required);
const char* CheckZRwxVersion(const char* required);

ZRCORE_API_END
#endif
