#pragma once
// fontconfig's set-up for the whole process (FcInit). In a build with AddressSanitizer
// its memory is released at exit (FcFini), so the leak checker sees only real leaks.
namespace pdft {
bool FontconfigReady();
}
