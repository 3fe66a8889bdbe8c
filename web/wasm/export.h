// Marks a function the browser calls by name from the module's exports.
#pragma once

#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))
