// Marks a function the browser calls by name from the module's exports.  Natively (the
// tests) it is a plain C function.
#pragma once

#if defined(__wasm__)
#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#else
#define WEB_EXPORT(name) extern "C"
#endif
