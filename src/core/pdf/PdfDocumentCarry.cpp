/*
 * Copies the outline, links, information entries and page labels of one PDF into another that
 * shows its pages. CarryDocumentStructure first turns the placements into a map from source page
 * to output page and matrix, and page destinations are resolved through that map. Outline entries
 * and links are read into plain C++ structures, then MakeDestination writes their targets back
 * with the view moved by the matrix. Kept prunes the outline before WriteOutlineLevel writes it;
 * the pruned lists point into the tree that was read, so that tree must stay unchanged until
 * writing ends.
 */
#include "core/pdf/PdfDocumentCarry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "core/common/Version.h"
#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfMuUtil.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

namespace {

// The top level has depth 0 and entries at depth 64 are still read, but their children are not.
// This bounds the recursion of ReadOutline, and with it that of Kept and WriteOutlineLevel.
constexpr int MaxOutlineDepth = 64;
// The limit holds for the whole tree, not for one level, because ReadOutline passes the same
// counter down by reference.
constexpr int MaxOutlineEntries = 100000;
// NaN marks an argument without a number. It is unequal even to itself, so it has to be tested
// with std::isnan and not with ==.
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// Where an outline entry or a link leads: a page of the source (with the view of its
// destination array) or a URI.
struct TDest {
  int Page = -1;
  std::string Kind;           // XYZ, Fit, FitH, ... (empty: the page's top)
  std::vector<double> Args;   // NaN for null
  std::string Uri;
  bool Valid() const { return Page >= 0 || !Uri.empty(); }
};

// Children are held by value, so the address of a node stays good only while the vectors around it
// are not changed. Kept and WriteOutlineLevel use these addresses as keys.
struct TOutlineNode {
  std::string Title;
  TDest Dest;
  std::vector<TOutlineNode> Kids;
};

struct TLinkItem {
  fz_rect Rect{};  // source user space
  TDest Dest;
};

// Inside fz_try.
void ReadDest(fz_context* ctx, pdf_document* doc, pdf_obj* AItem, TDest& ADest) {
  pdf_obj* action = pdf_dict_get(ctx, AItem, PDF_NAME(A));
  // A URI action settles the matter: the function returns here even if the URI is not a string,
  // and the destination then stays invalid.
  if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(URI))) {
    pdf_obj* uri = pdf_dict_get(ctx, action, PDF_NAME(URI));
    // The length is passed along so that the bytes are taken as they are, without relying on a
    // terminating zero.
    if (pdf_is_string(ctx, uri)) ADest.Uri.assign(pdf_to_str_buf(ctx, uri), pdf_to_str_len(ctx, uri));
    return;
  }
  pdf_obj* dest = mu::DirectOrActionDest(ctx, AItem);
  if (!dest) return;
  // If no array comes back, or its second element is not a name, Kind stays empty and
  // MakeDestination falls back to XYZ with three nulls.
  pdf_obj* arr = nullptr;
  ADest.Page = mu::ResolveDestPage(ctx, doc, dest, &arr);
  if (arr && pdf_is_name(ctx, pdf_array_get(ctx, arr, 1))) {
    ADest.Kind = pdf_to_name(ctx, pdf_array_get(ctx, arr, 1));
    // At most four arguments follow the page and the kind, which is what FitR needs. For [page
    // /XYZ 72 700 0] the length is 5, and indexes 2 to 4 give 72, 700 and 0.
    const int n = std::min(pdf_array_len(ctx, arr), 6);
    for (int i = 2; i < n; ++i) {
      pdf_obj* v = pdf_array_get(ctx, arr, i);
      // A null still takes its place in the list, since the meaning of an argument depends on its
      // position.
      ADest.Args.push_back(pdf_is_number(ctx, v) ? pdf_to_real(ctx, v) : NoValue);
    }
  }
}

// Siblings are walked in a loop and children by recursion, so a long flat outline does not deepen
// the stack. ASeen and ACount are shared by all levels of one reading.
void ReadOutline(pdf_document* doc, pdf_obj* AFirst, int ADepth, std::set<int>& ASeen, int& ACount,
                 std::vector<TOutlineNode>& AOut) {
  fz_context* ctx = mu::Ctx();
  pdf_obj* item = AFirst;
  while (item && ACount < MaxOutlineEntries) {
    // An object number met before ends this level, which stops entries linked in a circle. Direct
    // objects have no number to remember; for them the entry count is the limit.
    if (pdf_is_indirect(ctx, item) && !ASeen.insert(pdf_to_num(ctx, item)).second) break;
    ++ACount;
    TOutlineNode node;
    pdf_obj* first = nullptr;
    pdf_obj* next = nullptr;
    const char* title = nullptr;
    mu::MuTry([&](fz_context* c) {
      title = pdf_dict_get_text_string(c, item, PDF_NAME(Title));
      ReadDest(c, doc, item, node.Dest);
      first = pdf_dict_get(c, item, PDF_NAME(First));
    });
    // Next is read in a try of its own, so an entry whose title or destination fails to read does
    // not cut off the siblings after it.
    mu::MuTry([&](fz_context* c) { next = pdf_dict_get(c, item, PDF_NAME(Next)); });
    if (title) node.Title = title;
    if (first && ADepth < MaxOutlineDepth) ReadOutline(doc, first, ADepth + 1, ASeen, ACount, node.Kids);
    // The node is moved into the list only after its children are complete, so the recursion never
    // holds a reference into a vector that is growing.
    AOut.push_back(std::move(node));
    item = next;
  }
}

// Each annotation is read in its own MuTry, so a damaged one is passed over and the rest are still
// collected. The order of the source is kept.
std::vector<TLinkItem> ReadLinks(pdf_document* doc, pdf_obj* APage) {
  std::vector<TLinkItem> out;
  fz_context* ctx = mu::Ctx();
  int count = 0;
  pdf_obj* annots = nullptr;
  mu::MuTry([&](fz_context* c) {
    annots = pdf_dict_get(c, APage, PDF_NAME(Annots));
    count = pdf_array_len(c, annots);
  });
  for (int i = 0; i < count; ++i) {
    TLinkItem link;
    bool isLink = false;
    mu::MuTry([&](fz_context* c) {
      pdf_obj* a = pdf_array_get(c, annots, i);
      if (!pdf_name_eq(c, pdf_dict_get(c, a, PDF_NAME(Subtype)), PDF_NAME(Link))) return;
      link.Rect = pdf_to_rect(c, pdf_dict_get(c, a, PDF_NAME(Rect)));
      ReadDest(c, doc, a, link.Dest);
      // Set last, so it stays false when reading the rectangle or the destination fails halfway.
      isLink = true;
    });
    (void)ctx;
    // A link without a page or URI, or with a rectangle of no area, could not be followed or
    // clicked and is dropped.
    if (isLink && link.Dest.Valid() && !fz_is_empty_rect(link.Rect)) out.push_back(std::move(link));
  }
  return out;
}

struct TTargetPage {
  int Index = -1;
  fz_matrix Place = fz_identity;  // source user space to the output page's
};

// The order is that of fz_matrix: x' = A x + C y + OffsetX and y' = B x + D y + OffsetY. The
// values are narrowed from double to float.
fz_matrix PlacementMatrix(const TPagePlacement& APlacement) {
  return fz_make_matrix(static_cast<float>(APlacement.A), static_cast<float>(APlacement.B),
                        static_cast<float>(APlacement.C), static_cast<float>(APlacement.D),
                        static_cast<float>(APlacement.OffsetX), static_cast<float>(APlacement.OffsetY));
}

// Inside fz_try. A destination array for the output page, its view moved like the page,
// or an action dictionary for a URI; nullptr when the destination is not in the output.
pdf_obj* MakeDestination(fz_context* ctx, pdf_document* tdoc, const TDest& ADest,
                         const std::map<int, TTargetPage>& AMap, bool& AIsAction) {
  // Tells the caller which key the result belongs under: A for an action, Dest for an array. The
  // caller owns the returned object and has to hand it on or drop it.
  AIsAction = false;
  // A URI wins over a page and needs no entry in the map, so web links are kept whichever pages
  // are in the output.
  if (!ADest.Uri.empty()) {
    AIsAction = true;
    pdf_obj* action = pdf_new_dict(ctx, tdoc, 2);
    pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
    pdf_dict_put_drop(ctx, action, PDF_NAME(URI), pdf_new_string(ctx, ADest.Uri.data(), ADest.Uri.size()));
    return action;
  }
  auto it = AMap.find(ADest.Page);
  if (it == AMap.end()) return nullptr;
  const TTargetPage& t = it->second;
  pdf_obj* pageObj = pdf_lookup_page_obj(ctx, tdoc, t.Index);
  pdf_obj* arr = pdf_new_array(ctx, tdoc, 6);
  // The looked-up page object is borrowed; the push takes a reference of its own, so there is
  // nothing to drop here.
  pdf_array_push(ctx, arr, pageObj);
  std::string kind = ADest.Kind.empty() ? "XYZ" : ADest.Kind;
  std::vector<double> args = ADest.Args;
  if (ADest.Kind.empty()) args = {NoValue, NoValue, NoValue};
  // Which arguments are x and which are y, by kind; the view is placed like the page. On
  // a page shown turned a quarter, a horizontal edge becomes a vertical one.
  const fz_matrix& m = t.Place;
  // With A and D both zero, the output x depends only on the source y and the output y only on the
  // source x.
  const bool turned = m.a == 0 && m.d == 0;
  auto has = [&](size_t i) { return i < args.size() && !std::isnan(args[i]); };
  if (kind == "XYZ") {
    // With both coordinates known the point goes through the whole matrix. Moved by (-10, -20),
    // the view 72 700 becomes 62 680. The zoom in args[2] is left as it is.
    if (has(0) && has(1)) {
      const fz_point p = fz_transform_point(fz_make_point(static_cast<float>(args[0]), static_cast<float>(args[1])), m);
      args[0] = p.x;
      args[1] = p.y;
    } else if (turned) {
      // On a turned page the axes swap, so a single known coordinate would land in the other one's
      // place. Both are given up and written as null.
      if (args.size() > 0) args[0] = NoValue;
      if (args.size() > 1) args[1] = NoValue;
    } else {
      // Without a turn each axis can be moved on its own, so a known coordinate is kept although
      // the other is null.
      if (has(0)) args[0] = m.a * args[0] + m.e;
      if (has(1)) args[1] = m.d * args[1] + m.f;
    }
  } else if (kind == "FitH" || kind == "FitBH") {
    if (has(0)) {
      if (turned) {
        // The edge at source height y becomes a vertical one at x = C y + OffsetX. With C = -1 and
        // OffsetX = 800, FitH 700 turns into FitV 100.
        kind = kind == "FitH" ? "FitV" : "FitBV";
        args[0] = m.c * args[0] + m.e;
      } else {
        args[0] = m.d * args[0] + m.f;
      }
    }
  } else if (kind == "FitV" || kind == "FitBV") {
    if (has(0)) {
      if (turned) {
        // The reverse case: the edge at source x lands at height B x + OffsetY. With B = 1 and
        // OffsetY = 50, FitV 72 turns into FitH 122.
        kind = kind == "FitV" ? "FitH" : "FitBH";
        args[0] = m.b * args[0] + m.f;
      } else {
        args[0] = m.a * args[0] + m.e;
      }
    }
  } else if (kind == "FitR" && args.size() >= 4 && has(0) && has(1) && has(2) && has(3)) {
    // The transformed rectangle comes back as an upright box around the moved corners, so its
    // edges are in order after a turn too. Moved by (-10, -20), 100 200 300 400 becomes 90 180 290
    // 380.
    const fz_rect r = fz_transform_rect(fz_make_rect(static_cast<float>(args[0]), static_cast<float>(args[1]),
                                                     static_cast<float>(args[2]), static_cast<float>(args[3])),
                                        m);
    args = {r.x0, r.y0, r.x1, r.y1};
  }
  // Kinds not handled above, such as Fit and FitB, arrive here with their name and arguments
  // unchanged; those two have no coordinates to move.
  pdf_array_push_drop(ctx, arr, pdf_new_name(ctx, kind.c_str()));
  for (double v : args) {
    if (std::isnan(v)) pdf_array_push(ctx, arr, PDF_NULL);
    else pdf_array_push_real(ctx, arr, v);
  }
  return arr;
}

// The kept entries of ANodes: an entry leading nowhere in the output is left out, its
// kept descendants taking its place.
std::vector<const TOutlineNode*> Kept(const std::vector<TOutlineNode>& ANodes, const std::map<int, TTargetPage>& AMap,
                                      std::vector<std::vector<const TOutlineNode*>>& AKidsOf,
                                      std::map<const TOutlineNode*, size_t>& AIndex) {
  std::vector<const TOutlineNode*> out;
  for (const TOutlineNode& n : ANodes) {
    // Children are settled first. If A is kept, its child B is not and B's child C is, then B
    // hands up [C] and C becomes a child of A.
    std::vector<const TOutlineNode*> kids = Kept(n.Kids, AMap, AKidsOf, AIndex);
    const bool keep = !n.Dest.Uri.empty() || AMap.count(n.Dest.Page) > 0;
    if (keep) {
      // The slot number is taken just before the push, so it is the place the list is about to
      // get. Numbers are stored rather than references because AKidsOf keeps growing.
      AIndex[&n] = AKidsOf.size();
      AKidsOf.push_back(std::move(kids));
      out.push_back(&n);
    } else {
      // The children's own lists are already in AKidsOf, so only the pointers move up a level.
      out.insert(out.end(), kids.begin(), kids.end());
    }
  }
  return out;
}

// Writes one level as a doubly linked list under AParent and returns the number of entries
// written, descendants included. A failure is rethrown after this level's references are dropped.
int WriteOutlineLevel(fz_context* ctx, pdf_document* tdoc, pdf_obj* AParent,
                      const std::vector<const TOutlineNode*>& ANodes,
                      const std::vector<std::vector<const TOutlineNode*>>& AKidsOf,
                      const std::map<const TOutlineNode*, size_t>& AIndex, const std::map<int, TTargetPage>& AMap) {
  pdf_obj* prev = nullptr;
  int written = 0;
  for (const TOutlineNode* n : ANodes) {
    // This function holds a reference to the new item until the item has served as prev for the
    // next one; the table of the document and the links keep their own.
    pdf_obj* item = pdf_add_new_dict(ctx, tdoc, 8);
    fz_try(ctx) {
      pdf_dict_put_text_string(ctx, item, PDF_NAME(Title), n->Title.c_str());
      pdf_dict_put(ctx, item, PDF_NAME(Parent), AParent);
      bool action = false;
      pdf_obj* d = MakeDestination(ctx, tdoc, n->Dest, AMap, action);
      if (d) pdf_dict_put_drop(ctx, item, action ? PDF_NAME(A) : PDF_NAME(Dest), d);
      if (prev) {
        pdf_dict_put(ctx, prev, PDF_NAME(Next), item);
        pdf_dict_put(ctx, item, PDF_NAME(Prev), prev);
      } else {
        pdf_dict_put(ctx, AParent, PDF_NAME(First), item);
      }
      // Set anew for each item, so after the loop it names the last one.
      pdf_dict_put(ctx, AParent, PDF_NAME(Last), item);
      const auto& kids = AKidsOf[AIndex.at(n)];
      if (!kids.empty()) {
        const int k = WriteOutlineLevel(ctx, tdoc, item, kids, AKidsOf, AIndex, AMap);
        // The negative sign marks the entry as closed, and k counts the descendants of all levels.
        // An entry with two children, one of them with three of its own, gets -5.
        pdf_dict_put_int(ctx, item, PDF_NAME(Count), -k);  // closed
        written += k;
      }
    }
    fz_always(ctx) {
      // The previous item is needed no longer once Next is set. It is dropped on success and on
      // failure alike, while the current item is dropped here only on failure.
      pdf_drop_obj(ctx, prev);
    }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, item);
      fz_rethrow(ctx);
    }
    prev = item;
    ++written;
  }
  pdf_drop_obj(ctx, prev);
  return written;
}

// The time is taken in UTC, which the closing Z states. The text has the form D:YYYYMMDDHHMMSSZ
// and fits the buffer with room to spare.
std::string NowPdfDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
  return buf;
}

// --- page labels ---------------------------------------------------------------------

struct TLabelRange {
  // The 0-based page index from which the range applies; it lasts until the next range begins.
  int Start = 0;
  std::string Style;  // D, R, r, A, a or empty
  std::string Prefix;
  // The number of the range's first page, 1 when the dictionary has no integer St.
  int First = 1;
};

// Walks the number tree: a node's own Nums pairs first, then its Kids. The depth limit ends the
// walk if nodes refer to each other in a circle. The size limit is tested on entering a node, so
// one node may still go past it.
void CollectLabelRanges(fz_context* ctx, pdf_obj* ANode, int ADepth, std::vector<TLabelRange>& AOut) {
  if (!ANode || ADepth > 16 || AOut.size() > 100000) return;
  pdf_obj* nums = pdf_dict_get(ctx, ANode, PDF_NAME(Nums));
  const int n = pdf_array_len(ctx, nums);
  // Nums alternates between a page index and a label dictionary; an index at the end without its
  // dictionary is ignored.
  for (int i = 0; i + 1 < n; i += 2) {
    pdf_obj* d = pdf_array_get(ctx, nums, i + 1);
    TLabelRange r;
    r.Start = pdf_to_int(ctx, pdf_array_get(ctx, nums, i));
    if (pdf_is_name(ctx, pdf_dict_get(ctx, d, PDF_NAME(S)))) r.Style = pdf_to_name(ctx, pdf_dict_get(ctx, d, PDF_NAME(S)));
    if (const char* p = pdf_dict_get_text_string(ctx, d, PDF_NAME(P))) r.Prefix = p;
    if (pdf_is_int(ctx, pdf_dict_gets(ctx, d, "St"))) r.First = pdf_to_int(ctx, pdf_dict_gets(ctx, d, "St"));
    AOut.push_back(std::move(r));
  }
  pdf_obj* kids = pdf_dict_get(ctx, ANode, PDF_NAME(Kids));
  const int k = pdf_array_len(ctx, kids);
  for (int i = 0; i < k; ++i) CollectLabelRanges(ctx, pdf_array_get(ctx, kids, i), ADepth + 1, AOut);
}

// Numbers outside 1 to 100000 come back in decimal. Zero and negatives have no Roman form, and the
// upper limit bounds the run of m, which is 100 letters long at 100000.
std::string Roman(int n, bool AUpper) {
  if (n <= 0 || n > 100000) return std::to_string(n);
  static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                      {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                      {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                      {1, "i"}};
  std::string out;
  // The largest value that fits is taken each time, and pairs such as cm and iv have rows of their
  // own. 1994 gives m, cm, xc, iv: mcmxciv.
  for (const auto& [v, s] : table)
    while (n >= v) {
      out += s;
      n -= v;
    }
  if (AUpper)
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Letters(int n, bool AUpper) {
  if (n <= 0 || n > 100000) return std::to_string(n);
  // a..z, then aa..zz, aaa..: the letter repeated.
  const char c = static_cast<char>((AUpper ? 'A' : 'a') + (n - 1) % 26);
  // For 28 the remainder of 27 by 26 picks b and the quotient makes the length 2, giving bb. The
  // limit above keeps a label to at most 3847 letters.
  return std::string(static_cast<size_t>((n - 1) / 26 + 1), c);
}

// AHasLabels reports that a label dictionary exists, even if no range could be read from it. If
// reading fails midway, the ranges gathered so far are still returned.
std::vector<TLabelRange> LabelRanges(TPdfDocument& ADocument, bool& AHasLabels) {
  std::vector<TLabelRange> ranges;
  AHasLabels = false;
  pdf_document* doc = ADocument.MuPdfDocument();
  if (!doc) return ranges;
  mu::MuTry([&](fz_context* ctx) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj* labels = pdf_dict_gets(ctx, root, "PageLabels");
    if (!pdf_is_dict(ctx, labels)) return;
    AHasLabels = true;
    CollectLabelRanges(ctx, labels, 0, ranges);
  });
  // LabelOf relies on this order, since it takes the last range that starts at or before the page.
  // The stable sort lets the one met later win when two share a start.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const TLabelRange& a, const TLabelRange& b) { return a.Start < b.Start; });
  return ranges;
}

// With Roman numbers from page index 0 and decimal ones from index 4, index 2 is iii and index 6
// is 3. Before the first range the plain page number is used, and a range without a style gives
// its prefix alone.
std::string LabelOf(const std::vector<TLabelRange>& ARanges, int AIndex) {
  const TLabelRange* range = nullptr;
  for (const TLabelRange& r : ARanges)
    if (r.Start <= AIndex) range = &r;
  if (!range) return std::to_string(AIndex + 1);
  const int n = range->First + (AIndex - range->Start);
  std::string number;
  if (range->Style == "D") number = std::to_string(n);
  else if (range->Style == "R") number = Roman(n, true);
  else if (range->Style == "r") number = Roman(n, false);
  else if (range->Style == "A") number = Letters(n, true);
  else if (range->Style == "a") number = Letters(n, false);
  return range->Prefix + number;
}

}  // namespace

// The label tree is read again on each call, so labelling many pages this way repeats that work;
// CarryDocumentStructure reads the ranges once instead.
std::string PageLabel(TPdfDocument& ADocument, int APageIndex) {
  bool has = false;
  const std::vector<TLabelRange> ranges = LabelRanges(ADocument, has);
  return has ? LabelOf(ranges, APageIndex) : std::string();
}

// The result has one element for each requested page, in the same order. A page number outside the
// source still gets its element, with no offset.
std::vector<TPagePlacement> TranslatedPagePlacements(TPdfDocument& ASource, const std::vector<int>& ASourcePages) {
  std::vector<TPagePlacement> out;
  for (size_t i = 0; i < ASourcePages.size(); ++i) {
    TPagePlacement p;
    p.SourcePage = ASourcePages[i];
    p.TargetPage = static_cast<int>(i);
    if (p.SourcePage >= 0 && p.SourcePage < ASource.PageCount()) {
      try {
        const TPdfRect crop = ASource.Pages(p.SourcePage).GetCropBox();
        // The smaller edge is taken on both axes, whichever way round the box is given. A crop box
        // from (20, 30) to (580, 800) gives offsets -20 and -30, which puts its lower left corner
        // at the origin.
        p.OffsetX = -std::min(crop.Left, crop.Right);
        p.OffsetY = -std::min(crop.Top, crop.Bottom);
      } catch (const std::exception&) {
      }
    }
    out.push_back(p);
  }
  return out;
}

// The outline, information and labels of the target are replaced, while links are added to what
// its pages hold, so a second call would add the links again.
TCarryResult CarryDocumentStructure(TPdfDocument& ASource, TPdfDocument& ATarget,
                                    const std::vector<TPagePlacement>& APlacements) {
  TCarryResult result;
  ASource.CheckActive();
  ATarget.CheckActive();
  pdf_document* sdoc = ASource.MuPdfDocument();
  pdf_document* tdoc = ATarget.MuPdfDocument();
  fz_context* ctx = mu::Ctx();
  const int targetPages = ATarget.PageCount();

  // Destinations: the first placement marked as one for each source page.
  std::map<int, TTargetPage> map;
  // The first matching placement wins, so the order of APlacements decides where links lead when a
  // source page is shown more than once.
  for (const TPagePlacement& p : APlacements)
    if (p.Destination && p.TargetPage >= 0 && p.TargetPage < targetPages && !map.count(p.SourcePage))
      map[p.SourcePage] = TTargetPage{p.TargetPage, PlacementMatrix(p)};

  // Outline.
  std::vector<TOutlineNode> outline;
  {
    pdf_obj* first = nullptr;
    mu::MuTry([&](fz_context* c) {
      pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, sdoc), PDF_NAME(Root));
      first = pdf_dict_get(c, pdf_dict_get(c, root, PDF_NAME(Outlines)), PDF_NAME(First));
    });
    std::set<int> seen;
    int count = 0;
    if (first) ReadOutline(sdoc, first, 0, seen, count, outline);
  }
  std::vector<std::vector<const TOutlineNode*>> kidsOf;
  std::map<const TOutlineNode*, size_t> index;
  // top, kidsOf and index all point into outline, which therefore has to outlive the writing below
  // and must not be changed before it.
  const std::vector<const TOutlineNode*> top = Kept(outline, map, kidsOf, index);
  mu::MuCall([&](fz_context* c) {
    pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, tdoc), PDF_NAME(Root));
    // The old outline goes first, so the target ends up with none when no source entry is kept.
    pdf_dict_del(c, root, PDF_NAME(Outlines));
    if (top.empty()) return;
    pdf_obj* outlines = pdf_add_new_dict(c, tdoc, 4);
    fz_try(c) {
      pdf_dict_put(c, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
      pdf_dict_put(c, root, PDF_NAME(Outlines), outlines);
      result.OutlineEntries = WriteOutlineLevel(c, tdoc, outlines, top, kidsOf, index, map);
      // Entries with children are written closed, so just the top level counts as visible here,
      // unlike the total in OutlineEntries.
      pdf_dict_put_int(c, outlines, PDF_NAME(Count), static_cast<int64_t>(top.size()));
    }
    fz_always(c) { pdf_drop_obj(c, outlines); }
    fz_catch(c) { fz_rethrow(c); }
  });

  // Links, on every page a source page is shown on.
  for (const TPagePlacement& p : APlacements) {
    // Destination is not tested: links are copied to each valid placement, also to those that
    // other links do not lead to.
    if (p.SourcePage < 0 || p.SourcePage >= ASource.PageCount() || p.TargetPage < 0 || p.TargetPage >= targetPages)
      continue;
    pdf_obj* spage = nullptr;
    mu::MuTry([&](fz_context* c) {
      mu::CheckPageLookup(c, sdoc, p.SourcePage);
      spage = pdf_lookup_page_obj(c, sdoc, p.SourcePage);
    });
    if (!spage) continue;
    const std::vector<TLinkItem> links = ReadLinks(sdoc, spage);
    if (links.empty()) continue;
    int added = 0;
    mu::MuCall([&](fz_context* c) {
      pdf_obj* tpage = pdf_lookup_page_obj(c, tdoc, p.TargetPage);
      pdf_obj* annots = pdf_dict_get(c, tpage, PDF_NAME(Annots));
      // Annotations the page already has are kept and the links go after them; an array is made
      // only if there is none.
      if (!pdf_is_array(c, annots)) annots = pdf_dict_put_array(c, tpage, PDF_NAME(Annots), 4);
      for (const TLinkItem& l : links) {
        bool action = false;
        pdf_obj* d = MakeDestination(c, tdoc, l.Dest, map, action);
        // The target page is not in the output, so no annotation is made for this link.
        if (!d) continue;
        pdf_obj* annot = pdf_add_new_dict(c, tdoc, 6);
        fz_try(c) {
          pdf_dict_put_drop(c, annot, action ? PDF_NAME(A) : PDF_NAME(Dest), d);
          d = nullptr;
          pdf_dict_put(c, annot, PDF_NAME(Type), PDF_NAME(Annot));
          pdf_dict_put(c, annot, PDF_NAME(Subtype), PDF_NAME(Link));
          // The clickable area moves with the page the link sits on, whereas its destination was
          // moved by the matrix of the page it leads to. The two matrices can differ.
          const fz_rect r = fz_transform_rect(l.Rect, PlacementMatrix(p));
          pdf_dict_put_rect(c, annot, PDF_NAME(Rect), r);
          pdf_obj* border = pdf_dict_put_array(c, annot, PDF_NAME(Border), 3);
          // A border of width zero, so viewers draw no frame around the link.
          for (int k = 0; k < 3; ++k) pdf_array_push_int(c, border, 0);
          pdf_dict_put(c, annot, PDF_NAME(P), tpage);
          pdf_array_push(c, annots, annot);
          ++added;
        }
        fz_always(c) { pdf_drop_obj(c, annot); }
        fz_catch(c) {
          pdf_drop_obj(c, d);
          fz_rethrow(c);
        }
      }
    });
    result.Links += added;
    // The page's cached annotations are read again when it is next loaded.
    if (ATarget.IsPageLoaded(p.TargetPage)) ATarget.Pages(p.TargetPage).ApplyChanges();
  }

  // Information dictionary.
  for (const char* tag : {"Title", "Author", "Subject", "Keywords"}) ATarget.SetMetaText(tag, ASource.GetMetaText(tag));
  const std::string created = ASource.GetMetaText("CreationDate");
  ATarget.SetMetaText("CreationDate", created.empty() ? NowPdfDate() : created);
  ATarget.SetMetaText("ModDate", NowPdfDate());
  ATarget.SetMetaText("Creator", AppTitle());
  ATarget.SetMetaText("Producer", AppTitle());

  // Page labels: each output page labelled as the source page it shows.
  bool hasLabels = false;
  const std::vector<TLabelRange> ranges = LabelRanges(ASource, hasLabels);
  std::vector<std::string> labels(static_cast<size_t>(targetPages));
  std::vector<bool> labelled(static_cast<size_t>(targetPages), false);
  // The first placement listed for an output page names it, so a page showing two source pages
  // carries the label of the first.
  for (const TPagePlacement& p : APlacements)
    if (p.TargetPage >= 0 && p.TargetPage < targetPages && !labelled[p.TargetPage] && p.SourcePage >= 0) {
      labels[p.TargetPage] = LabelOf(ranges, p.SourcePage);
      labelled[p.TargetPage] = true;
    }
  mu::MuCall([&](fz_context* c) {
    pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, tdoc), PDF_NAME(Root));
    // Old labels are removed even if the source has none, since they would describe the wrong
    // pages.
    pdf_dict_dels(c, root, "PageLabels");
    if (!hasLabels) return;
    pdf_obj* tree = pdf_new_dict(c, tdoc, 1);
    // The root takes over the reference, and tree is only borrowed from here on.
    pdf_dict_puts_drop(c, root, "PageLabels", tree);
    pdf_obj* nums = pdf_dict_put_array(c, tree, PDF_NAME(Nums), 2 * targetPages);
    for (int i = 0; i < targetPages; ++i) {
      pdf_array_push_int(c, nums, i);
      pdf_obj* d = pdf_array_push_dict(c, nums, 1);
      // Each page is a range of its own with a prefix and no style, so viewers show the finished
      // text and add no number. For index 2 labelled iii the pair is 2 and a dictionary with P set
      // to iii.
      pdf_dict_put_text_string(c, d, PDF_NAME(P), labels[i].c_str());
    }
  });
  result.PageLabels = hasLabels;
  (void)ctx;
  return result;
}

}  // namespace pdft
