// The optimiser plug-in module.  Its entry point zrInitPlugin and the
// optimiser node are added with the optimiser itself; until then the module
// only carries its own name so that the loader has a file to find.
extern "C" const char* ostrakineModuleName() { return "ostrakine39_00"; }
