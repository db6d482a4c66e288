/*
 * Finds a project node's propagation context by run-time cast.
 */
#include "tessolan/propagation/svnodecontext.h"

#include "zrcore/project/zrprojnode.h"

// A null node gives null too.
SVnodeContext* SVgetNodeContext(zrProjectNode* node) { return dynamic_cast<SVnodeContext*>(node); }
