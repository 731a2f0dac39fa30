#pragma once
// A small hand-written AcroForm document for the form tests: text fields (one read-only,
// one limited to 3 characters), a check box, a radio group, a combo box and a list box on
// one page. Header-only so the window tests can use it too.

#include <cstdio>
#include <string>
#include <vector>
#include "support/PdfObjects.h"

namespace pdft::testing {

// A PDF file of numbered objects (1 is the catalog), with a cross-reference table.
inline std::vector<uint8_t> PdfOfObjects(const std::vector<std::string>& objs) {
  std::string out = test::JoinPdfObjects(objs);
  return std::vector<uint8_t>(out.begin(), out.end());
}

inline std::vector<uint8_t> FormDocument() {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 11 0 R 12 0 R] "
      "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 13 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 16 0 R "
      "/Resources << /Font << /Helv 13 0 R >> >> "
      "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 300 720] /P 3 0 R "
      "/DA (/Helv 12 Tf 0 g) /F 4 /MK << /BG [1 1 1] /BC [0 0 0] >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (locked) /Ff 1 /V (fixed) /Rect [72 660 300 680] /P 3 0 R "
      "/DA (/Helv 12 Tf 0 g) /F 4 >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (short) /MaxLen 3 /Rect [320 700 400 720] /P 3 0 R "
      "/DA (/Helv 12 Tf 0 g) /F 4 >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [72 620 88 636] /P 3 0 R "
      "/F 4 /MK << /CA (4) >> /DA (/ZaDb 12 Tf 0 g) /AP << /N << /Yes 14 0 R /Off 15 0 R >> >> >>",
      "<< /FT /Btn /Ff 49152 /T (color) /V /Off /Kids [9 0 R 10 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /AS /Off /Rect [72 580 88 596] /P 3 0 R /F 4 "
      "/MK << /CA (l) >> /DA (/ZaDb 12 Tf 0 g) /AP << /N << /Red 14 0 R /Off 15 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /AS /Off /Rect [100 580 116 596] /P 3 0 R /F 4 "
      "/MK << /CA (l) >> /DA (/ZaDb 12 Tf 0 g) /AP << /N << /Blue 14 0 R /Off 15 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (city) /Opt [(Seoul) (Busan)] "
      "/Rect [72 540 200 560] /P 3 0 R /DA (/Helv 12 Tf 0 g) /F 4 >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (lang) /Opt [[(en) (English)] [(ko) (Korean)]] "
      "/Rect [72 480 200 520] /P 3 0 R /DA (/Helv 12 Tf 0 g) /F 4 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length 17 >>\nstream\n0 0 0 rg 3 3 10 10 re f\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length 0 >>\nstream\n\nendstream",
      "<< /Length 44 >>\nstream\nBT /Helv 12 Tf 72 740 Td (Form sample) Tj ET\nendstream",
  };
  return PdfOfObjects(objs);
}

}  // namespace pdft::testing

namespace pdft::testing {

// A form with scripts: "total" is calculated from "a" and "b" and shown formatted ("= 5");
// "a" refuses 13; "slow" loops for ever on "loop"; "clock" counts how long Date.now()
// stays the same; the will-save action fills "stamp". One document-level script throws,
// another defines the prefix of "clock". The push button at (100, 470) sets "b" to 10 by
// a script. AOpenScript and ACloseScript are the open and will-close actions.
inline std::vector<uint8_t> ScriptFormDocument(const std::string& AOpenScript = "",
                                               const std::string& ACloseScript = "") {
  auto js = [](const std::string& ACode) { return "<< /S /JavaScript /JS (" + ACode + ") >>"; };
  auto field = [](const std::string& AName, int AY, const std::string& AExtra) {
    return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + AName + ") /Rect [72 " + std::to_string(AY) + " 300 " +
           std::to_string(AY + 20) + "] /P 3 0 R /DA (/Helv 12 Tf 0 g) /F 4 " + AExtra + " >>";
  };
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 17 0 R] /CO [6 0 R 9 0 R] "
      "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 10 0 R >> >> >> /Names << /JavaScript 11 0 R >> "
      "/AA << /WS 12 0 R /WC 13 0 R >>" +
          std::string(AOpenScript.empty() ? "" : " /OpenAction 16 0 R") + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /Helv 10 0 R >> >> "
      "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 17 0 R] >>",
      field("a", 700, "/AA << /V " + js("if (event.value == \"13\") event.rc = false;") + " >>"),
      field("b", 660, ""),
      field("total", 620,
            "/AA << /C " + js("event.value = Number(this.getField(\"a\").value) + Number(this.getField(\"b\").value);") +
                " /F " + js("event.value = \"= \" + event.value;") + " >>"),
      field("slow", 580, "/AA << /V " + js("if (event.value == \"loop\") for (;;) {}") + " >>"),
      field("stamp", 540, ""),
      field("clock", 500,
            "/AA << /C " +
                js("var t = Date.now(); var n = 0; while (Date.now() == t && n < 100000) n++; event.value = prefix + n;") +
                " >>"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Names [(broken) 14 0 R (setup) 15 0 R] >>",
      js("this.getField(\"stamp\").value = \"saved\";"),
      js(ACloseScript),
      js("throw new Error(\"broken at open\");"),
      js("var prefix = \"n=\";"),
      js(AOpenScript.empty() ? "0;" : AOpenScript),
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (ten) /Rect [90 460 150 480] /P 3 0 R /F 4 "
      "/A " + js("this.getField(\"b\").value = \"10\";") + " >>",
  };
  return PdfOfObjects(objs);
}

}  // namespace pdft::testing
