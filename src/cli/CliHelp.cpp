/*
 * Prints the command-line tool's version, its command list, the help of one command and the manual
 * page, each to a stream the caller passes in. Two sources meet here: the registry behind
 * CliCommands() decides which commands are listed and in what order, and the table in
 * CommandDocs() supplies the prose, joined to it by name through FindDoc. A registered command
 * without a table entry is still listed, with its usage text as a stand-by, while an entry without
 * a registered command is not listed. Terminal help is laid out by Wrap and manual text is escaped
 * by Roff, so the table holds plain text without line breaks or markup.
 */
#include "cli/CliHelp.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/common/Version.h"

namespace pdft::cli {

namespace {

// One row of an options list. Name is the spelling shown to the user including its placeholder,
// such as "--page N", so it cannot be compared directly with the option name TCliArgs stores.
struct TOptionDoc {
  const char* Name;
  const char* Text;
};

// The prose for one command. Name must equal the name the command is registered under, letter for
// letter, or FindDoc misses the entry and the help falls back to the bare usage.
struct TCommandDoc {
  const char* Name;
  const char* Summary;      // one line, for the overview
  const char* Description;  // a paragraph, for the command's help and the manual
  std::vector<TOptionDoc> Options;
};

// Entries shared by several commands are defined once and copied into each options list, so an
// edit here changes the help and the manual of every command that lists them.
const TOptionDoc PasswordOption{"--password PW", "The password of an encrypted document."};
const TOptionDoc ConfigOption{"--config DIR",
                              "Read the settings (Config.ini, Models.ini) from DIR instead of the usual settings "
                              "folder."};
// Used by the two translating commands. The commands that need a chat model (summarize, explain,
// ask) carry an "--engine" entry of their own, because Google and DeepL are not among their
// choices.
const TOptionDoc EngineOption{"--engine NAME",
                              "The engine: Google, \"DeepL Pro\", ChatGPT, Gemini, Claude, Ollama, Deepseek or "
                              "Custom (case does not matter; deepl and openai are accepted too). Default: the "
                              "engine stored in Config.ini."};
const TOptionDoc SourceOption{"--source LANG", "Source language code (en, ko, ja, ...). Default: the stored one."};
const TOptionDoc TargetOption{"--target LANG", "Target language code. Default: the stored one."};

// The table is built on the first call and then stays unchanged, which keeps the pointers FindDoc
// hands out valid. Its order does not show in the output, since the lists follow the registry's
// map, sorted by name. Nothing here feeds the parser: TCliArgs gets its option names from its
// caller, so a new or renamed option has to be changed in both places.
const std::vector<TCommandDoc>& CommandDocs() {
  static const std::vector<TCommandDoc> docs = {
      {"attachment", "write a file attached to the document",
       "Writes the attached file NAME of the document FILE to OUT. The attachment's own name never becomes a "
       "path: only OUT is written.",
       {{"-o OUT", "The file to write."}, PasswordOption}},
      {"fields", "the form fields as JSON",
       "Prints a JSON array with one entry per form widget: its field name, type (text, checkbox, radio, "
       "combobox, listbox, button, signature), value, page (counted from 1), rectangle [left, bottom, right, top] "
       "in page points, whether it is read-only, and, where they apply, the state it turns on, the maximum "
       "length and the choice values.",
       {PasswordOption}},
      {"fill", "fill form fields into a new PDF",
       "Sets form fields of FILE and writes the filled document to OUT.pdf, with appearances other readers "
       "show. VALUE is the text of a text field, on or off (or the state name) for a check box, the state name "
       "of a radio button, or a value of a combo or list box. A read-only field, a value not in the list or a "
       "text longer than the field allows is refused; when any value is refused nothing is written.",
       {{"--set NAME=VALUE", "A field and its new value; may be repeated."},
        {"-o OUT.pdf", "The file to write."},
        PasswordOption}},
      {"info", "the document's facts as JSON",
       "Prints one JSON object: page count, file version, metadata, page sizes, attachments and outline.",
       {PasswordOption}},
      {"layout", "the layout of one page as JSON",
       "Prints the layout of one page as a JSON array: the blocks found by the layout rules (in page points) or "
       "the regions found by the layout model (in pixels at 96 pixels per inch), each with its text.",
       {{"--page N", "The page, counted from 1 (default 1)."},
        {"--method rule|ai", "The layout rules (default) or the layout model."},
        {"--model PATH",
         "The layout model file. Default: doclayout_yolo.onnx beside the program or in the data folder."},
        ConfigOption,
        PasswordOption}},
      {"render", "one page as a PNG image",
       "Renders one page at the given resolution and writes it as a PNG file.",
       {{"--page N", "The page, counted from 1."},
        {"--dpi D", "Pixels per inch."},
        {"-o OUT.png", "The image file to write."},
        PasswordOption}},
      {"sample", "write a small PDF to try things on",
       "Writes a small three-page PDF with an outline to FILE.",
       {{"-o FILE", "The file to write."}}},
      {"search", "find a text on one page",
       "Searches one page for TEXT and prints every match.",
       {{"--page N", "The page, counted from 1."},
        {"--match-case", "Upper and lower case must match."},
        {"--whole-word", "Only whole words match."},
        PasswordOption}},
      {"text", "the text of one page", "Prints the text of one page.",
       {{"--page N", "The page, counted from 1."}, PasswordOption}},
      {"translate", "translate pages into a new PDF that keeps their layout",
       "Translates a range of pages of FILE into a new PDF in which every page keeps the layout of its source "
       "page: pictures, tables and formulas are copied and each text block is written in the target language "
       "at the largest size that fits. One progress line per page goes to the standard error, saying how many "
       "blocks kept their source text because of a failure and the first reason; the last line sums up. "
       "Exit status: 0 every block was translated; 3 OUT.pdf was written, but blocks kept their source text "
       "(or pages are missing) because of a failure, or the --report file could not be written; 1 nothing "
       "was written; 130 / 143 stopped by SIGINT / SIGTERM, the pages composed until then saved.",
       {{"--pages RANGE", "N, FIRST-LAST, FIRST- or -LAST (default: every page)."},
        ConfigOption,
        EngineOption,
        SourceOption,
        TargetOption,
        {"--layout ai|rule", "The layout model or the layout rules. Default: the stored layout method."},
        {"--model PATH", "The layout model file for --layout ai."},
        {"-o OUT.pdf", "The translated document to write."},
        {"--report FILE.json", "Also write, per page and in total, the blocks found, sent, translated and kept "
                               "in the source text with each reason, the requests, the retries and the "
                               "translations taken from the cache; a stopped run's totals also list the pages not "
                               "translated."},
        {"--jobs K", "Pages translated at once, 1 to 16 (default: \"Concurrency\" in Config.ini, 4); engines "
                     "asked block by block also send up to K block requests of a page at once, and "
                     "the run never has more than K requests in flight (halved after a 429). The "
                     "document is the same for every K."},
        {"--no-cache", "Send every text to the engine, neither using nor filling the translation cache."},
        {"--dual alternate|side-by-side", "A bilingual document: each source page followed by its translation, "
                                          "or both on one page twice as wide (source left). Default: the "
                                          "translation only. Links and the outline follow the pages."},
        PasswordOption}},
      {"cache", "the translation cache",
       "stats prints how many translations the cache holds and its file; clear empties it. Translations are "
       "kept by engine, model, host, languages and text, so that a text already translated is not sent again.",
       {}},
      {"translate-text", "translate a text",
       "Translates TEXT, or the contents of FILE, with the chosen engine and prints the translation.",
       {ConfigOption, EngineOption, SourceOption, TargetOption,
        {"--text-file FILE", "Translate the contents of FILE (UTF-8) instead of TEXT."}}},
      {"merge", "join PDF documents into one",
       "Writes OUT.pdf with every page of the input documents, in the order given.", {}},
      {"images-to-pdf", "one PDF page per image",
       "Writes OUT.pdf with one page per image file, in the order given, each picture filling its page; JPEG "
       "files are kept as they are, other images are stored without loss.",
       {}},
      {"text-to-pdf", "a text file as a PDF",
       "Writes the UTF-8 text file FILE.txt as a PDF with the font for translated pages and prints the name of "
       "the written file.",
       {{"-o OUT.pdf", "The file to write. Default: FILE with the extension .pdf (FILE_1.pdf, ... when that "
                       "exists)."},
        ConfigOption}},
      {"word-to-pdf", "a word-processor document as a PDF (LibreOffice)",
       "Converts FILE.docx (or another document LibreOffice Writer reads) into a PDF with LibreOffice headless "
       "and prints the name of the written file.",
       {{"-o OUT.pdf", "The file to write. Default: FILE with the extension .pdf."},
        {"--time-limit SECONDS", "How long LibreOffice may take (default 120)."}}},
      {"extract-text", "the text of a page range",
       "Prints the text of a range of pages, or writes it to a text file.",
       {{"--pages R", "N, FIRST-LAST, FIRST- or -LAST (default: every page)."},
        {"-o OUT.txt", "Write the text to OUT.txt instead of the standard output."},
        PasswordOption}},
      {"page-images", "pages as image files",
       "Renders a range of pages into JPEG files in DIR, named after the document with \"_page\" and the page "
       "number, and prints each file's name.",
       {{"--pages R", "N, FIRST-LAST, FIRST- or -LAST (default: every page)."},
        {"--dpi D", "Pixels per inch, 1 to 2400 (default 96)."},
        {"--out-dir DIR", "The existing folder to write into."},
        PasswordOption}},
      {"summarize", "a language model's summary of pages",
       "Sends the text of a range of pages to the chosen chat model and prints its summary (Markdown). A range "
       "longer than the stored page limit is summarised in parts where the engine allows it; progress lines go "
       "to the standard error.",
       {{"--pages R", "N or FIRST-LAST. Default: from page 1 up to the stored page limit (every page for "
                      "Ollama)."},
        PasswordOption,
        {"--engine NAME", "The chat model engine: ChatGPT, Gemini, Claude, Ollama, Deepseek or Custom. "
                          "Default: the engine stored in Config.ini."},
        ConfigOption}},
      {"explain", "a language model's explanation of a text",
       "Sends TEXT (or the contents of FILE) to the chosen chat model and prints its explanation (Markdown).",
       {{"--text T", "The text to explain."},
        {"--text-file F", "Explain the contents of F (UTF-8) instead."},
        {"--engine NAME", "The chat model engine, as for summarize."},
        ConfigOption}},
      {"ask", "ask a language model about pages",
       "Sends the text of a range of pages with a question to the chosen chat model and prints its answer "
       "(Markdown).",
       {{"--pages R", "N or FIRST-LAST: the pages the question is about."},
        {"--question Q", "The question."},
        PasswordOption,
        {"--engine NAME", "The chat model engine, as for summarize."},
        ConfigOption}},
      {"ocr", "recognise the text of pages (OCR) into a new PDF",
       "Renders each page of a range, recognises its text with Tesseract and writes every recognised page onto "
       "a new page of OUT.pdf: the recognised text in its places, or with --searchable the page's picture "
       "under invisible words. One progress line per page goes to the standard error.",
       {{"--pages R", "N, FIRST-LAST, FIRST- or -LAST (default: every page)."},
        {"--lang L", "The Tesseract languages: eng, kor or kor+eng (default: the stored OCR language)."},
        {"--searchable", "Keep the page's picture with the recognised words invisible over it."},
        {"--dpi N", "The resolution of the rendering, 50 to 1200 (default 300)."},
        ConfigOption,
        PasswordOption,
        {"-o OUT.pdf", "The document to write."}}},
      {"ocr-image", "the text of an image (OCR)",
       "Recognises the text of the image file IMAGE with Tesseract and prints it.",
       {{"--lang L", "The Tesseract languages: eng, kor or kor+eng (default: the stored OCR language)."},
        ConfigOption}},
      {"version", "the program's title and version", "Prints the program's title and version.", {}},
  };
  return docs;
}

// A linear search that compares contents, since AName is a std::string. The result points into the
// static table and must not be freed; it is null for a command without an entry, and each caller
// has a fallback for that.
const TCommandDoc* FindDoc(const std::string& AName) {
  for (const TCommandDoc& d : CommandDocs())
    if (AName == d.Name) return &d;
  return nullptr;
}

// Text for man(7): backslashes and dashes escaped, no line starting with a control character.
std::string Roff(const std::string& AText) {
  // A plain dash may be typeset as a hyphen, which spoils copying and searching for option names,
  // so "--dpi D" becomes "\-\-dpi D". A backslash becomes "\e", which prints one instead of
  // starting an escape.
  std::string out;
  for (char c : AText) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // A line starting with a dot or an apostrophe would be read as a request and not printed; the
  // zero-width "\&" in front prevents that. It is inserted after the loop so that its own
  // backslash is not escaped. Only the start of the text is guarded, so AText must not contain
  // line breaks.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// AText broken into lines of at most AWidth columns (a longer word stays whole), every
// line after the first indented by AIndent spaces.
std::string Wrap(const std::string& AText, size_t AIndent, size_t AFirstColumn, size_t AWidth = 79) {
  std::string out, word;
  // The caller has already written AFirstColumn columns on the current line, so counting starts
  // there: 7 after "usage: ". Lengths are counted in bytes, which equals columns for ASCII text.
  size_t column = AFirstColumn;
  // Places the collected word, deciding first whether it needs a new line, a space or nothing
  // before it.
  auto flush = [&] {
    // Runs of blanks reach this with no word collected and so collapse into one separator; leading
    // and trailing blanks vanish.
    if (word.empty()) return;
    // The 1 is the space that would precede the word. At column 70 a word of 8 fits (70 + 1 + 8 =
    // 79) and one of 9 moves to the next line. Without the test against AIndent, an overlong word
    // at the start of a line would cause a break that gains nothing.
    if (column > AIndent && column + 1 + word.size() > AWidth) {
      out += "\n" + std::string(AIndent, ' ');
      // The word itself is appended below in the same call, directly after the indent and without
      // a space.
      column = AIndent;
    } else if (column > AFirstColumn || (column > AIndent && !out.empty())) {
      // The first word gets no space, because column still equals AFirstColumn and out is empty.
      // The second half of the condition serves continuation lines that are still shorter than
      // AFirstColumn: with indent 0 and first column 20, a line holding a 4-letter word is at
      // column 4 and still needs the space.
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    word.clear();
  };
  for (char c : AText) {
    if (c == ' ' || c == '\n')
      flush();
    else
      word += c;
  }
  // Text rarely ends in a blank, so without this call the last word would be lost.
  flush();
  return out;
}

// One row of the exit status lists in both the command overview and the manual page.
struct TExitCode {
  int Code;
  const char* Text;
};
// PrintCliHelp shows only what stands before the first colon, so each text should keep the form
// "Label: details." or be one short sentence. Statuses that belong to a single command, such as 3,
// 130 and 143 of translate, are described in that command's entry instead.
const TExitCode ExitCodes[] = {
    {0, "Success."},
    {1, "Failure: a file could not be read or written, a page or document is invalid, an engine refused or "
        "nothing could be translated. One line on the standard error says why."},
    {2, "Usage error: an unknown command or option, or a missing argument."},
};

}  // namespace

// Two lines, the first with the tool's own name and the version, the second with the application's
// title.
void PrintCliVersion(std::ostream& AOut) {
  AOut << "pdf-translator-cli " << AppVersion() << "\n" << AppTitle() << "\n";
}

// Lists what is registered at the time of the call. Registration happens in static objects, so the
// list is complete once main runs, but this must not be called from another static initialiser.
void PrintCliHelp(std::ostream& AOut) {
  AOut << "usage: pdf-translator-cli COMMAND [ARGS]\n"
          "       pdf-translator-cli COMMAND --help\n"
          "       pdf-translator-cli --help | --version\n\n"
          "The PDF translator's document, text and engine functions without a window.\n\n"
          "commands:\n";
  // A first pass finds the longest name, so that the padding below cannot go negative; the lengths
  // are unsigned and would wrap to a huge count.
  size_t width = 0;
  for (const auto& [name, cmd] : CliCommands()) width = std::max(width, name.size());
  for (const auto& [name, cmd] : CliCommands()) {
    const TCommandDoc* doc = FindDoc(name);
    // Two spaces, the name, then padding up to two columns past the longest name. With a longest
    // name of 14, "ocr" gets 14 - 3 + 2 = 13 blanks and its summary starts at column 18. Summaries
    // are not wrapped and therefore have to stay short.
    AOut << "  " << name << std::string(width - name.size() + 2, ' ') << (doc ? doc->Summary : cmd.Usage.c_str())
         << "\n";
  }
  AOut << "\nexit status:\n";
  for (const TExitCode& e : ExitCodes) {
    std::string text = e.Text;
    // Cuts the text at its first colon: "Usage error: an unknown command ..." becomes "Usage
    // error". A text without a colon is kept whole.
    text = text.substr(0, text.find(':') == std::string::npos ? text.size() : text.find(':'));
    // Only an uncut text still ends in a full stop, so "Success." becomes "Success" and matches
    // the other labels.
    if (!text.empty() && text.back() == '.') text.pop_back();
    AOut << "  " << e.Code << "  " << text << "\n";
  }
  AOut << "\nRun \"pdf-translator-cli COMMAND --help\" for a command's arguments; see also pdf-translator-cli(1).\n";
}

// Prints usage, description and options, in that order, and stops early where the table has
// nothing more to give.
void PrintCommandHelp(std::ostream& AOut, const TCliCommand& ACommand) {
  // The label "usage: " fills 7 columns, and continuation lines are indented by 9 to set them
  // apart from the first.
  AOut << "usage: " << Wrap("pdf-translator-cli " + ACommand.Usage, 9, 7) << "\n";
  const TCommandDoc* doc = FindDoc(ACommand.Name);
  // Without an entry the usage line is the whole help; the command can still be run.
  if (!doc) return;
  AOut << "\n" << Wrap(doc->Description, 0, 0) << "\n";
  // Avoids an "options:" heading with nothing under it, as for merge or cache.
  if (doc->Options.empty()) return;
  AOut << "\noptions:\n";
  // The width is taken over this command's options alone, so the text column differs between
  // commands.
  size_t width = 0;
  for (const TOptionDoc& o : doc->Options) width = std::max(width, std::string(o.Name).size());
  // The text starts at column width + 4: two leading blanks, the padded name and two more. For
  // render the longest name is "--password PW" with 13 characters, so "--page N" gets 13 - 8 + 2 =
  // 7 blanks and both texts start at column 17. Passing the same value as indent and first column
  // aligns the wrapped lines under the first.
  for (const TOptionDoc& o : doc->Options)
    AOut << "  " << o.Name << std::string(width - std::string(o.Name).size() + 2, ' ')
         << Wrap(o.Text, width + 4, width + 4) << "\n";
}

// Writes roff source for man(1). The fixed literals go out without passing through Roff, so their
// escapes are written by hand: "\\-" in the source is "\-" in the page. Line breaks inside a
// paragraph do not show, because man refills the text.
void WriteCliManPage(std::ostream& AOut) {
  AOut << ".TH PDF\\-TRANSLATOR\\-CLI 1 \"2026-11-11\" \"pdf-translator " << AppVersion() << "\" \"User Commands\"\n"
       << ".SH NAME\n"
       << "pdf\\-translator\\-cli \\- translate PDF documents and work with their pages without a window\n"
       << ".SH SYNOPSIS\n"
       << ".B pdf\\-translator\\-cli\n.I COMMAND\n[\\fIARGS\\fR]\n.br\n"
       << ".B pdf\\-translator\\-cli\n.I COMMAND\n.B \\-\\-help\n.br\n"
       << ".B pdf\\-translator\\-cli\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
       << ".SH DESCRIPTION\n"
       << "The command-line tool of the PDF translator runs the program's core without a window: it reads\n"
          "documents, renders pages, extracts and searches text, analyses page layouts and translates\n"
          "texts and whole documents with the configured engines, using the same settings files as the\n"
          "window. Pages are counted from 1. A failure prints one line on the standard error.\n"
       << ".SH COMMANDS\n";
  // The same registry and table as the terminal help, so the manual and --help stay in step
  // without a second copy of the text.
  for (const auto& [name, cmd] : CliCommands()) {
    const TCommandDoc* doc = FindDoc(name);
    // After .TP the next output line is the tag and what follows is its indented body, so the
    // usage must stay on one line.
    AOut << ".TP\n.B " << Roff(cmd.Usage) << "\n";
    // The body may not be empty, or the next request would follow the tag directly; hence the
    // fixed sentence for a command without an entry.
    AOut << Roff(doc ? doc->Description : "See the usage line.") << "\n";
    if (doc && !doc->Options.empty()) {
      // .RS and .RE indent the options one level below their command. They have to stay paired,
      // since a missing .RE would shift all later commands to the right.
      AOut << ".RS\n";
      for (const TOptionDoc& o : doc->Options) AOut << ".TP\n.B " << Roff(o.Name) << "\n" << Roff(o.Text) << "\n";
      AOut << ".RE\n";
    }
  }
  // These options belong to the tool as a whole and are not in the table, so a change to them has
  // to be made in this literal by hand.
  AOut << ".SH OPTIONS\n"
       << ".TP\n.B \\-\\-help, \\-h\nPrint the list of commands and exit.\n"
       << ".TP\n.B \\-\\-version\nPrint the version and exit.\n"
       << ".TP\n.BI COMMAND \" \\-\\-help\"\nPrint the command's usage, description and options and exit.\n"
       << ".TP\n.B \\-\\-\nEnd of options: every later argument is taken as it is (for a TEXT that starts with "
          "\\-\\-).\n"
       << ".SH EXIT STATUS\n";
  // The manual gives the full text of each status, details after the colon included, unlike the
  // short labels in PrintCliHelp.
  for (const TExitCode& e : ExitCodes) AOut << ".TP\n.B " << e.Code << "\n" << Roff(e.Text) << "\n";
  // Only "\n" ends an output line here, not the end of a C++ literal. "~/.config" may therefore
  // open a literal in mid-sentence, but a dot placed right after "\n" would be taken as a request.
  AOut << ".SH FILES\n"
       << ".TP\n.I ~/.config/pdf\\-translator/Config.ini\n"
          "The settings shared with the window: engine, languages, service keys (stored sealed, never in clear "
          "text), endpoints. A copy of the program in a writable folder of its own keeps them beside the "
          "program instead.\n"
       << ".TP\n.I ~/.local/share/pdf\\-translator/\n"
          "Files used beside the program: fonts/, tessdata, doclayout_yolo.onnx; an installed program also "
          "looks in its share/pdf\\-translator folder.\n"
       << ".SH ENVIRONMENT\n"
       << ".TP\n.B XDG_CONFIG_HOME, XDG_DATA_HOME\nWhere the settings and data folders are (defaults "
          "~/.config and ~/.local/share).\n"
       << ".SH SEE ALSO\n.BR pdf\\-translator (1)\n";
}

}  // namespace pdft::cli
