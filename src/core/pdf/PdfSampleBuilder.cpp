// Writes the described document as PDF syntax, then lets MuPDF load it and write it
// again, which checks it, compresses it, sets the version and applies the encryption.
#include "core/common/AtomicFile.h"
#include "core/pdf/PdfSampleBuilder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>
#include <set>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfTextLayer.h"

namespace pdft {

namespace {

// Fixed notation is used because PDF numbers have no exponent form, which %g could produce.
// Trailing zeros and a bare point are then cut: 12.5 goes from "12.5000" to "12.5", and 100 from
// "100.0000" to "100". The zeros of 100 itself survive because the loop stops at the point.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 rounds to "-0.0000" and is stripped to "-0".
  if (s == "-0") s = "0";
  return s;
}

// Top and Bottom are sorted, so a rectangle may be given with either one larger: Top 100 and
// Bottom 120 write 100 as the lower y and 120 as the upper. Left and Right are written as they
// stand.
std::string RectArray(const TPdfRect& r) {
  double b = std::min(r.Top, r.Bottom), t = std::max(r.Top, r.Bottom);
  return "[" + Num(r.Left) + " " + Num(b) + " " + Num(r.Right) + " " + Num(t) + "]";
}

// All four coordinates exactly 0 is the mark for "not set", on which Build falls back to defaults.
// A rectangle of no area elsewhere on the page still counts as set.
bool IsEmptyRect(const TPdfRect& r) { return r.Left == 0 && r.Right == 0 && r.Top == 0 && r.Bottom == 0; }

// Parentheses and backslashes are escaped because they would otherwise end or alter the string.
// Control and high bytes become octal, so the written syntax stays printable.
std::string Literal(const std::string& ABytes) {
  std::string out = "(";
  for (unsigned char c : ABytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      // Three digits are needed: with a shorter escape, a digit following in the text would be
      // read as part of it. Byte 0xE9 gives \351.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

// A text string: literal when ASCII, else UTF-16BE with byte order mark, as hex.
std::string TextString(const std::string& AUtf8) {
  bool ascii = true;
  for (unsigned char c : AUtf8)
    if (c >= 0x80) ascii = false;
  if (ascii) return Literal(AUtf8);
  std::string out = "<FEFF";
  char buf[16];
  for (char32_t c : Utf8ToU32(AUtf8)) {
    uint32_t u = c;
    if (u >= 0x10000) {
      // Code points above U+FFFF need a surrogate pair. U+1F600 leaves 0xF600 after the
      // subtraction; its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
      u -= 0x10000;
      std::snprintf(buf, sizeof buf, "%04X%04X", 0xD800 + (u >> 10), 0xDC00 + (u & 0x3FF));
    } else {
      std::snprintf(buf, sizeof buf, "%04X", u);
    }
    out += buf;
  }
  return out + ">";
}

// UTF-8 to WinAnsi bytes (what the base-14 fonts with /WinAnsiEncoding show).
std::string WinAnsi(const std::string& AUtf8) {
  static const std::pair<uint32_t, unsigned char> extra[] = {
      {0x20AC, 0x80}, {0x2026, 0x85}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93},
      {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2122, 0x99}};
  std::string out;
  for (char32_t c : Utf8ToU32(AUtf8)) {
    uint32_t u = c;
    // In these two ranges the WinAnsi byte equals the code point, so it is copied directly.
    // Characters from the table above get their listed byte, and whatever is left, line breaks
    // included, comes out as '?'.
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) {
      out += static_cast<char>(u);
      continue;
    }
    unsigned char b = '?';
    for (auto& e : extra)
      if (e.first == u) b = e.second;
    out += static_cast<char>(b);
  }
  return out;
}

// Collects object bodies and numbers them by position: the body at index i is object i + 1, since
// PDF keeps number 0 for the free list. Objects can thus refer to a number before its body exists.
// Each reserved number needs a Set before File runs, or an object with no body is written.
class TWriter {
public:
  int Reserve() {
    FObjects.emplace_back();
    return static_cast<int>(FObjects.size());
  }
  void Set(int ANum, std::string ABody) { FObjects[ANum - 1] = std::move(ABody); }
  int Add(std::string ABody) {
    int n = Reserve();
    Set(n, std::move(ABody));
    return n;
  }
  // /Length counts AData alone; the line break before endstream is outside it. ADict holds only
  // the extra entries, without brackets, and may be empty.
  int AddStream(const std::string& ADict, const std::string& AData) {
    return Add("<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData +
               "\nendstream");
  }
  std::string File(int ARoot, int AInfo) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < FObjects.size(); ++i) {
      // The offset is taken before the object is appended, so it points at the first digit of its
      // number, where a reader following the table looks.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + FObjects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // The count includes the free entry 0, so three objects give "0 4".
    out += "xref\n0 " + std::to_string(FObjects.size() + 1) + "\n0000000000 65535 f \n";
    char buf[32];
    for (size_t o : offsets) {
      // A table row must be exactly 20 bytes, because readers find rows by multiplication. Ten
      // digits, five digits, the letter, three spaces and the line feed add up to that; the space
      // before the line feed is part of it.
      std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
      out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(FObjects.size() + 1) + " /Root " + Ref(ARoot);
    // 0 can stand for "no info dictionary" because real object numbers start at 1.
    if (AInfo) out += " /Info " + Ref(AInfo);
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }
  static std::string Ref(int ANum) { return std::to_string(ANum) + " 0 R"; }

private:
  std::vector<std::string> FObjects;
};

}  // namespace

// Bodies are gathered in a TWriter, pages first, then outline, name trees and form, and the
// catalog once its entries are known. The raw file is then passed through MuPDF in memory, and the
// rewritten bytes are returned.
std::vector<uint8_t> TPdfSampleBuilder::Build() const {
  TWriter w;
  int catalog = w.Reserve();
  int pagesNode = w.Reserve();
  std::vector<int> pageNums;
  // Page numbers are fixed before any page body is written, so a link on the first page can point
  // at the last. The catalog is object 1 and the page tree 2, so page index 0 becomes object 3.
  for (size_t i = 0; i < Pages.size(); ++i) pageNums.push_back(w.Reserve());
  // An index outside the document gives the plain number 0 in place of a reference, which keeps
  // the destination array in shape.
  auto pageRef = [&](int AIndex) {
    return AIndex >= 0 && AIndex < static_cast<int>(pageNums.size()) ? TWriter::Ref(pageNums[AIndex]) : std::string("0");
  };
  // The y coordinate of the page's upper edge, used where a destination names no height of its
  // own. It follows the media box when one is set, because that box need not start at 0.
  auto pageTop = [&](int AIndex) {
    if (AIndex < 0 || AIndex >= static_cast<int>(Pages.size())) return 0.0;
    const auto& p = Pages[AIndex];
    return IsEmptyRect(p.MediaBox) ? p.Height : std::max(p.MediaBox.Top, p.MediaBox.Bottom);
  };

  // Fonts, one object per base font used.
  std::map<std::string, int> fonts;
  // Font objects are shared by all pages and the form fields. Symbol and ZapfDingbats have their
  // own built-in encoding, so no WinAnsi encoding is written for them.
  auto fontObj = [&](const std::string& AName) {
    auto it = fonts.find(AName);
    if (it != fonts.end()) return it->second;
    int n = w.Add("<< /Type /Font /Subtype /Type1 /BaseFont /" + AName +
                  (AName == "Symbol" || AName == "ZapfDingbats" ? std::string() : " /Encoding /WinAnsiEncoding") + " >>");
    fonts[AName] = n;
    return n;
  };
  std::vector<int> fieldNums;

  for (size_t i = 0; i < Pages.size(); ++i) {
    const TPdfSamplePage& p = Pages[i];
    std::map<std::string, std::string> pageFonts;  // resource name -> ref
    std::string content;
    for (const auto& t : p.Texts) {
      std::string res;
      // Resource names are local to the page: a font already used on it keeps its name, a new one
      // gets F1, F2 and so on in order of first use. The reference is what identifies the font
      // here.
      for (auto& [k, v] : pageFonts)
        if (v == TWriter::Ref(fontObj(t.Font))) res = k;
      if (res.empty()) {
        res = "F" + std::to_string(pageFonts.size() + 1);
        pageFonts[res] = TWriter::Ref(fontObj(t.Font));
      }
      content += "BT /" + res + " " + Num(t.Size) + " Tf ";
      if (t.CharSpacing != 0) content += Num(t.CharSpacing) + " Tc ";
      content += "1 0 0 1 " + Num(t.X) + " " + Num(t.Y) + " Tm " + Literal(WinAnsi(t.Text)) + " Tj ET\n";
    }
    // Appended after the texts, so it paints over them where they overlap.
    content += p.ExtraContent;
    int contents = w.AddStream("", content);
    std::string annots;
    for (const auto& l : p.Links) {
      std::string a = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect " + RectArray(l.Rect);
      // A DestTop of 0 means the top of the target page. For a page 792 points high that gives
      // "/XYZ 0 792 0", where the final 0 leaves the zoom unchanged.
      std::string dest = "[" + pageRef(l.DestPage) + " /XYZ 0 " + Num(l.DestTop ? l.DestTop : pageTop(l.DestPage)) +
                         " 0]";
      // The first target that is set wins, in the order URI, remote file, named destination, page.
      // With none of them and a negative DestPage, the annotation is written without a target.
      if (!l.Uri.empty()) a += " /A << /S /URI /URI " + Literal(l.Uri) + " >>";
      else if (!l.RemoteFile.empty()) a += " /A << /S /GoToR /F " + Literal(l.RemoteFile) + " /D [" +
                                           std::to_string(std::max(0, l.DestPage)) + " /Fit] >>";
      else if (!l.NamedDest.empty()) a += " /Dest " + Literal(l.NamedDest);
      else if (l.DestPage >= 0 && l.UseAction) a += " /A << /S /GoTo /D " + dest + " >>";
      else if (l.DestPage >= 0) a += " /Dest " + dest;
      annots += TWriter::Ref(w.Add(a + " >>")) + " ";
    }
    for (const auto& f : p.Fields) {
      int helv = fontObj("Helvetica");
      double fw = std::fabs(f.Rect.Right - f.Rect.Left), fh = std::fabs(f.Rect.Top - f.Rect.Bottom);
      // The field's visible text is a form with its own origin at 0,0, so only the size of the
      // rectangle matters. The baseline sits 3 points below the middle, but at least 2 above the
      // bottom: a height of 20 gives 7, a height of 8 gives 2 rather than 1.
      int ap = w.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 " + Num(fw) + " " + Num(fh) +
                               "] /Resources << /Font << /Helv " + TWriter::Ref(helv) + " >> >>",
                           "/Tx BMC BT /Helv 10 Tf 0 g 2 " + Num(std::max(2.0, fh / 2 - 3)) + " Td " +
                               Literal(WinAnsi(f.Value)) + " Tj ET EMC");
      // Field and widget are one merged dictionary, so the same object must be listed both in the
      // page's /Annots and, through fieldNums, in the form's /Fields.
      int field = w.Add("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T " + TextString(f.Name) + " /V " +
                        TextString(f.Value) + " /Rect " + RectArray(f.Rect) + " /P " + TWriter::Ref(pageNums[i]) +
                        " /DA (/Helv 10 Tf 0 g) /AP << /N " + TWriter::Ref(ap) + " >> >>");
      fieldNums.push_back(field);
      annots += TWriter::Ref(field) + " ";
    }
    std::string media = IsEmptyRect(p.MediaBox) ? "[0 0 " + Num(p.Width) + " " + Num(p.Height) + "]" : RectArray(p.MediaBox);
    std::string page = "<< /Type /Page /Parent " + TWriter::Ref(pagesNode) + " /MediaBox " + media;
    if (!IsEmptyRect(p.CropBox)) page += " /CropBox " + RectArray(p.CropBox);
    if (p.Rotate) page += " /Rotate " + std::to_string(p.Rotate);
    page += " /Resources << /Font << ";
    for (auto& [k, v] : pageFonts) page += "/" + k + " " + v + " ";
    page += ">> >> /Contents " + TWriter::Ref(contents);
    if (!annots.empty()) page += " /Annots [" + annots + "]";
    w.Set(pageNums[i], page + " >>");
  }
  std::string kids;
  for (int n : pageNums) kids += TWriter::Ref(n) + " ";
  w.Set(pagesNode, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageNums.size()) + " >>");

  // Outline: items are reserved first so siblings and parents can point at each other.
  std::string catalogExtra;
  if (!Outline.empty()) {
    int root = w.Reserve();
    struct TFn {
      // Counts the items at all depths, which is what /Count holds for an open outline. The demo
      // outline has three top items and one child, so its root gets 4.
      static int Total(const std::vector<TPdfSampleOutline>& AItems) {
        int n = 0;
        for (auto& i : AItems) n += 1 + Total(i.Children);
        return n;
      }
    };
    // Writes one level of the outline and returns its first and last object numbers for the
    // parent's /First and /Last. The list must not be empty, since front and back are read at the
    // end; both callers check this. It is a std::function so that it can call itself.
    std::function<std::pair<int, int>(const std::vector<TPdfSampleOutline>&, int)> emit =
        [&](const std::vector<TPdfSampleOutline>& AItems, int AParent) -> std::pair<int, int> {
      std::vector<int> nums;
      for (size_t i = 0; i < AItems.size(); ++i) nums.push_back(w.Reserve());
      for (size_t i = 0; i < AItems.size(); ++i) {
        const auto& it = AItems[i];
        std::string d = "<< /Title " + TextString(it.Title) + " /Parent " + TWriter::Ref(AParent);
        if (i > 0) d += " /Prev " + TWriter::Ref(nums[i - 1]);
        if (i + 1 < nums.size()) d += " /Next " + TWriter::Ref(nums[i + 1]);
        // A negative page leaves the item as a title that leads nowhere.
        if (it.Page >= 0) {
          std::string dest = "[" + pageRef(it.Page) + " /XYZ 0 " + Num(pageTop(it.Page)) + " 0]";
          d += it.UseAction ? " /A << /S /GoTo /D " + dest + " >>" : " /Dest " + dest;
        }
        if (!it.Children.empty()) {
          auto [first, last] = emit(it.Children, nums[i]);
          d += " /First " + TWriter::Ref(first) + " /Last " + TWriter::Ref(last) + " /Count " +
               std::to_string(TFn::Total(it.Children));
        }
        w.Set(nums[i], d + " >>");
      }
      return {nums.front(), nums.back()};
    };
    auto [first, last] = emit(Outline, root);
    w.Set(root, "<< /Type /Outlines /First " + TWriter::Ref(first) + " /Last " + TWriter::Ref(last) + " /Count " +
                    std::to_string(TFn::Total(Outline)) + " >>");
    catalogExtra += " /Outlines " + TWriter::Ref(root) + " /PageMode /UseOutlines";
  }

  std::string names;
  if (!Attachments.empty()) {
    // The map puts the entries in name order, as a name tree needs for lookup; for ASCII names
    // this is also the order of the written keys. When two attachments share a name, the later one
    // takes the entry.
    std::map<std::string, int> sorted;
    for (const auto& a : Attachments) {
      std::string data(a.Content.begin(), a.Content.end());
      int stream = w.AddStream("/Type /EmbeddedFile /Params << /Size " + std::to_string(data.size()) + " >>", data);
      sorted[a.Name] = w.Add("<< /Type /Filespec /F " + TextString(a.Name) + " /UF " + TextString(a.Name) +
                             " /EF << /F " + TWriter::Ref(stream) + " >> >>");
    }
    names += " /EmbeddedFiles << /Names [";
    for (auto& [k, v] : sorted) names += TextString(k) + " " + TWriter::Ref(v) + " ";
    names += "] >>";
  }
  if (!NamedDests.empty()) {
    names += " /Dests << /Names [";
    for (auto& [k, v] : NamedDests)
      names += Literal(k) + " [" + pageRef(v) + " /XYZ 0 " + Num(pageTop(v)) + " 0] ";
    names += "] >>";
  }
  // Attachments and named destinations share the catalog's single /Names dictionary, so both parts
  // are joined before it is written.
  if (!names.empty()) catalogExtra += " /Names <<" + names + " >>";
  if (!fieldNums.empty()) {
    std::string f;
    for (int n : fieldNums) f += TWriter::Ref(n) + " ";
    // The fields' /DA strings name the font /Helv, so the form's default resources must define
    // that same name for a viewer that redraws a field.
    catalogExtra += " /AcroForm << /Fields [" + f + "] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv " +
                    TWriter::Ref(fontObj("Helvetica")) + " >> >> >>";
  }
  w.Set(catalog, "<< /Type /Catalog /Pages " + TWriter::Ref(pagesNode) + catalogExtra + " >>");
  int info = 0;
  if (!Info.empty()) {
    std::string d = "<<";
    // Keys are written as PDF names without escaping, so they must not contain spaces or
    // delimiters.
    for (auto& [k, v] : Info) d += " /" + k + " " + TextString(v);
    info = w.Add(d + " >>");
  }
  std::string raw = w.File(catalog, info);

  // Let MuPDF check and rewrite it.
  const char* data = raw.data();
  // MuPDF reads straight from this memory without copying it, so raw must stay alive and unchanged
  // until the document and stream are dropped.
  size_t size = raw.size();
  int version = Version;
  // Without an owner password the user password serves as both. Encryption itself is switched on
  // below by the user password.
  std::string upw = UserPassword, opw = OwnerPassword.empty() ? UserPassword : OwnerPassword;
  fz_buffer* out = nullptr;
  mu::MuCall([&](fz_context* ctx) {
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_output* o = nullptr;
    // fz_try is built on setjmp: locals assigned inside it could hold stale values after an error
    // unless marked with fz_var, and the cleanup would then miss or misuse them.
    fz_var(stm);
    fz_var(doc);
    fz_var(o);
    fz_try(ctx) {
      stm = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(data), size);
      doc = pdf_open_document_with_stream(ctx, stm);
      pdf_write_options opts = pdf_default_write_options;
      opts.do_compress = 1;
      if (!upw.empty()) {
        opts.do_encrypt = PDF_ENCRYPT_AES_128;
        opts.permissions = -1;
        // Copies into a fixed-size field, so a password that does not fit is cut off.
        fz_strlcpy(opts.upwd_utf8, upw.c_str(), sizeof opts.upwd_utf8);
        fz_strlcpy(opts.opwd_utf8, opw.c_str(), sizeof opts.opwd_utf8);
      }
      // The header from File says 1.7 in every case; the requested version has to be set on the
      // loaded document before it is written.
      doc->version = version;
      out = fz_new_buffer(ctx, size + 1024);
      o = fz_new_output_with_buffer(ctx, out);
      pdf_write_document(ctx, doc, o, &opts);
      // Closing flushes what is still pending into the buffer and must come before the drop, which
      // alone does not finish the output.
      fz_close_output(ctx, o);
    }
    fz_always(ctx) {
      // Runs on success and failure alike; the drop calls accept null, so stopping halfway is
      // fine. The document goes before the stream it reads from.
      fz_drop_output(ctx, o);
      pdf_drop_document(ctx, doc);
      fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
      // On success the buffer is kept for the code below; on failure it is released here, and the
      // error is passed on to MuCall.
      fz_drop_buffer(ctx, out);
      out = nullptr;
      fz_rethrow(ctx);
    }
  });
  unsigned char* bytes = nullptr;
  size_t len = 0;
  mu::MuTry([&](fz_context* ctx) { len = fz_buffer_storage(ctx, out, &bytes); });
  // The pointer leads into the buffer's own storage, so the bytes are copied before the buffer is
  // dropped.
  std::vector<uint8_t> result(bytes, bytes + len);
  mu::MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, out); });
  return result;
}

void TPdfSampleBuilder::SaveToFile(const std::string& AFileName) const {
  // Building comes first and outside the try, so a failed build leaves the target file untouched
  // and its exception passes through unchanged. Only a write failure is turned into EPdfException
  // here.
  std::vector<uint8_t> bytes = Build();
  try {
    WriteFileAtomically(AFileName, bytes.data(), bytes.size());
  } catch (const EAtomicWrite&) {
    throw EPdfException("Cannot write the file \"" + AFileName + "\"");
  }
}

TPdfSampleBuilder TPdfSampleBuilder::Demo() {
  TPdfSampleBuilder b;
  b.Info = {{"Title", "Sample document"}, {"Author", "pdf-translator"}, {"Subject", "A small test document"},
            {"Creator", "pdf-translator-cli sample"}, {"CreationDate", "D:20240101120000Z"}};
  auto page = [](const std::string& AHeading, const std::vector<std::string>& ALines) {
    TPdfSamplePage p;
    p.Texts.push_back({72, 720, 20, AHeading, "Helvetica-Bold"});
    // Lines go down the page from 680 in steps of 16, and an empty string adds a gap of 10 as a
    // paragraph break. The introduction's lines thus land at 680, 664 and, after the gap, 638.
    double y = 680;
    for (const auto& l : ALines) {
      if (l.empty()) {
        y -= 10;
        continue;
      }
      p.Texts.push_back({72, y, 12, l, "Times-Roman"});
      y -= 16;
    }
    return p;
  };
  b.Pages.push_back(page("Introduction",
                         {"This document was written to show how a page keeps its layout after trans-",
                          "lation. Every paragraph is a block of text with its own font size.", "",
                          "More information is available at https://example.org/docs on the web."}));
  b.Pages.push_back(page("Methods", {"The page is rendered, its layout is detected and each block is",
                                     "translated as one paragraph of a numbered batch.", "",
                                     "Tables and figures are copied as pictures."}));
  b.Pages.push_back(page("Results", {"The translated page has the same size as the source page.",
                                     "Text is fitted into each block with the largest font size that fits."}));
  // Page indexes count from 0. The nested item sets UseAction, so the demo contains both ways of
  // pointing at a page: a direct /Dest and a GoTo action.
  b.Outline = {{"Introduction", 0, false, {}},
               {"Methods", 1, false, {{"Rendering and layout", 1, true, {}}}},
               {"Results", 2, false, {}}};
  return b;
}

}  // namespace pdft
