// info FILE [--password PW]: the document's facts as one JSON object.
#include <iostream>
#include <stdexcept>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/CliCommand.h"
#include "core/pdf/PdfDocument.h"

namespace {

using nlohmann::json;

// A damaged outline can list an entry among its own descendants, or many entries can share
// one list of children: each entry's children are listed once (a later appearance shows
// none), and the whole tree is bounded, so any file gives a finite answer quickly.
struct TOutlineWalk {
  pdft::TPdfDocument& Doc;
  std::set<std::pair<int, const void*>> Expanded;
  size_t Budget = 1000000;  // entries written at most
};

json Outline(TOutlineWalk& AWalk, const pdft::TPdfBookmarks& AItems, int ADepth) {
  json list = json::array();
  for (const auto& b : AItems) {
    if (AWalk.Budget == 0) break;
    --AWalk.Budget;
    json children = json::array();
    if (ADepth < 64 && AWalk.Expanded.insert(AWalk.Doc.BookmarkIdentity(b)).second)
      children = Outline(AWalk, AWalk.Doc.GetBookmarkChildren(b), ADepth + 1);
    // A destination may name a page number the document does not have: that leads to no page.
    int page = b.PageNumber >= 1 && b.PageNumber <= AWalk.Doc.PageCount() ? b.PageNumber : 0;
    list.push_back({{"title", b.Title}, {"page", page}, {"children", children}});
  }
  return list;
}

int RunInfo(const std::vector<std::string>& AArgs) {
  pdft::cli::TCliArgs args(AArgs, {"--password"});
  if (args.Positionals().size() != 1) throw pdft::cli::ECliUsage("expected one FILE");
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  json out;
  out["pages"] = doc.PageCount();
  out["version"] = doc.GetFileVersion();
  out["encrypted"] = doc.Encrypted();
  json meta = json::object();
  for (const char* tag : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate"})
    meta[tag] = doc.GetMetaText(tag);
  out["metadata"] = meta;
  json sizes = json::array();
  for (int i = 0; i < doc.PageCount(); ++i) {
    pdft::TPdfPage& page = doc.Pages(i);
    pdft::TPdfRect crop = page.GetCropBox();
    sizes.push_back({{"width", crop.Width()}, {"height", crop.Height()},
                     {"rotation", static_cast<int>(page.Rotation()) * 90}});
    page.Close();
  }
  out["pageSizes"] = sizes;
  json attachments = json::array();
  auto& list = doc.Attachments();
  for (int i = 0; i < list.Count(); ++i) {
    pdft::TPdfAttachment a = list.Items(i);
    attachments.push_back({{"name", a.GetName()}, {"size", a.GetContentSize()}});
  }
  out["attachments"] = attachments;
  TOutlineWalk walk{doc, {}};
  out["outline"] = Outline(walk, doc.GetBookmarks(), 0);
  std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  // A full disk or a closed pipe must not look like success.
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("info", "info FILE [--password PW]", RunInfo);
