#pragma once
// Stream compression for the files this program writes (FlateDecode: a zlib stream).
// libdeflate compresses a whole buffer at once, at about twice zlib's speed for the same
// level and a slightly smaller result; the bytes read back are the same.

#include <string>
#include <string_view>

namespace pdft {

// Compression levels: the writer's usual one, and the one for small tables kept as small
// as they can be.
inline constexpr int DeflateUsual = 6;
inline constexpr int DeflateBest = 9;

// AData as a zlib stream (DeflateBuffer in PdfMuUtil.h for MuPDF's buffers). Throws
// EPdfException when memory runs out. Any thread.
std::string DeflateBytes(std::string_view AData, int ALevel);

}  // namespace pdft
