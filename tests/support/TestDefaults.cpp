// Linked into every test program: engine requests refused for a passing reason are still
// tried again as in the program, but the waits between tries are cut to a few
// milliseconds, so a test of a failing server takes no seconds. Tests that care about the
// policy set their own.
#include "core/engines/RequestContext.h"

namespace {

const bool ShortRetryWaits = [] {
  pdft::SetDefaultRetryPolicy(pdft::TRetryPolicy{2, 5});
  return true;
}();

}  // namespace
