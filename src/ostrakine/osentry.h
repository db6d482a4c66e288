// The plug-in's entry: the host-version checks, the registration of the
// optimiser node type and its view type, and the module tag under which the
// plug-in's resources are registered.
#ifndef OSTRAKINE_OSENTRY_H
#define OSTRAKINE_OSENTRY_H

#include "zrcore/app/zrappbase.h"
#include "zrcore/project/zrnodetype.h"

struct zrname__;

// The plug-in's module tag, set when the library is loaded.
extern "C" __attribute__((visibility("default"))) zrname__* OstrakineHandle;

// A library's version check: null when the library it answers for
// satisfies the required text, else a message.
typedef const char* (*osVersionCheckFn)(const char* required);

// Null when the library's own check accepts the required text and every host
// text of the same library has the required major version; else the first
// message.  hostVersions ends with a null entry (null: none).
const char* CheckHostVersion(const char** hostVersions, osVersionCheckFn check, const char* required);

// The entry's work with the checks given: when error is null on entry, the
// core check and then the toolkit check decide; with no error the node and
// view types are registered.  info is filled in every case.
void OstrakineInit(PluginInfo& info, const char** hostVersions, const char*& error, osVersionCheckFn coreCheck,
                   osVersionCheckFn toolkitCheck);

// The two registration objects (constructed on first use).
zrProjectNodeInfoClass& OstrakineNodeInfo();
zrProjectNodeViewInfoClass& OstrakineViewInfo();

extern "C" __attribute__((visibility("default"))) void zrInitPlugin(PluginInfo& info, const char** hostVersions,
                                                                    const char*& error, void* reserved);

#endif
