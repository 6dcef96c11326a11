// A module that needs a symbol no library provides: loading it must fail cleanly.
extern "C" void keel_test_symbol_nobody_defines();

extern "C" void keel_test_unresolved_entry() { keel_test_symbol_nobody_defines(); }
