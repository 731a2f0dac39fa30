#pragma once
// State of a running text search of a page. Internal to src/core/pdf.

#include <string>

#include "core/pdf/PdfPage.h"

namespace pdft {

struct TPdfPage::TSearch {
  std::u32string Pattern;
  bool MatchCase = false;
  bool WholeWord = false;
  bool FromEnd = false;
  int Position = 0;  // next start (forward) or the end of the part still to search (backward)
};

}  // namespace pdft
