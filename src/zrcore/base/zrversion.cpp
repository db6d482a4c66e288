// Version text of the core library, as the library version checks name it.
const char* zrCoreVersionText() { return "zrcore(39.1)"; }
