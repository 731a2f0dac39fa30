/*
 * Pins the contract of TIniFile: how text becomes numbers and flags, how names match, what a write
 * preserves in the file, and how objects, threads and processes share one path. A write goes to
 * disk at once unless BeginUpdate holds it back until EndUpdate, so many tests open a second
 * object to see what was really stored. A read returns the caller's default when nothing usable is
 * there, which is why a check means most when default and stored value differ.
 */
#include "core/settings/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "SettingsTestSupport.h"

using namespace pdft;
using pdft::test::ReadAll;
using pdft::test::TTempDir;
using pdft::test::WriteAll;

namespace {

// Writes section S of DIR/a.ini with key K<i> holding the stored text of case i (no key
// where it is nullptr).
template <typename TCase, std::size_t N>
void WriteCases(const TTempDir& ADir, const TCase (&ACases)[N]) {
  std::string text = "[S]\n";
  for (std::size_t i = 0; i < N; ++i)
    if (ACases[i].Stored) text += "K" + std::to_string(i) + "=" + ACases[i].Stored + "\n";
  WriteAll(ADir / "a.ini", text);
}

struct TIntCase {
  const char* Stored;  // nullptr: key absent
  int Expected;
};

TEST(IniFile, IntegersAreDecimalAndAnythingElseReadsAsTheDefault) {
  // No stored text is 7, so a result of 7 means the default was used. The whole trimmed text must
  // be a decimal number that fits in 32 bits: 2147483647 is accepted, while 2147483648 gives 7 and
  // neither wraps nor stops at the maximum. A leading zero does not mean octal, so "010" is 10.
  const TIntCase Cases[] = {
      {nullptr, 7},  {"", 7},           {"12", 12},      {"-3", -3},        {"+5", 5},       {" 42 ", 42},
      {"12a", 7},    {"0x10", 7},       {"$10", 7},      {"1.5", 7},        {"abc", 7},      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"2147483648", 7}, {"99999999999999999999", 7}, {"--1", 7}, {"010", 10},
  };
  TTempDir Dir;
  WriteCases(Dir, Cases);
  TIniFile Ini(Dir / "a.ini");
  for (std::size_t I = 0; I < std::size(Cases); ++I)
    EXPECT_EQ(Ini.ReadInteger("S", "K" + std::to_string(I), 7), Cases[I].Expected)
        << (Cases[I].Stored ? Cases[I].Stored : "(absent)");
}

struct TBoolCase {
  const char* Stored;
  bool Default;
  bool Expected;
};

TEST(IniFile, BooleansFollowTheFirstCharacterRule) {
  // After trimming, a first character of '0' means false and any other means true, so even "false"
  // and "no" read as true. Rows with text use a default opposite to the expected result, so they
  // cannot pass by falling back to it.
  const TBoolCase Cases[] = {
      {nullptr, true, true}, {nullptr, false, false}, {"", true, true},     {"", false, false},
      {"0", true, false},    {"1", false, true},      {"00", true, false},  {"0abc", true, false},
      {"true", false, true}, {"false", false, true},  {"no", false, true},  {"2", false, true},
      {"-1", false, true},   {" 0 ", true, false},
  };
  TTempDir Dir;
  WriteCases(Dir, Cases);
  TIniFile Ini(Dir / "a.ini");
  for (std::size_t I = 0; I < std::size(Cases); ++I)
    EXPECT_EQ(Ini.ReadBool("S", "K" + std::to_string(I), Cases[I].Default), Cases[I].Expected)
        << (Cases[I].Stored ? Cases[I].Stored : "(absent)") << " default " << Cases[I].Default;
}

TEST(IniFile, BooleansAreWrittenAsOneAndZero) {
  TTempDir Dir;
  TIniFile Ini(Dir / "a.ini");
  ASSERT_TRUE(Ini.WriteBool("S", "On", true));
  ASSERT_TRUE(Ini.WriteBool("S", "Off", false));
  // Comparing the whole file also shows that the first write created the section header and the
  // second reused it.
  EXPECT_EQ(ReadAll(Dir / "a.ini"), "[S]\nOn=1\nOff=0\n");
}

TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase) {
  TTempDir Dir;
  WriteAll(Dir / "a.ini", "[General]\nZoomIndex=4\n");
  TIniFile Ini(Dir / "a.ini");
  EXPECT_EQ(Ini.ReadInteger("general", "zoomindex", 2), 4);
  EXPECT_EQ(Ini.ReadInteger("GENERAL", "ZOOMINDEX", 2), 4);
  EXPECT_TRUE(Ini.SectionExists("gEnErAl"));
  EXPECT_TRUE(Ini.ValueExists("GENERAL", "zoomINDEX"));
  // A write under another spelling updates the existing key and keeps its spelling.
  ASSERT_TRUE(Ini.WriteInteger("GENERAL", "zoomindex", 5));
  EXPECT_EQ(ReadAll(Dir / "a.ini"), "[General]\nZoomIndex=5\n");
  // A single entry in the listing shows that the write did not add a second section under the
  // other spelling.
  EXPECT_EQ(Ini.ReadSections(), std::vector<std::string>{"General"});
}

TEST(IniFile, EveryWriteIsOnDiskForASecondObjectAtOnce) {
  TTempDir Dir;
  TIniFile Writer(Dir / "Config.ini");
  for (int I = 0; I < 5; ++I) {
    ASSERT_TRUE(Writer.WriteInteger("General", "ZoomIndex", I));
    TIniFile Reader(Dir / "Config.ini");
    // The default -1 is never written by the loop, so a stale or missing value cannot pass as the
    // current one.
    EXPECT_EQ(Reader.ReadInteger("General", "ZoomIndex", -1), I);
  }
  ASSERT_TRUE(Writer.WriteString("Tranlation", "SourceLang", "일본어"));
  TIniFile Reader(Dir / "Config.ini");
  EXPECT_EQ(Reader.ReadString("Tranlation", "SourceLang", ""), "일본어");
  // And an object that was open before sees another object's write too.
  TIniFile Early(Dir / "Config.ini");
  ASSERT_TRUE(Writer.WriteString("General", "FontName", "Noto Sans"));
  EXPECT_EQ(Early.ReadString("General", "FontName", "Tahoma"), "Noto Sans");
}

TEST(IniFile, WritingKeepsEveryOtherSectionKeyAndComment) {
  TTempDir Dir;
  const std::string Original =
      "; written by hand\n"
      "[Translation]\nGlossary=1\nDeepLPro=0\n\n"
      "[Tranlation]\nEngine=Gemini\nthis line has no equals sign\n\n"
      "[Other]\nX = spaced value \n";
  WriteAll(Dir / "a.ini", Original);
  TIniFile Ini(Dir / "a.ini");
  ASSERT_TRUE(Ini.WriteString("Tranlation", "SourceLang", "영어"));
  ASSERT_TRUE(Ini.WriteString("New", "K", "v"));
  // The new key goes after the last non-blank line of its section, so the blank line before the
  // next header stays in place. A new section is added at the end after a blank line. Comments and
  // lines without an equals sign survive, but key lines are normalised: "X = spaced value " comes
  // back as "X=spaced value".
  EXPECT_EQ(ReadAll(Dir / "a.ini"),
            "; written by hand\n"
            "[Translation]\nGlossary=1\nDeepLPro=0\n\n"
            "[Tranlation]\nEngine=Gemini\nthis line has no equals sign\nSourceLang=영어\n\n"
            "[Other]\nX=spaced value\n\n[New]\nK=v\n");
  EXPECT_EQ(Ini.ReadString("Other", "X", ""), "spaced value");
}

TEST(IniFile, TranslationAndTranlationAreTwoSections) {
  TTempDir Dir;
  WriteAll(Dir / "a.ini", "[Translation]\nDeepLPro=0\nEngine=Wrong\n[Tranlation]\nEngine=Claude\n");
  TIniFile Ini(Dir / "a.ini");
  EXPECT_EQ(Ini.ReadString("Tranlation", "Engine", ""), "Claude");
  EXPECT_EQ(Ini.ReadString("Translation", "Engine", ""), "Wrong");
  // DeepLPro exists under the other spelling alone, so a lookup that merged the two sections would
  // find it here.
  EXPECT_FALSE(Ini.ValueExists("Tranlation", "DeepLPro"));
  EXPECT_FALSE(Ini.ReadBool("Translation", "DeepLPro", true));
}

TEST(IniFile, SectionListingDeletingAndErasing) {
  TTempDir Dir;
  // The line "C" has no equals sign and is not listed as a key. The lower-case "b" repeats "B" in
  // the second block of the same section.
  WriteAll(Dir / "m.ini", "[Claude]\nA=\nB=x\n[claude]\nC\nD=1\nb=dup\n[Gemini]\nOnly=\n");
  TIniFile Ini(Dir / "m.ini");
  // A repeated section (any spelling) is one section; duplicate keys are listed once.
  EXPECT_EQ(Ini.ReadSection("CLAUDE"), (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(Ini.ReadSection("Missing"), std::vector<std::string>{});
  EXPECT_EQ(Ini.ReadString("Claude", "b", ""), "x");  // the first occurrence wins
  EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"Claude", "Gemini"}));
  // Deleting has to remove both copies. If just the first went, "b=dup" would come to light and
  // the key would still exist.
  ASSERT_TRUE(Ini.DeleteKey("Claude", "B"));
  EXPECT_FALSE(Ini.ValueExists("Claude", "b"));
  // Deleting a key that is not there counts as success, so callers need not check for it first.
  ASSERT_TRUE(Ini.DeleteKey("Claude", "NotThere"));
  ASSERT_TRUE(Ini.EraseSection("gemini"));
  TIniFile Again(Dir / "m.ini");
  EXPECT_FALSE(Again.SectionExists("Gemini"));
  EXPECT_EQ(Again.ReadSection("Claude"), (std::vector<std::string>{"A", "D"}));
}

TEST(IniFile, RoundTripsUnusualButValidValues) {
  // A line is split at its first equals sign, so "a=b=c" comes back whole, and a bracket or
  // semicolon has no special meaning inside a value. None of the values starts or ends with a
  // blank, because reading trims those.
  const std::string Values[] = {"", "a=b=c", "C:\\경로\\파일.pdf", "[not a section]", "; not a comment",
                                "日本語 テキスト", std::string(100000, 'x'), "tab\there"};
  TTempDir Dir;
  {
    // The writer is gone before the values are read again, so they can come only from the file.
    TIniFile Ini(Dir / "r.ini");
    for (std::size_t I = 0; I < std::size(Values); ++I) ASSERT_TRUE(Ini.WriteString("S", "K" + std::to_string(I), Values[I]));
  }
  TIniFile Ini(Dir / "r.ini");
  for (std::size_t I = 0; I < std::size(Values); ++I)
    EXPECT_EQ(Ini.ReadString("S", "K" + std::to_string(I), "?"), Values[I]) << I;
}

TEST(IniFile, LineBreaksInValuesCannotInjectKeysAndBadKeysAreRefused) {
  TTempDir Dir;
  TIniFile Ini(Dir / "a.ini");
  // Each line break is stored as a space, which keeps the value on one line. Written as it stands,
  // the text would open a section named Evil with a key of its own.
  ASSERT_TRUE(Ini.WriteString("S", "K", "x\n[Evil]\nInjected=1"));
  TIniFile Again(Dir / "a.ini");
  EXPECT_FALSE(Again.SectionExists("Evil"));
  EXPECT_EQ(Again.ReadString("S", "K", ""), "x [Evil] Injected=1");
  // These names could not be read back as written: "a=b" would be split at the equals sign, "a\nb"
  // would take two lines and " lead" would lose its blank. They are refused, not altered, so the
  // caller learns of it.
  const char* BadKeys[] = {"", "a=b", "a\nb", "[x", ";c", " lead"};
  for (const char* K : BadKeys) EXPECT_FALSE(Ini.WriteString("S", K, "v")) << K;
  EXPECT_FALSE(Ini.WriteString("a]b", "K", "v"));
  // The refused writes left nothing in the file, not even a part of a name.
  EXPECT_EQ(Again.ReadSection("S"), std::vector<std::string>{"K"});
}

TEST(IniFile, OpenedFilesPathsWorkAsKeys) {
  TTempDir Dir;
  TIniFile Ini(Dir / "OpenedFiles.ini");
  // Blanks, dots, parentheses and Korean letters all stay part of one key, so the page is found
  // again under the exact path.
  ASSERT_TRUE(Ini.WriteInteger("Files", "/home/user/문서/report v2 (final).pdf", 12));
  TIniFile Again(Dir / "OpenedFiles.ini");
  EXPECT_EQ(Again.ReadInteger("Files", "/home/user/문서/report v2 (final).pdf", 0), 12);
}

TEST(IniFile, DamagedFilesGiveValuesOrDefaults) {
  std::string Binary;
  // Gives the same bytes on every run. Because 131 is odd, each block of 256 steps yields every
  // byte value once, so NUL, line breaks, brackets and equals signs all occur, 16 times each.
  for (int I = 0; I < 4096; ++I) Binary += static_cast<char>((I * 131 + 7) & 0xFF);
  const std::string Files[] = {
      Binary,
      std::string("[General]\nZoomIndex=3\n") + Binary + "\n[General]\nFontSize=9\n",
      "[General\nZoomIndex=3\n",                             // broken header: the key has no section
      "no sections at all\nZoomIndex=3\n",                   // keys before any section are not read
      std::string("[General]\nFont\0Name=x\nZoomIndex=3\0\n", 35),
      "[General]\nHuge=" + std::string(1024 * 1024, 'A') + "\nZoomIndex=3\n",
      "\xEF\xBB\xBF[General]\r\nZoomIndex=3\r\n",           // BOM and CR LF are accepted
      "[]\n=3\n[General]\n=\nZoomIndex=3\n",
      std::string(200000, '['),
      std::string(200000, '\n'),
  };
  // Listed in the order of Files, where 2 is the default passed to the read. The fifth text is
  // built with the explicit length 35 because a plain literal would end at its first NUL; its
  // stored 3 is followed by a NUL and so does not count as a number.
  const int Expected[] = {2, 3, 2, 2, 2, 3, 3, 3, 2, 2};
  TTempDir Dir;
  for (std::size_t I = 0; I < std::size(Files); ++I) {
    WriteAll(Dir / "d.ini", Files[I]);
    TIniFile Ini(Dir / "d.ini");
    EXPECT_EQ(Ini.ReadInteger("General", "ZoomIndex", 2), Expected[I]) << "file " << I;
    EXPECT_TRUE(Ini.ReadBool("General", "Toolbar", true));
    // Writing into a damaged file works and keeps the new value readable.
    ASSERT_TRUE(Ini.WriteInteger("General", "TreeviewWidth", 250)) << "file " << I;
    TIniFile Again(Dir / "d.ini");
    EXPECT_EQ(Again.ReadInteger("General", "TreeviewWidth", 232), 250) << "file " << I;
  }
}

TEST(IniFile, ARunawayFileIsReadOnlyAsFarAsTheLimit) {
  TTempDir Dir;
  std::string Text = "[General]\nZoomIndex=3\n";
  // Grows the text past 6 MiB with small sections of distinct names, so Tail lies beyond that
  // size. The first 100000 of them take about 1.8 MB, so the count below also fails if the limit
  // is set lower than that.
  for (int I = 0; Text.size() < 6u * 1024 * 1024; ++I) Text += "[S" + std::to_string(I) + "]\nK" + std::to_string(I) + "=v\n";
  Text += "[Tail]\nLast=1\n";
  WriteAll(Dir / "big.ini", Text);
  TIniFile Ini(Dir / "big.ini");
  EXPECT_EQ(Ini.ReadInteger("General", "ZoomIndex", 2), 3);
  EXPECT_FALSE(Ini.SectionExists("Tail"));
  EXPECT_GT(Ini.ReadSections().size(), 100000u);  // many distinct names are listed without delay
}

TEST(IniFile, NonUtf8ValuesComeBackAsBytes) {
  TTempDir Dir;
  // C3 28 and FF FE are not valid UTF-8, yet file names on Linux may hold such bytes. The literal
  // is split before "cd" because the hex escape would otherwise take in those letters as digits.
  WriteAll(Dir / "a.ini", "[Files]\n/tmp/\xC3\x28name.pdf=4\n[S]\nV=ab\xFF\xFE" "cd\n");
  TIniFile Ini(Dir / "a.ini");
  EXPECT_EQ(Ini.ReadString("S", "V", ""), "ab\xFF\xFE" "cd");
  EXPECT_EQ(Ini.ReadInteger("Files", "/tmp/\xC3\x28name.pdf", 0), 4);
}

TEST(IniFile, MissingFileOrFolderIsEmptyAndAFailedWriteIsReported) {
  TTempDir Dir;
  TIniFile Ini(Dir / "no-such-folder" / "Config.ini");
  EXPECT_EQ(Ini.ReadString("General", "PdfFont", "GoNotoCJKCore"), "GoNotoCJKCore");
  EXPECT_TRUE(Ini.ReadSections().empty());
  // The missing folder is not created, so the write fails and returns false.
  EXPECT_FALSE(Ini.WriteString("General", "PdfFont", "MyFontValue"));
  EXPECT_FALSE(Ini.LastError().empty());
  // The message must not quote the value: API keys are kept in such files too, and an error text
  // may end up in a log or dialog.
  EXPECT_EQ(Ini.LastError().find("MyFontValue"), std::string::npos);
  // The value stays for this object.
  EXPECT_EQ(Ini.ReadString("General", "PdfFont", ""), "MyFontValue");
  // A FIFO in place of the file neither blocks nor fails; a write replaces it.
  ASSERT_EQ(::mkfifo((Dir / "fifo.ini").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits until a writer appears, so a plain open would hang
  // here.
  TIniFile Fifo(Dir / "fifo.ini");
  EXPECT_EQ(Fifo.ReadInteger("General", "ZoomIndex", 2), 2);
  EXPECT_TRUE(Fifo.WriteInteger("General", "ZoomIndex", 3));
  EXPECT_EQ(TIniFile(Dir / "fifo.ini").ReadInteger("General", "ZoomIndex", 2), 3);
  // A folder in place of the file reads as empty.
  std::filesystem::create_directory(Dir / "dir.ini");
  TIniFile Folder(Dir / "dir.ini");
  EXPECT_EQ(Folder.ReadInteger("General", "ZoomIndex", 2), 2);
}

TEST(IniFile, WritesKeepTheFileModeAndFollowSymbolicLinks) {
  TTempDir Dir;
  WriteAll(Dir / "real.ini", "[S]\nA=1\n");
  ::chmod((Dir / "real.ini").c_str(), 0640);
  std::filesystem::create_symlink(Dir / "real.ini", Dir / "link.ini");
  TIniFile Ini(Dir / "link.ini");
  // A file replaced through a temporary one would normally get new permissions, and the link could
  // be replaced instead of its target. The checks below require that the link, the target and mode
  // 0640 all survive.
  ASSERT_TRUE(Ini.WriteString("S", "B", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.ini"));
  EXPECT_EQ(ReadAll(Dir / "real.ini"), "[S]\nA=1\nB=2\n");
  struct stat St{};
  ASSERT_EQ(::stat((Dir / "real.ini").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);
  // No temporary file is left behind.
  int Count = 0;
  // Adds one for each name that starts with a dot, the form of leftover this check looks for.
  for (auto& E : std::filesystem::directory_iterator(Dir.Path())) Count += E.path().filename().string()[0] == '.';
  EXPECT_EQ(Count, 0);
}

TEST(IniFile, BatchedWritesReachTheFileAtEndUpdate) {
  TTempDir Dir;
  TIniFile Ini(Dir / "a.ini");
  Ini.BeginUpdate();
  ASSERT_TRUE(Ini.WriteInteger("General", "Left", 1));
  ASSERT_TRUE(Ini.WriteInteger("General", "Top", 2));
  // A held-back value can already be read through the object that wrote it, while the file does
  // not exist yet.
  EXPECT_EQ(Ini.ReadInteger("General", "Top", 0), 2);
  EXPECT_FALSE(std::filesystem::exists(Dir / "a.ini"));
  ASSERT_TRUE(Ini.EndUpdate());
  TIniFile Again(Dir / "a.ini");
  EXPECT_EQ(Again.ReadInteger("General", "Left", 0), 1);
  EXPECT_EQ(Again.ReadInteger("General", "Top", 0), 2);
}

TEST(IniFile, ConcurrentWritersLoseNothing) {
  TTempDir Dir;
  TIniFile Ini(Dir / "a.ini");
  std::vector<std::thread> Threads;
  // T is copied into each thread because the loop goes on changing it, while the one Ini object is
  // shared by reference.
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 25; ++I) {
        Ini.WriteInteger("T" + std::to_string(T), "K" + std::to_string(I), I);
        (void)Ini.ReadInteger("T0", "K0", 0);
      }
    });
  // All threads must end before the check, since they use Ini and their last writes have to be on
  // disk.
  for (auto& Th : Threads) Th.join();
  TIniFile Again(Dir / "a.ini");
  for (int T = 0; T < 4; ++T)
    for (int I = 0; I < 25; ++I) EXPECT_EQ(Again.ReadInteger("T" + std::to_string(T), "K" + std::to_string(I), -1), I);
}

TEST(IniFile, TwoObjectsOnOneFileKeepEachOthersWrites) {
  TTempDir Dir;
  TIniFile A(Dir / "Config.ini");
  TIniFile B(Dir / "Config.ini");
  // B was opened before this write. If B later saved its own earlier view of the file, FontName
  // would be lost.
  ASSERT_TRUE(A.WriteString("General", "FontName", "A"));
  ASSERT_TRUE(B.WriteString("Tranlation", "Engine", "Claude"));
  A.BeginUpdate();
  ASSERT_TRUE(A.WriteInteger("General", "Left", 10));
  // B writes while A holds a batch open, so EndUpdate has to apply A's own changes, Left and the
  // deleted Engine, to the file as it is then. Saving the state from BeginUpdate would drop Top.
  ASSERT_TRUE(B.WriteInteger("General", "Top", 20));
  ASSERT_TRUE(A.DeleteKey("Tranlation", "Engine"));
  EXPECT_EQ(A.ReadInteger("General", "Top", 0), 20);  // another writer's change is seen during a batch
  ASSERT_TRUE(A.EndUpdate());
  TIniFile C(Dir / "Config.ini");
  EXPECT_EQ(C.ReadString("General", "FontName", ""), "A");
  EXPECT_EQ(C.ReadInteger("General", "Left", 0), 10);
  EXPECT_EQ(C.ReadInteger("General", "Top", 0), 20);
  EXPECT_FALSE(C.ValueExists("Tranlation", "Engine"));
}

TEST(IniFile, ConcurrentProcessesLoseNothing) {
  TTempDir Dir;
  constexpr int Processes = 4, Keys = 15;
  std::vector<pid_t> Children;
  for (int P = 0; P < Processes; ++P) {
    pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    // The child reports through its exit code, because test failures recorded in its copy of the
    // memory would never reach the parent. It leaves with _exit so that no destructor runs;
    // otherwise its copy of Dir could remove the folder the others still use.
    if (Pid == 0) {
      TIniFile Ini(Dir / "Config.ini");
      bool Ok = true;
      // The write stands before "&& Ok" so that it still runs after an earlier one has failed.
      for (int I = 0; I < Keys; ++I) Ok = Ini.WriteInteger("P" + std::to_string(P), "K" + std::to_string(I), I) && Ok;
      ::_exit(Ok ? 0 : 1);
    }
    Children.push_back(Pid);
  }
  for (pid_t Pid : Children) {
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    // A child killed by a signal has no exit code, so WIFEXITED has to be tested first.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
  TIniFile Ini(Dir / "Config.ini");
  for (int P = 0; P < Processes; ++P)
    for (int I = 0; I < Keys; ++I)
      EXPECT_EQ(Ini.ReadInteger("P" + std::to_string(P), "K" + std::to_string(I), -1), I) << P << " " << I;
}

}  // namespace
