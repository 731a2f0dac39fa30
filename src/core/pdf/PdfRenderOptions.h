#pragma once
// Render options of a page: a small set of TPdfPageRenderOptionType values, and the
// library flag numbers each option stands for (kept so stored values stay meaningful).

#include <cstdint>
#include <initializer_list>

namespace pdft {

enum class TPdfPageRenderOptionType : int {
  proAnnotations = 0,
  proLCDOptimized = 1,
  proNoNativeText = 2,
  proNoCatch = 3,
  proLimitedImageCacheSize = 4,
  proForceHalftone = 5,
  proPrinting = 6,
  proReverseByteOrder = 7,
};

class TPdfPageRenderOptions {
public:
  TPdfPageRenderOptions() = default;
  TPdfPageRenderOptions(std::initializer_list<TPdfPageRenderOptionType> AItems) {
    for (auto i : AItems) Include(i);
  }
  bool Has(TPdfPageRenderOptionType AItem) const { return (FBits >> static_cast<int>(AItem)) & 1u; }
  void Include(TPdfPageRenderOptionType AItem) { FBits |= 1u << static_cast<int>(AItem); }
  void Exclude(TPdfPageRenderOptionType AItem) { FBits &= ~(1u << static_cast<int>(AItem)); }
  bool Empty() const { return FBits == 0; }
  uint32_t Bits() const { return FBits; }
  bool operator==(const TPdfPageRenderOptions&) const = default;

  // The library flags: proAnnotations $01, proLCDOptimized $02, proNoNativeText $04,
  // proNoCatch $100, proLimitedImageCacheSize $200, proForceHalftone $400,
  // proPrinting $800, proReverseByteOrder $10.
  uint32_t Flags() const {
    static const uint32_t map[8] = {0x01, 0x02, 0x04, 0x100, 0x200, 0x400, 0x800, 0x10};
    uint32_t f = 0;
    for (int i = 0; i < 8; ++i)
      if ((FBits >> i) & 1u) f |= map[i];
    return f;
  }

private:
  uint32_t FBits = 0;
};

}  // namespace pdft
