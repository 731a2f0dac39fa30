#pragma once
// The window's words for blocks that kept their source text: the error box after a page
// translation, the status bar text, and the summary after a document translation. Built
// from the core's page reports; GUI thread only (QString).

#include <QString>
#include <vector>

#include "core/pipeline/TranslationReport.h"

namespace pdft {

// The error box after F5: how many blocks stayed in the source language, then the
// engine's message (the first reason) as it is.
QString PageFailureMessage(const TPageTranslationReport& AReport);
// Status panel 4 after a page with such blocks.
QString PageFailureStatus(const TPageTranslationReport& AReport);
// One line per page with blocks in the source language (or a page that could not be made)
// and its first reason; empty when every page was translated in full. At most AMaxPages
// pages are listed, the rest counted.
QString DocumentFailureSummary(const std::vector<TPageTranslationReport>& APages, int AMaxPages = 20);
// Status panel 4 after a document run with such pages.
QString DocumentFailureStatus(const std::vector<TPageTranslationReport>& APages);

}  // namespace pdft
