/*
 * Looks up name/value pairs in a fixed table and turns three of them into one MIME registration
 * string. Those three hold bar-separated lists that run in parallel, so the first type belongs
 * with the first extension and the first name. The string is built on the first request and kept
 * for later ones.
 */
#include "soundlib/interface/plugin_version.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace npdrx {

// The product name, description, company and legal notice are ours to choose; nothing
// depends on them.
const VersionEntry kVersionEntries[] = {
    {"CompanyName", ""},
    {"FileDescription", "Melodraxotron music plug-in"},
    {"FileVersion", "0.85"},
    {"InternalName", "Melodraxotron"},
    {"LegalCopyright", ""},
    {"OriginalFilename", "NPDRX.DLL"},
    {"ProductName", "Melodraxotron Version 0.85"},
    {"ProductVersion", "0.85"},
    {"MIMEType", "audio/x-drx|audio/x-drb"},
    {"FileExtents", "drx|drb"},
    {"FileOpenName", "Melodraxotron Source(*.drx)|Melodraxotron Binary(*.drb)"},
};
const size_t kVersionEntryCount = sizeof kVersionEntries / sizeof kVersionEntries[0];

// The match is exact and case-sensitive, and the result points at a string literal, so it must not
// be freed.
const char* VersionValue(const char* name) {
  if (name == nullptr) return nullptr;
  for (const VersionEntry& e : kVersionEntries) {
    if (std::strcmp(e.name, name) == 0) return e.value;
  }
  return nullptr;
}

namespace {

// Empty pieces are kept so that positions still line up across lists: "a||b" gives three parts.
// The views point into the caller's text.
std::vector<std::string_view> SplitBars(std::string_view s) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t bar = s.find('|', start);
    parts.push_back(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

// The three entries must exist, since a null value cannot become a string_view. The first type
// yields "audio/x-drx:drx:Melodraxotron Source".
std::string BuildMimeDescription() {
  const auto types = SplitBars(VersionValue("MIMEType"));
  const auto extensions = SplitBars(VersionValue("FileExtents"));
  const auto names = SplitBars(VersionValue("FileOpenName"));
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    // The open-dialog filter "(*.drx)" is Windows's; the description is the name before it.
    std::string_view name = i < names.size() ? names[i] : std::string_view{};
    // Without a parenthesis, find gives npos and the whole name stays.
    name = name.substr(0, name.find('('));
    if (!out.empty()) out += ';';
    out.append(types[i]).append(":").append(i < extensions.size() ? extensions[i] : "").append(":").append(name);
  }
  return out;
}

}  // namespace

const char* MimeDescription() {
  static const std::string description = BuildMimeDescription();
  return description.c_str();
}

}  // namespace npdrx
