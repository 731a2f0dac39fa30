/*
 * Checks the life of a TPdfDocument: loading from files and bytes, passwords, failed loads,
 * closing, and the page objects it caches. A load replaces what the document held, and after a
 * failed one it is closed, so many tests look at Active after an error. Errors are compared by
 * their exact text through MessageOf, as the wording is part of what callers see. The page tests
 * compare addresses, since a page object keeps its identity while its index changes.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/pdf/PdfDocument.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

// Returns the message of the EPdfException that AFunc throws, or a fixed text when it throws none,
// so a missing error shows up as a plain mismatch. EPdfArgumentOutOfRange is caught here as well.
// Other exceptions pass through and fail the test.
std::string MessageOf(const std::function<void()>& AFunc) {
  try {
    AFunc();
  } catch (const EPdfException& e) {
    return e.what();
  }
  return "(no exception)";
}

}  // namespace

TEST(PdfTypes, PtInExcludesUpperAndRightEdges) {
  // The values are left, top, right and bottom. The edges at x 10 and y 20 are outside and those
  // at 0 inside, so rectangles that touch don't share a point.
  TPdfRect r = TPdfRect::New(0, 20, 10, 0);
  EXPECT_FALSE(r.PtIn({10, 20}));
  EXPECT_FALSE(r.PtIn({10, 5}));
  EXPECT_FALSE(r.PtIn({5, 20}));
  EXPECT_TRUE(r.PtIn({0, 0}));
  EXPECT_TRUE(TPdfRect::New(0, 0, 10, 20).PtIn({0, 0}));  // whichever of Top/Bottom is larger
}

TEST(PdfTypes, ErrorMessagesByCode) {
  const std::pair<int, const char*> table[] = {
      {0, "No error"}, {1, "Unknown error"}, {2, "File not found or can't be opened"},
      {3, "File is not a PDF document or is corrupted"}, {4, "Password required oder invalid password"},
      {5, "Security schema is not support"}, {6, "Page does not exist or data error"}, {7, "Load XFA error"},
      {8, "Layout XFA error"}, {99, "Unknown error"}};
  // The wording is compared as it stands, odd spelling included. A code outside the list, such as
  // 99, gives the same text as code 1.
  for (auto& [code, msg] : table) EXPECT_STREQ(PdfErrorMessage(code), msg) << code;
  EXPECT_STREQ(EPdfArgumentOutOfRange("Index", 7).what(), "Function argument \"Index\" (7) out of range");
}

TEST(PdfDocument, LoadsFromFileAndBytes) {
  TTempDir dir;
  auto bytes = TextDocument({"Hello"}, 3).Build();
  WriteBytes(dir.File("a.pdf"), bytes);
  TPdfDocument doc;
  EXPECT_FALSE(doc.Active());
  doc.LoadFromFile(dir.File("a.pdf"));
  EXPECT_TRUE(doc.Active());
  EXPECT_EQ(doc.PageCount(), 3);
  EXPECT_EQ(doc.FileName(), dir.File("a.pdf"));
  // Opening the file gives the page count without loading the pages. A page object is made on the
  // first call of Pages.
  EXPECT_FALSE(doc.IsPageLoaded(1));
  TPdfPage& p = doc.Pages(1);
  EXPECT_TRUE(doc.IsPageLoaded(1));
  EXPECT_EQ(&doc.Pages(1), &p);  // cached
  EXPECT_EQ(p.Index(), 1);
  EXPECT_EQ(&p.Document(), &doc);
  // The way back from the MuPDF page leads to the same cached object.
  EXPECT_EQ(doc.FindPage(p.MuPdfPage()), &p);
  EXPECT_NE(doc.MuDocument(), nullptr);
  EXPECT_NE(doc.MuPdfDocument(), nullptr);

  TPdfDocument mem;
  mem.LoadFromBytes(bytes);
  EXPECT_EQ(mem.PageCount(), 3);
  EXPECT_TRUE(mem.FileName().empty());
  doc.LoadFromFile(dir.File("a.pdf"), "", TPdfDocumentLoadOption::dloMemory);
  EXPECT_EQ(doc.PageCount(), 3);
}

TEST(PdfDocument, LoadFailuresGiveTheLibraryMessagesAndLeaveTheDocumentClosed) {
  TTempDir dir;
  WriteBytes(dir.File("empty.pdf"), {});
  WriteBytes(dir.File("text.pdf"), BytesOf("just some text, not a PDF at all\n"));
  struct TCase {
    std::string File;
    const char* Message;
  } cases[] = {
      {dir.File("missing.pdf"), "File not found or can't be opened"},
      {dir.Path().string(), "File not found or can't be opened"},
      {dir.File("empty.pdf"), "File is not a PDF document or is corrupted"},
      {dir.File("text.pdf"), "File is not a PDF document or is corrupted"},
  };
  for (const auto& c : cases) {
    // Each case starts with a new document. Once the load has failed, PageCount must answer 0 and
    // not throw.
    TPdfDocument doc;
    EXPECT_EQ(MessageOf([&] { doc.LoadFromFile(c.File); }), c.Message) << c.File;
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(doc.PageCount(), 0);
  }
}

// A file protected by a security handler the library does not implement.
static std::vector<uint8_t> UnknownSecurityHandlerPdf(const std::string& AEncrypt) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>", AEncrypt};
  std::string out = "%PDF-1.4\n";
  // The cross-reference table needs the byte position of every object, so each is noted just
  // before its object is appended.
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The 5 counts the free entry 0 and the four objects. It has to change together with /Size when
  // an object is added.
  out += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    // An entry has a fixed length of 20 bytes: ten digits, a space, five digits, a space, the
    // letter n, a space and the line end.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [(a) (a)] >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return BytesOf(out);
}

TEST(PdfDocument, UnknownSecuritySchemeIsReportedAsSuch) {
  TTempDir dir;
  // The first dictionary names a handler that does not exist. The second names the standard one
  // with a version and revision it does not have.
  for (const char* encrypt : {"<< /Filter /NoSuchHandler /V 1 /R 2 /O (o) /U (u) /P -4 >>",
                              "<< /Filter /Standard /V 9 /R 9 /O (o) /U (u) /P -4 >>"}) {
    SCOPED_TRACE(encrypt);
    auto bytes = UnknownSecurityHandlerPdf(encrypt);
    WriteBytes(dir.File("locked.pdf"), bytes);
    TPdfDocument doc;
    EXPECT_EQ(MessageOf([&] { doc.LoadFromBytes(bytes); }), "Security schema is not support");
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(MessageOf([&] { doc.LoadFromFile(dir.File("locked.pdf")); }), "Security schema is not support");
    EXPECT_FALSE(doc.Active());
  }
}

TEST(PdfDocument, PasswordIsRequiredThenAccepted) {
  auto b = TextDocument({"Secret text"});
  b.UserPassword = "user";
  b.OwnerPassword = "owner";
  auto bytes = b.Build();
  TPdfDocument doc;
  // A missing password and a wrong one give the same message. The same object can still be loaded
  // after both failures.
  EXPECT_EQ(MessageOf([&] { doc.LoadFromBytes(bytes); }), "Password required oder invalid password");
  EXPECT_FALSE(doc.Active());
  EXPECT_EQ(MessageOf([&] { doc.LoadFromBytes(bytes, "wrong"); }), "Password required oder invalid password");
  doc.LoadFromBytes(bytes, "user");
  ASSERT_TRUE(doc.Active());
  EXPECT_TRUE(doc.Encrypted());
  EXPECT_EQ(doc.Pages(0).ReadText(0, 6), "Secret");
  doc.LoadFromBytes(bytes, "owner");
  EXPECT_TRUE(doc.Active());
}

TEST(PdfDocument, SecondLoadClosesTheFirst) {
  TTempDir dir;
  WriteBytes(dir.File("one.pdf"), TextDocument({"One"}, 1).Build());
  WriteBytes(dir.File("two.pdf"), TextDocument({"Two"}, 2).Build());
  TPdfDocument doc;
  doc.LoadFromFile(dir.File("one.pdf"));
  // Loads a page of the first file so that the cache is not empty. Were it kept over the second
  // load, the text read below would still be "One".
  doc.Pages(0);
  doc.LoadFromFile(dir.File("two.pdf"));
  EXPECT_EQ(doc.FileName(), dir.File("two.pdf"));
  EXPECT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(doc.Pages(0).ReadText(0, 3), "Two");
  // A failed load leaves the document closed, not holding the previous file.
  EXPECT_THROW(doc.LoadFromFile(dir.File("nothing.pdf")), EPdfException);
  EXPECT_FALSE(doc.Active());
  EXPECT_TRUE(doc.FileName().empty());
}

TEST(PdfDocument, NewDocumentAndPages) {
  TPdfDocument doc;
  ASSERT_TRUE(doc.NewDocument());
  EXPECT_EQ(doc.PageCount(), 0);
  TPdfPage* a = doc.NewPage(595, 842, -1);
  TPdfPage* b = doc.NewPage(595, 842, -1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(&doc.Pages(1), b);
  EXPECT_FLOAT_EQ(b->Width(), 595);
  EXPECT_FLOAT_EQ(b->Height(), 842);
  // Inserting at 0 moves the other pages up by one. Their objects stay the same and only their
  // Index changes, so a and b remain usable.
  TPdfPage* first = doc.NewPage(300, 400, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(&doc.Pages(2), b);
  EXPECT_FLOAT_EQ(doc.Pages(0).Width(), 300);
  // Only a and b are used from here on, because first belonged to the deleted page.
  doc.DeletePage(0);
  EXPECT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(&doc.Pages(0), a);
  EXPECT_EQ(a->Index(), 0);
}

TEST(PdfDocument, ByteRangeArguments) {
  auto bytes = TextDocument({"x"}).Build();
  TPdfDocument doc;
  // Indexes run to size - 1, so the size itself is the first one out of range.
  EXPECT_EQ(MessageOf([&] { doc.LoadFromBytes(bytes, static_cast<int64_t>(bytes.size()), 1); }),
            "Function argument \"Index\" (" + std::to_string(bytes.size()) + ") out of range");
  // Starting at 1, only size - 1 bytes are left, so a count of size goes one past the end.
  EXPECT_EQ(MessageOf([&] { doc.LoadFromBytes(bytes, 1, static_cast<int64_t>(bytes.size())); }),
            "Function argument \"Count\" (" + std::to_string(bytes.size()) + ") out of range");
  EXPECT_THROW(doc.LoadFromBytes(bytes, 1, static_cast<int64_t>(bytes.size())), EPdfArgumentOutOfRange);
  // A PDF inside a larger buffer.
  std::vector<uint8_t> padded(10, 'x');
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  // The document starts after 10 bytes of padding, so both the index and the count have to be
  // respected.
  doc.LoadFromBytes(padded, 10, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(doc.PageCount(), 1);
  // Nothing to load: no document, no error.
  doc.LoadFromBytes(std::vector<uint8_t>{});
  EXPECT_FALSE(doc.Active());
}

TEST(PdfDocument, ClosedDocumentAndBadIndexes) {
  TPdfDocument doc;
  EXPECT_EQ(MessageOf([&] { doc.Pages(0); }), "PDF document is not open");
  EXPECT_EQ(MessageOf([&] { doc.NewPage(100, 100); }), "PDF document is not open");
  EXPECT_EQ(MessageOf([&] { doc.GetMetaText("Title"); }), "PDF document is not open");
  EXPECT_EQ(MessageOf([&] { doc.Attachments().Count(); }), "PDF document is not open");
  // Unlike the calls above, asking a closed document for its bookmarks gives an empty list.
  EXPECT_TRUE(doc.GetBookmarks().empty());
  doc.LoadFromBytes(TextDocument({"x"}).Build());
  EXPECT_THROW(doc.Pages(1), EPdfArgumentOutOfRange);
  EXPECT_THROW(doc.Pages(-1), EPdfArgumentOutOfRange);
}

TEST(PdfDocument, PageObjectsReopenAfterClose) {
  TPdfDocument doc;
  doc.LoadFromBytes(TextDocument({"Reopen me"}).Build());
  TPdfPage& p = doc.Pages(0);
  EXPECT_GT(p.CharCount(), 0);
  // Close releases the loaded page but not the object, so the reference p stays valid. The next
  // read loads the page again.
  p.Close();
  EXPECT_FALSE(p.IsLoaded());
  EXPECT_FALSE(doc.IsPageLoaded(0));
  EXPECT_EQ(p.ReadText(0, 6), "Reopen");
  EXPECT_TRUE(p.IsLoaded());
}
