#pragma once
// The debug log: one line per noteworthy event (every request to the Google web translation
// service, with its result or failure). Off by default; when off, DebugLog costs one atomic
// load. Lines go to a file or to stderr, each with a UTC time stamp; a file is flushed at
// most once a second (and when the log is disabled or the program ends), so a line costs no
// write of its own. Callers never pass a service key or other secret. Thread-safe; never
// throws.

#include <string>

namespace pdft {

// Writes one line when the log is enabled; line breaks inside ALine are kept as "\n" escapes
// so each entry stays one line.
void DebugLog(const std::string& ALine);

// APath empty: log to stderr. Enables the log. Returns false when the file cannot be opened
// (the log is then left disabled).
bool EnableDebugLog(const std::string& APath = {});
void DisableDebugLog();
bool DebugLogEnabled();

}  // namespace pdft
