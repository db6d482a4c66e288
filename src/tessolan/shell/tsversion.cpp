// Version text of the waveguide library, as the library version checks name it.
const char* tsVersionText() { return "tessolan(1.0)"; }
