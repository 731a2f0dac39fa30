/*
 * Checks what TPdfDocument writes and reads back: saves, imported pages, metadata, attachments and
 * outlines. Most inputs are built in memory by TPdfSampleBuilder, loaded, changed, and saved to a
 * file, a stream or bytes. The result is then usually loaded again, often into a second document,
 * so that the checks see what was written and not what was held in memory. Several tests also keep
 * pointers, attachments or bookmarks across an import, a close or a reload, to pin down which of
 * them stay usable.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/pdf/PdfDocument.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

// Lines of page text end in CR LF, so the text is cut at the first CR. A page with a single line
// has none: find gives npos and substr returns all of it. APage counts from 0.
std::string FirstLine(TPdfDocument& ADoc, int APage) {
  TPdfPage& p = ADoc.Pages(APage);
  std::string t = p.ReadText(0, p.CharCount());
  return t.substr(0, t.find('\r'));
}

// The labels count from 1, so Numbered("Source ", 3) has "Source 1" to "Source 3". They match the
// page numbers in an ImportPages range, while indexes are one lower.
TPdfSampleBuilder Numbered(const std::string& APrefix, int ACount) {
  TPdfSampleBuilder b;
  for (int i = 0; i < ACount; ++i) {
    TPdfSamplePage p;
    p.Texts.push_back({72, 720, 12, APrefix + std::to_string(i + 1), "Helvetica"});
    b.Pages.push_back(p);
  }
  return b;
}

}  // namespace

TEST(PdfDocumentIO, SaveAndReload) {
  TTempDir dir;
  TPdfDocument doc;
  ASSERT_TRUE(doc.NewDocument());
  doc.NewPage(300, 400);
  doc.NewPage(500, 600);
  doc.SetMetaText("Title", "Saved title");
  int handlerRuns = 0;
  // The handler stays registered after a save: it runs once for the file and once for the stream,
  // which makes the 2 expected below.
  doc.AddBeforeSaveHandler([&](TPdfDocument& d) {
    EXPECT_EQ(&d, &doc);
    ++handlerRuns;
  });
  doc.SaveToFile(dir.File("out.pdf"));
  std::ostringstream stream;
  // The 14 stands for version 1.4, as the header of the stream and GetFileVersion show.
  doc.SaveToStream(stream, TPdfDocumentSaveOption::dsoNoIncremental, 14);
  EXPECT_EQ(handlerRuns, 2);
  EXPECT_EQ(stream.str().substr(0, 8), "%PDF-1.4");

  TPdfDocument back;
  back.LoadFromFile(dir.File("out.pdf"));
  EXPECT_EQ(back.PageCount(), 2);
  EXPECT_FLOAT_EQ(back.Pages(1).Width(), 500);
  EXPECT_EQ(back.GetMetaText("Title"), "Saved title");
  back.LoadFromBytes(BytesOf(stream.str()));
  EXPECT_EQ(back.GetFileVersion(), 14);
}

TEST(PdfDocumentIO, SavingAClosedDocumentFailsBeforeTouchingTheFile) {
  TTempDir dir;
  WriteBytes(dir.File("keep.pdf"), BytesOf("original"));
  TPdfDocument doc;
  try {
    doc.SaveToFile(dir.File("keep.pdf"));
    // Reached only when the save returns normally. The try block is used in place of EXPECT_THROW
    // because the message is checked too.
    ADD_FAILURE() << "no exception";
  } catch (const EPdfException& e) {
    EXPECT_STREQ(e.what(), "PDF document is not open");
  }
  // A save that opened its target before checking the document would have emptied this file.
  EXPECT_EQ(ReadBytes(dir.File("keep.pdf")), BytesOf("original"));
  std::ostringstream s;
  EXPECT_THROW(doc.SaveToStream(s), EPdfException);
  // A handler that fails abandons the save; the file stays as it was.
  doc.LoadFromBytes(TextDocument({"x"}).Build());
  doc.AddBeforeSaveHandler([](TPdfDocument&) { throw EPdfException("font subsetting failed"); });
  EXPECT_THROW(doc.SaveToFile(dir.File("keep.pdf")), EPdfException);
  EXPECT_EQ(ReadBytes(dir.File("keep.pdf")), BytesOf("original"));
}

TEST(PdfDocumentIO, SaveOptionsAndSecurity) {
  auto b = TextDocument({"Locked text"});
  b.UserPassword = "pw";
  TPdfDocument doc;
  doc.LoadFromBytes(b.Build(), "pw");
  // Without the security handler the copy opens with no password.
  TPdfDocument open;
  // The document was opened with its password, so its content can be written out unprotected.
  open.LoadFromBytes(doc.SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity));
  EXPECT_FALSE(open.Encrypted());
  EXPECT_EQ(FirstLine(open, 0), "Locked text");
  // A full copy that keeps it still needs the password.
  auto kept = doc.SaveToBytes(TPdfDocumentSaveOption::dsoNoIncremental);
  // The attempt without a password must fail, and the same object must then accept the same bytes
  // with it.
  EXPECT_THROW(open.LoadFromBytes(kept), EPdfException);
  open.LoadFromBytes(kept, "pw");
  EXPECT_EQ(FirstLine(open, 0), "Locked text");
  // An incremental save appends to the original bytes.
  TTempDir dir;
  auto plainDoc = TextDocument({"Plain"});
  plainDoc.Info = {{"Title", "Before"}};
  auto plain = plainDoc.Build();
  WriteBytes(dir.File("p.pdf"), plain);
  TPdfDocument file;
  file.LoadFromFile(dir.File("p.pdf"));
  file.SetMetaText("Author", "Appended");
  auto inc = file.SaveToBytes(TPdfDocumentSaveOption::dsoIncremental);
  ASSERT_GT(inc.size(), plain.size());
  // The file starts with the original bytes, unchanged. The size check before it keeps std::equal
  // from reading past the end of inc.
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), inc.begin()));
  open.LoadFromBytes(inc);
  EXPECT_EQ(open.GetMetaText("Author"), "Appended");
}

TEST(PdfDocumentIO, ImportPages) {
  TPdfDocument src;
  src.LoadFromBytes(Numbered("Source ", 3).Build());
  TPdfDocument dst;
  dst.LoadFromBytes(Numbered("Target ", 2).Build());
  // The addresses are kept to show that an import moves these page objects to new indexes and does
  // not create them again.
  TPdfPage* t1 = &dst.Pages(0);
  TPdfPage* t2 = &dst.Pages(1);
  // Into the middle: cached objects move with their pages, the new slots start empty.
  ASSERT_TRUE(dst.ImportPages(src, "1,3", 1));
  ASSERT_EQ(dst.PageCount(), 4);
  // This has to be checked before FirstLine is called, since reading a page loads it.
  EXPECT_FALSE(dst.IsPageLoaded(1));
  EXPECT_FALSE(dst.IsPageLoaded(2));
  EXPECT_EQ(&dst.Pages(0), t1);
  EXPECT_EQ(&dst.Pages(3), t2);
  EXPECT_EQ(t2->Index(), 3);
  EXPECT_EQ(FirstLine(dst, 1), "Source 1");
  EXPECT_EQ(FirstLine(dst, 2), "Source 3");
  EXPECT_EQ(FirstLine(dst, 3), "Target 2");
  // Everything, appended.
  ASSERT_TRUE(dst.ImportPages(src, "", -1));
  ASSERT_EQ(dst.PageCount(), 7);
  EXPECT_EQ(FirstLine(dst, 6), "Source 3");
  // By index.
  ASSERT_TRUE(dst.ImportPagesByIndex(src, {2, 0}, 0));
  EXPECT_EQ(FirstLine(dst, 0), "Source 3");
  EXPECT_EQ(FirstLine(dst, 1), "Source 1");
  EXPECT_EQ(FirstLine(dst, 2), "Target 1");
  // Bad ranges import nothing.
  for (const char* range : {"0", "4", "2-1", "1,,2", "a", "1-", "-2"}) {
    EXPECT_FALSE(dst.ImportPages(src, range, -1)) << range;
    EXPECT_EQ(dst.PageCount(), 9);
  }
  EXPECT_FALSE(dst.ImportPagesByIndex(src, {5}));
  TPdfDocument closed;
  // A closed document on either side throws, whereas a bad range or index returns false.
  EXPECT_THROW(dst.ImportPages(closed), EPdfException);
  EXPECT_THROW(closed.ImportPages(src), EPdfException);
  // The result saves and reloads with all pages.
  TPdfDocument back;
  back.LoadFromBytes(dst.SaveToBytes());
  EXPECT_EQ(back.PageCount(), 9);
  // The order is now Source 3, 1, Target 1, Source 1, 3, Target 2, Source 1, 2, 3, which puts
  // Target 2 at index 5.
  EXPECT_EQ(FirstLine(back, 5), "Target 2");
}

TEST(PdfDocumentIO, MetadataAndVersion) {
  auto b = TextDocument({"x"});
  b.Info = {{"Title", "Über den Text"}, {"Author", "A. Writer"}, {"CreationDate", "D:20240102030405+09'00'"}};
  b.Version = 17;
  TPdfDocument doc;
  doc.LoadFromBytes(b.Build());
  EXPECT_EQ(doc.GetMetaText("Title"), "Über den Text");
  EXPECT_EQ(doc.GetMetaText("Author"), "A. Writer");
  EXPECT_EQ(doc.GetMetaText("CreationDate"), "D:20240102030405+09'00'");
  // An entry the file does not have reads as an empty string and is no error.
  EXPECT_EQ(doc.GetMetaText("Keywords"), "");
  EXPECT_EQ(doc.GetFileVersion(), 17);
  b.Version = 14;
  doc.LoadFromBytes(b.Build());
  EXPECT_EQ(doc.GetFileVersion(), 14);
}

TEST(PdfDocumentIO, Attachments) {
  auto b = TextDocument({"x"});
  b.Attachments = {{"notes.txt", BytesOf("hello attachment")}, {"empty.bin", {}}, {"../evil/name.txt", BytesOf("x")}};
  TPdfDocument doc;
  doc.LoadFromBytes(b.Build());
  auto& list = doc.Attachments();
  ASSERT_EQ(list.Count(), 3);
  // Name-tree order (sorted by name).
  EXPECT_EQ(list.Items(0).GetName(), "../evil/name.txt");
  EXPECT_EQ(list.Items(1).GetName(), "empty.bin");
  EXPECT_EQ(list.Items(2).GetName(), "notes.txt");
  int i = list.IndexOf("notes.txt");
  ASSERT_EQ(i, 2);
  EXPECT_EQ(list.Items(i).GetContentSize(), 16);
  EXPECT_EQ(list.Items(i).GetContentAsBytes(), BytesOf("hello attachment"));
  EXPECT_EQ(list.Items(1).GetContentSize(), 0);
  EXPECT_TRUE(list.Items(1).GetContentAsBytes().empty());
  // Names are compared with their case, and -1 means not found.
  EXPECT_EQ(list.IndexOf("NOTES.TXT"), -1);
  EXPECT_THROW(list.Items(3), EPdfArgumentOutOfRange);
  // Adding keeps the tree sorted and survives a save.
  list.Add("added.dat", BytesOf("new"));
  TPdfDocument back;
  back.LoadFromBytes(doc.SaveToBytes());
  ASSERT_EQ(back.Attachments().Count(), 4);
  EXPECT_EQ(back.Attachments().Items(0).GetName(), "../evil/name.txt");
  EXPECT_EQ(back.Attachments().Items(1).GetName(), "added.dat");
  EXPECT_EQ(back.Attachments().Items(1).GetContentAsBytes(), BytesOf("new"));
  // The handle is a copy that outlives the closed document. Using it then has to throw and not
  // reach into the closed file.
  TPdfAttachment kept = back.Attachments().Items(0);
  back.Close();
  EXPECT_THROW(kept.GetName(), EPdfException);
  TPdfAttachment stale = doc.Attachments().Items(0);
  doc.LoadFromBytes(b.Build());  // the same file again: the old handle is not used
  EXPECT_THROW(stale.GetContentAsBytes(), EPdfException);
  EXPECT_EQ(doc.Attachments().Items(0).GetContentAsBytes(), BytesOf("x"));
}

TEST(PdfDocumentIO, Outline) {
  TPdfSampleBuilder b = Numbered("P", 3);
  // Pages count from 0 here and -1 means no destination, while PageNumber counts from 1 and uses 0
  // for none. The flag on "Second" makes its destination go through an action.
  b.Outline = {{"First", 0, false, {}},
               {"Second", 1, true, {{"Child A", 2, false, {}}, {"", -1, false, {}}}},
               {"No destination", -1, false, {}}};
  TPdfDocument doc;
  // A document that is not open gives an empty outline and does not throw.
  EXPECT_TRUE(doc.GetBookmarks().empty());
  doc.LoadFromBytes(b.Build());
  TPdfBookmarks top = doc.GetBookmarks();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].Title, "First");
  EXPECT_EQ(top[0].PageNumber, 1);
  EXPECT_EQ(top[1].PageNumber, 2);  // through a /GoTo action
  EXPECT_EQ(top[2].PageNumber, 0);
  EXPECT_FALSE(doc.GetHasBookmarkChildren(top[0]));
  ASSERT_TRUE(doc.GetHasBookmarkChildren(top[1]));
  TPdfBookmarks kids = doc.GetBookmarkChildren(top[1]);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].Title, "Child A");
  EXPECT_EQ(kids[0].PageNumber, 3);
  EXPECT_EQ(kids[1].Title, "");
  EXPECT_EQ(kids[1].PageNumber, 0);
  EXPECT_TRUE(doc.GetBookmarkChildren(TPdfBookmark{}).empty());
  // The search goes below the top level, as "Child A" is a child of "Second". When no title
  // matches, the entry returned has a null Handle.
  EXPECT_EQ(doc.GetBookmark("Child A").PageNumber, 3);
  EXPECT_EQ(doc.GetBookmark("Missing").Handle, nullptr);
  // Entries kept across a reload answer nothing instead of reaching into the old file.
  doc.LoadFromBytes(b.Build());
  EXPECT_TRUE(doc.GetBookmarkChildren(top[1]).empty());
  EXPECT_FALSE(doc.GetHasBookmarkChildren(top[1]));
  // Entries fetched after the reload have their children again, so only the old ones are refused.
  EXPECT_EQ(doc.GetBookmarkChildren(doc.GetBookmarks()[1]).size(), 2u);
}

// An outline whose entries point at each other in a circle, written by hand (MuPDF
// repairs the missing cross-reference table).
TEST(PdfDocumentIO, CircularOutlineEnds) {
  std::string pdf =
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
      "4 0 obj << /First 5 0 R /Last 6 0 R >> endobj\n"
      "5 0 obj << /Title (A) /Next 6 0 R /First 5 0 R /Dest [3 0 R /Fit] >> endobj\n"
      "6 0 obj << /Title (B) /Next 5 0 R /Dest /nowhere >> endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  TPdfDocument doc;
  doc.LoadFromBytes(BytesOf(pdf));
  TPdfBookmarks top = doc.GetBookmarks();
  // A leads to B and B back to A. The list ends where an entry would come up a second time.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].PageNumber, 1);
  // The name /nowhere is not defined in the file, so B counts as having no destination.
  EXPECT_EQ(top[1].PageNumber, 0);
  // A names itself as its first child, so its children are the same chain, A and B.
  EXPECT_EQ(doc.GetBookmarkChildren(top[0]).size(), 2u);
  // No title matches, so the search has to go through the whole circle and still come to an end.
  EXPECT_EQ(doc.GetBookmark("none").Handle, nullptr);
  EXPECT_EQ(doc.Attachments().Count(), 0);
}
