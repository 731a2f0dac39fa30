/* Stand-ins for the inference library, built by the layout tests with the C compiler.
   FAKE_MODE 0: OrtGetApiBase returns NULL.
   FAKE_MODE 1: GetApi returns NULL for every version.
   FAKE_MODE 2: GetApi returns a table whose entries are all NULL. */
#include <stddef.h>

typedef struct {
  const void* (*GetApi)(unsigned version);
  const char* (*GetVersionString)(void);
} FakeApiBase;

static void* zero_table[2048];

static const void* get_api_null(unsigned version) { (void)version; return NULL; }
static const void* get_api_zero(unsigned version) { (void)version; return zero_table; }
static const char* version_string(void) { return "0.0.0"; }

#if FAKE_MODE == 1
static FakeApiBase base = {get_api_null, version_string};
#elif FAKE_MODE == 2
static FakeApiBase base = {get_api_zero, version_string};
#endif

const void* OrtGetApiBase(void) {
#if FAKE_MODE == 0
  return NULL;
#else
  return &base;
#endif
}
