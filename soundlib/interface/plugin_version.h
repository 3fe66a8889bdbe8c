// The library file's version entries, by which a browser learns what the plug-in plays,
// kept as data, and the Unix form of the same MIME registration.
#pragma once

#include <cstddef>

namespace npdrx {

struct VersionEntry {
  const char* name;
  const char* value;
};

extern const VersionEntry kVersionEntries[];
extern const size_t kVersionEntryCount;

// The value of the named entry, or null when there is none.
const char* VersionValue(const char* name);

// "type:extension:description" per file type, joined by ';', built from the MIMEType,
// FileExtents and FileOpenName entries.
const char* MimeDescription();

}  // namespace npdrx
