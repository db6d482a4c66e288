// The optimiser plug-in module ostrakine39_00.plugin: the headless library
// (entry, node and algorithms) whole, and the plug-in's windows when the
// program has a GUI.
extern "C" const char* ostrakineModuleName() { return "ostrakine39_00"; }
