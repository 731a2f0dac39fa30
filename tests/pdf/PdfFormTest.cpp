// Form fields: listing, filling, refusing, saving with appearances, reloading.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/pdf/PdfDocument.h"
#include "pdf/FormFixtures.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

// Radio buttons of one group share a field name, so each gets its on-state appended ("color/Red",
// "color/Blue"); without that the later one would overwrite the earlier. The map is a copy of the
// moment: call this again after a change to see new values.
std::map<std::string, TPdfFormFieldInfo> ByName(TPdfDocument& ADoc, const std::string& AKeyOnState = {}) {
  std::map<std::string, TPdfFormFieldInfo> m;
  for (auto& f : ADoc.GetFormFields()) m[f.Name + (f.Type == TPdfFormFieldType::fftRadioButton ? "/" + f.OnState : "")] = f;
  return m;
}

// Reads the tool's standard output through a pipe until it ends. The path goes into single quotes,
// so it must not contain one itself. A failed start and a tool that prints nothing both give an
// empty string, which is why the caller checks first that pdftotext exists.
std::string PdfToText(const std::string& AFile) {
  std::string out;
  FILE* p = popen(("pdftotext -layout '" + AFile + "' - 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(PdfForm, ListsEveryWidgetWithTypeValueAndPlace) {
  TPdfDocument doc;
  doc.LoadFromBytes(FormDocument());
  ASSERT_TRUE(doc.HasForm());
  auto f = ByName(doc);
  // Six fields with one widget each plus the two "color" buttons make 8. This has to hold before
  // the lookups below, since operator[] would quietly add an empty entry for a missing key.
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f["name"].Type, TPdfFormFieldType::fftTextField);
  EXPECT_EQ(f["name"].PageIndex, 0);
  EXPECT_DOUBLE_EQ(f["name"].Rect.Left, 72);
  EXPECT_DOUBLE_EQ(f["name"].Rect.Top, 720);
  EXPECT_DOUBLE_EQ(f["name"].Rect.Bottom, 700);
  EXPECT_TRUE(f["locked"].ReadOnly);
  EXPECT_EQ(f["locked"].Value, "fixed");
  EXPECT_EQ(f["short"].MaxLength, 3);
  EXPECT_EQ(f["agree"].Type, TPdfFormFieldType::fftCheckBox);
  // An unticked box has the value "Off"; OnState names the value it takes once ticked.
  EXPECT_EQ(f["agree"].Value, "Off");
  EXPECT_EQ(f["agree"].OnState, "Yes");
  EXPECT_EQ(f["color/Red"].Type, TPdfFormFieldType::fftRadioButton);
  EXPECT_EQ(f["color/Blue"].Value, "Off");
  EXPECT_EQ(f["city"].Type, TPdfFormFieldType::fftComboBox);
  EXPECT_EQ(f["city"].Options, (std::vector<std::string>{"Seoul", "Busan"}));
  EXPECT_EQ(f["lang"].Type, TPdfFormFieldType::fftListBox);
  EXPECT_EQ(f["lang"].Options, (std::vector<std::string>{"en", "ko"}));
  // Options holds the values that are stored and OptionLabels the texts that are shown, in the
  // same order: "ko" goes with "Korean".
  EXPECT_EQ(f["lang"].OptionLabels, (std::vector<std::string>{"English", "Korean"}));
  EXPECT_FALSE(doc.FormModified());
}

TEST(PdfForm, FilledValuesSurviveSaveAndShowInOtherReaders) {
  TTempDir dir;
  TPdfDocument doc;
  doc.LoadFromBytes(FormDocument());
  int invalidated = 0;
  doc.OnFormInvalidate = [&](TPdfDocument&, TPdfPage&, const TPdfRect&) { ++invalidated; };
  // Some inputs are not what gets stored: "on" becomes the box's on-state "Yes", and the label
  // "Korean" becomes the option value "ko", as the reloaded file shows below. "abc" uses up the
  // full MaxLength of 3.
  const std::vector<std::pair<std::string, std::string>> sets = {
      {"name", "Jane Doe"}, {"agree", "on"}, {"color", "Blue"}, {"city", "Busan"}, {"lang", "Korean"}, {"short", "abc"}};
  for (const auto& [n, v] : sets) {
    EXPECT_EQ(doc.SetFormFieldValue(n, v), TPdfFormSetResult::fsrOk) << n;
    EXPECT_TRUE(doc.FormModified());
  }
  EXPECT_GT(invalidated, 0);
  std::string out = dir.File("filled.pdf");
  doc.SaveToFile(out);
  // Saving clears the modified flag that each accepted value above had set.
  EXPECT_FALSE(doc.FormModified());

  // A second document reads the file from disk, so the values checked come from what was written
  // and not from the memory of the first.
  TPdfDocument again;
  again.LoadFromFile(out);
  auto f = ByName(again);
  EXPECT_EQ(f["name"].Value, "Jane Doe");
  EXPECT_EQ(f["short"].Value, "abc");
  EXPECT_EQ(f["agree"].Value, "Yes");
  EXPECT_EQ(f["color/Blue"].Value, "Blue");
  EXPECT_EQ(f["city"].Value, "Busan");
  EXPECT_EQ(f["lang"].Value, "ko");

  // The radio group is exclusive: choosing Red turns Blue off; a check box turns off.
  EXPECT_EQ(again.SetFormFieldValue("color", "Red"), TPdfFormSetResult::fsrOk);
  EXPECT_EQ(again.SetFormFieldValue("agree", "off"), TPdfFormSetResult::fsrOk);
  // A new snapshot is needed, because the old map still holds the values from before the two
  // changes.
  f = ByName(again);
  EXPECT_EQ(f["color/Red"].Value, "Red");
  EXPECT_EQ(f["agree"].Value, "Off");

  // The appearance streams carry the text, so a reader that does not rebuild them shows it.
  if (std::system("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils not installed";
  // The file still holds the first set of values: the later changes to "color" and "agree" were
  // made in the second document, which is not saved.
  std::string text = PdfToText(out);
  EXPECT_NE(text.find("Jane Doe"), std::string::npos) << text;
  EXPECT_NE(text.find("Busan"), std::string::npos) << text;
}

TEST(PdfForm, RefusedValuesChangeNothing) {
  TPdfDocument doc;
  doc.LoadFromBytes(FormDocument());
  struct TCase {
    const char* Name;
    const char* Value;
    TPdfFormSetResult Result;
  };
  // One row for each reason to refuse: a read-only field, a choice outside the options, 4
  // characters where 3 are allowed, a word that is no check box state, an unknown radio state and
  // an unknown name.
  const TCase cases[] = {
      {"locked", "changed", TPdfFormSetResult::fsrReadOnly},
      {"city", "Tokyo", TPdfFormSetResult::fsrInvalidValue},
      {"short", "abcd", TPdfFormSetResult::fsrInvalidValue},
      {"agree", "maybe", TPdfFormSetResult::fsrInvalidValue},
      {"color", "Green", TPdfFormSetResult::fsrInvalidValue},
      {"nowhere", "x", TPdfFormSetResult::fsrNotFound},
  };
  auto before = ByName(doc);
  for (const auto& c : cases) {
    EXPECT_EQ(doc.SetFormFieldValue(c.Name, c.Value), c.Result) << c.Name;
    EXPECT_FALSE(FormSetResultMessage(c.Result, c.Name).empty());
  }
  EXPECT_FALSE(doc.FormModified());
  auto after = ByName(doc);
  // Walks the keys from before the attempts, so a field that vanished would show up as well, as an
  // empty value against a set one.
  for (const auto& [k, v] : before) EXPECT_EQ(after[k].Value, v.Value) << k;
}

TEST(PdfForm, DamagedOrMissingFormsListNothingAndRefuse) {
  std::vector<uint8_t> bytes = FormDocument();
  std::string s(bytes.begin(), bytes.end());
  // Fields that point at nothing, and an AcroForm that is not a dictionary.
  for (const std::string& broken : {std::string("/Fields [99 0 R 98 0 R]"), std::string("/Fields 42")}) {
    std::string t = s;
    size_t at = t.find("/Fields [");
    size_t end = t.find(']', at);
    // Swaps everything from "/Fields [" up to and including the first "]". The fixture must
    // contain that exact text, or replace() throws on the npos position. The length changes too,
    // so any byte offsets recorded for later objects no longer match and loading has to cope with
    // that.
    t.replace(at, end - at + 1, broken);
    TPdfDocument doc;
    doc.LoadFromBytes(std::vector<uint8_t>(t.begin(), t.end()));
    EXPECT_NO_THROW(doc.GetFormFields());
    // Only the absence of an exception is checked here; the result for a damaged form is left
    // open.
    EXPECT_NO_THROW(doc.SetFormFieldValue("name", "x"));
    EXPECT_NO_THROW(doc.SaveToBytes());
  }
  TPdfDocument plain;
  plain.LoadFromBytes(TextDocument({"no form"}).Build());
  EXPECT_TRUE(plain.GetFormFields().empty());
  // A document without a form answers like one that lacks the name: not found, with no exception.
  EXPECT_EQ(plain.SetFormFieldValue("name", "x"), TPdfFormSetResult::fsrNotFound);
}

TEST(PdfForm, PageEventsTypeIntoFieldsTickBoxesAndPassOverEmptySpace) {
  TPdfDocument doc;
  doc.LoadFromBytes(FormDocument());
  TPdfPage& page = doc.Pages(0);
  std::vector<std::pair<std::string, bool>> focus;
  doc.OnFormFieldFocus = [&](TPdfDocument&, const std::string& AValue, bool AFocused) { focus.emplace_back(AValue, AFocused); };
  // Lists the fields anew on each call, so it sees the value as it is after the latest event.
  auto value = [&](const std::string& AName) { return ByName(doc)[AName].Value; };

  // Nothing over empty space or without a focused field.
  EXPECT_FALSE(page.FormEventMouseMove(0, 400, 300));
  EXPECT_FALSE(page.FormEventLButtonDown(0, 400, 300));
  EXPECT_FALSE(page.FormEventKeyDown(8, 0));
  EXPECT_FALSE(page.FormEventKeyPress('x', 0));
  // Points are in page space with y growing upwards: (100, 710) lies inside "name", which spans y
  // 700 to 720.
  EXPECT_TRUE(page.FormEventMouseMove(0, 100, 710));

  ASSERT_TRUE(page.FormEventLButtonDown(0, 100, 710));
  ASSERT_TRUE(doc.HasFormFocus());
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_TRUE(focus[0].second);
  // Key presses carry whole code points, so the Korean letter is one press although it takes three
  // bytes in UTF-8. The Backspace below must remove all three at once and leave "Hi ".
  for (char32_t c : std::u32string(U"Hi 한"))
    EXPECT_TRUE(page.FormEventKeyPress(static_cast<int>(c), 0));
  EXPECT_EQ(value("name"), "Hi 한");
  EXPECT_TRUE(doc.FormModified());
  EXPECT_TRUE(page.FormEventKeyDown(8, 0));  // Backspace
  EXPECT_EQ(value("name"), "Hi ");
  EXPECT_TRUE(page.FormEventKeyDown(0x41, 2));  // Ctrl+A
  EXPECT_EQ(page.FormGetSelectedText(), "Hi ");
  // Replacing "Hi " puts the caret behind "Kim" with nothing selected, which is why Shift+Left
  // then picks up just the "m".
  EXPECT_TRUE(page.FormReplaceSelection("Kim"));
  EXPECT_EQ(value("name"), "Kim");
  EXPECT_EQ(page.FormGetSelectedText(), "");
  EXPECT_TRUE(page.FormEventKeyDown(37, 1));  // Shift+Left selects the last letter
  EXPECT_EQ(page.FormGetSelectedText(), "m");

  // Tab skips the read-only field; the limited field keeps what fits.
  EXPECT_TRUE(page.FormEventKeyDown(9, 0));
  ASSERT_EQ(doc.FormFocus().Name, "short");
  // The fourth letter would exceed the MaxLength of 3 and is dropped, while the first three stay.
  for (char c : std::string("abcd")) page.FormEventKeyPress(c, 0);
  EXPECT_EQ(value("short"), "abc");
  EXPECT_TRUE(page.FormEventKillFocus());
  EXPECT_FALSE(doc.HasFormFocus());
  // Losing the focus is reported through the same callback as gaining it, with false as the flag.
  EXPECT_FALSE(focus.back().second);
  EXPECT_FALSE(page.FormEventKeyPress('x', 0));

  // A press on the read-only field is taken and changes nothing.
  EXPECT_TRUE(page.FormEventLButtonDown(0, 100, 670));
  EXPECT_FALSE(doc.HasFormFocus());
  EXPECT_EQ(value("locked"), "fixed");

  EXPECT_TRUE(page.FormEventLButtonDown(0, 80, 628));
  EXPECT_EQ(value("agree"), "Yes");
  // The same press again undoes the first: each one toggles the box between "Yes" and "Off".
  EXPECT_TRUE(page.FormEventLButtonDown(0, 80, 628));
  EXPECT_EQ(value("agree"), "Off");
  EXPECT_TRUE(page.FormEventLButtonDown(0, 108, 588));
  EXPECT_EQ(ByName(doc)["color/Blue"].Value, "Blue");
}

TEST(PdfForm, CaretFollowsTheGlyphsTheFieldShows) {
  TPdfDocument doc;
  doc.LoadFromBytes(FormDocument());
  TPdfPage& page = doc.Pages(0);
  ASSERT_TRUE(page.FormEventLButtonDown(0, 100, 710));
  // An empty field: the caret at its start, within the field's height.
  TPdfRect caret = doc.FormCaretRect();
  // The field's rectangle starts at x 72; the text starts about 2 points further in.
  EXPECT_NEAR(caret.Left, 74, 1);
  EXPECT_GT(caret.Top, caret.Bottom);
  EXPECT_LE(caret.Top, 720);
  EXPECT_GE(caret.Bottom, 700);

  double last = caret.Left;
  for (char c : std::string("Hello")) {
    page.FormEventKeyPress(c, 0);
    caret = doc.FormCaretRect();
    EXPECT_GT(caret.Left, last + 2) << c;  // one glyph further on, not a share of the field
    last = caret.Left;
  }
  ASSERT_EQ(doc.FormFocus().Glyphs.size(), 5u);
  // Five letters end less than 60 points from the field's left edge, so the caret follows real
  // glyph widths.
  EXPECT_LT(last, 72 + 60);
  EXPECT_NEAR(last, doc.FormFocus().Glyphs.back().Right, 0.01);

  page.FormEventKeyDown(36, 0);  // Home
  EXPECT_NEAR(doc.FormCaretRect().Left, doc.FormFocus().Glyphs.front().Left, 0.01);
  // A press inside the text puts the caret at the nearest glyph boundary.
  const TPdfRect l = doc.FormFocus().Glyphs[2];
  // Glyph 2 is the first "l" of "Hello". Half a point inside its left edge is nearest to boundary
  // 2, so the caret stands between "He" and "llo".
  ASSERT_TRUE(page.FormEventLButtonDown(0, l.Left + 0.5, 710));
  EXPECT_EQ(doc.FormFocus().Caret, 2);
  // Half a point before the right edge of glyph 4 is nearest to boundary 5. With the anchor still
  // at 2, the selection covers glyphs 2 to 4.
  ASSERT_TRUE(page.FormEventLButtonDown(1, doc.FormFocus().Glyphs[4].Right - 0.5, 710));  // Shift extends
  EXPECT_EQ(page.FormGetSelectedText(), "llo");

  // The selection is drawn over the selected glyphs only.
  std::vector<TPdfRect> sel;
  // Set only now, so that the rectangles collected come from the Ctrl+A below and not from the
  // earlier Shift press.
  doc.OnFormOutputSelectedRect = [&](TPdfDocument&, TPdfPage&, const TPdfRect& ARect) { sel.push_back(ARect); };
  page.FormEventKeyDown(0x41, 2);  // Ctrl+A
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_NEAR(sel[0].Left, doc.FormFocus().Glyphs.front().Left, 0.01);
  // The text has not changed since typing, so the caret position after the final "o" is still the
  // right edge of the whole selection.
  EXPECT_NEAR(sel[0].Right, last, 0.01);
}

TEST(PdfForm, TabVisitsEveryWritableWidgetAndSpaceUsesIt) {
  TPdfDocument doc;
  doc.LoadFromBytes(FormDocument());
  TPdfPage& page = doc.Pages(0);
  ASSERT_TRUE(doc.FocusFormField(0, "name", false));
  // Gives name, type and widget index, as in "color:radio:4". The index is what tells the two
  // radio buttons apart, as they share name and type.
  auto focused = [&] {
    const TPdfFormFocus& f = doc.FormFocus();
    return f.Name + ":" + FormFieldTypeName(f.Type) + ":" + std::to_string(f.WidgetIndex);
  };
  // Page order; the read-only field is passed over, each radio button is a stop.
  const std::vector<std::string> order = {"short:text:2",     "agree:checkbox:3", "color:radio:4",
                                          "color:radio:5",    "city:combobox:6",  "lang:listbox:7",
                                          "name:text:0"};
  // Starting from widget 0, seven Tabs visit widgets 2 to 7 and wrap round to 0; widget 1 is the
  // read-only one.
  for (const std::string& want : order) {
    ASSERT_TRUE(page.FormEventKeyDown(9, 0));
    EXPECT_EQ(focused(), want);
  }
  ASSERT_TRUE(page.FormEventKeyDown(9, 1));  // Shift+Tab wraps back
  EXPECT_EQ(focused(), "lang:listbox:7");

  struct TCase {
    std::string Widget;  // name and widget index
    int Key;
    bool Taken;
    std::string Field, After;  // a value the key leaves
  };
  // The rows run in order on one document and build on each other: Space ticks "agree", the next
  // Space clears it, and key 40 is then not taken and leaves "Off". Space on "city" is taken
  // although the value stays empty.
  const std::vector<TCase> cases = {
      {"agree:3", 32, true, "agree", "Yes"},        {"agree:3", 32, true, "agree", "Off"},
      {"agree:3", 40, false, "agree", "Off"},       {"color:5", 32, true, "color/Blue", "Blue"},
      {"color:4", 32, true, "color/Red", "Red"},    {"city:6", 32, true, "city", ""},
      {"city:6", 0x41, false, "city", ""},
  };
  for (const TCase& c : cases) {
    const std::string name = c.Widget.substr(0, c.Widget.find(':'));
    // Focuses by the number behind the colon, since the name "color" alone would not say which of
    // its two buttons is meant.
    ASSERT_TRUE(doc.FocusFormWidget(0, std::stoi(c.Widget.substr(c.Widget.find(':') + 1)), false)) << c.Widget;
    EXPECT_EQ(doc.FormFocus().Name, name);
    EXPECT_EQ(page.FormEventKeyDown(c.Key, 0), c.Taken) << c.Widget << " " << c.Key;
    EXPECT_EQ(ByName(doc)[c.Field].Value, c.After) << c.Widget << " " << c.Key;
    // No text goes into a button or a choice.
    EXPECT_FALSE(page.FormEventKeyPress('x', 0));
    EXPECT_FALSE(doc.ReplaceFormSelection("x"));
  }
  // A press on a box focuses it too, and Esc lets it go.
  ASSERT_TRUE(page.FormEventLButtonDown(0, 80, 628));
  EXPECT_EQ(focused(), "agree:checkbox:3");
  // The rows above left the box at "Off", so this one press both focuses and ticks it.
  EXPECT_EQ(ByName(doc)["agree"].Value, "Yes");
  EXPECT_TRUE(page.FormEventKeyDown(27, 0));
  EXPECT_FALSE(doc.HasFormFocus());
  // A read-only field cannot be focused by name either, in line with Tab passing over it.
  EXPECT_FALSE(doc.FocusFormField(0, "locked", false));
}
