/*
 * Turns plain page, link and bookmark records into the bytes of a complete PDF. Callers fill the
 * public fields, often through AddPage, and then call Build or Save. Build works in two passes: it
 * first hands out every object number, because objects refer to ones written later, then appends
 * the objects while noting their offsets for the cross-reference table. With a user password, the
 * key is set up between the passes, and strings and streams are encrypted as they are written.
 */
#pragma once
// A small PDF writer for the window tests: pages with Helvetica text lines, an outline
// tree, link annotations, an information dictionary and, optionally, the standard
// 40-bit password protection (RC4, revision 2). Header-only; the bytes it writes are
// plain enough to read in a text editor.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pdft::test {

struct TFixtureText {
  double X = 72;
  double Y = 720;  // baseline, page points (y up)
  double Size = 12;
  std::string Text;  // ASCII
};

// TargetPage decides the kind: zero or more writes a jump to that page and ignores Uri, and a
// negative value writes the URI action. A target must be below the number of pages, because it is
// used directly as an index.
struct TFixtureLink {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
  int TargetPage = -1;  // 0-based go-to target, or
  std::string Uri;      // a URI action
};

// The default size is A4 in whole points. Rotate is written as it stands, and PDF expects a
// multiple of 90.
struct TFixturePage {
  double Width = 595;
  double Height = 842;
  int Rotate = 0;
  std::vector<TFixtureText> Texts;
  std::vector<TFixtureLink> Links;
};

// Page is used directly as an index into the pages, so even a bookmark with the default 0 needs at
// least one page in the fixture.
struct TFixtureBookmark {
  std::string Title;
  int Page = 0;  // 0-based
  std::vector<TFixtureBookmark> Children;
};

class TPdfFixture {
public:
  std::vector<TFixturePage> Pages;
  std::vector<TFixtureBookmark> Bookmarks;
  // Keys are written as PDF names without escaping, so they must be plain names without the slash.
  // Values are escaped or encrypted like other strings.
  std::map<std::string, std::string> Info;
  std::string UserPassword;  // non-empty: the file is encrypted
  // Has an effect only when UserPassword is set, since that alone switches encryption on.
  std::string OwnerPassword = "owner";

  // A page with one line of text per entry, 20 points apart from the top.
  TFixturePage& AddPage(const std::vector<std::string>& ALines, double AWidth = 595, double AHeight = 842) {
    TFixturePage p;
    p.Width = AWidth;
    p.Height = AHeight;
    // The first baseline lies 72 points below the top edge: on a page 792 high the lines stand at
    // 720, 700, 680 and so on. Nothing stops them from running off the bottom.
    double y = AHeight - 72;
    for (const std::string& line : ALines) {
      p.Texts.push_back({72, y, 12, line});
      y -= 20;
    }
    Pages.push_back(std::move(p));
    // The reference lets the caller add links or a rotation, but it is valid only until Pages
    // grows again, so use it before the next AddPage.
    return Pages.back();
  }

  // Clears the output and offsets first, so it can be called repeatedly, also after the fields
  // have been changed.
  QByteArray Build() {
    FOut.clear();
    FOffsets.clear();
    const int pageCount = static_cast<int>(Pages.size());
    // Object numbers: 1 catalog, 2 pages, 3 font, then per page (page, content), then
    // annotations, outline items, outline root, info, encrypt.
    int next = 4;
    std::vector<int> pageObj(pageCount), contentObj(pageCount);
    for (int i = 0; i < pageCount; ++i) {
      pageObj[i] = next++;
      contentObj[i] = next++;
    }
    std::vector<std::vector<int>> annotObj(pageCount);
    for (int i = 0; i < pageCount; ++i)
      for (size_t k = 0; k < Pages[i].Links.size(); ++k) annotObj[i].push_back(next++);
    // One bookmark with its object number, its parent's number and its children's numbers. B
    // points into Bookmarks, which must stay unchanged while Build runs.
    struct TFlat {
      const TFixtureBookmark* B;
      int Obj;
      int Parent;
      std::vector<int> Kids;
    };
    std::vector<TFlat> flat;
    // Zero stands for "not present" here and for the two numbers below; object 0 is reserved in
    // PDF and can never be a real one.
    const int outlineRoot = Bookmarks.empty() ? 0 : next++;
    std::vector<int> rootKids;
    // Numbers the tree depth first, parent before children. The entry is reached by index and not
    // by reference, because the recursive calls append to flat and may move its elements.
    std::function<int(const TFixtureBookmark&, int)> number = [&](const TFixtureBookmark& b, int parent) {
      const int index = static_cast<int>(flat.size());
      flat.push_back({&b, next++, parent, {}});
      std::vector<int> kids;
      for (const TFixtureBookmark& c : b.Children) kids.push_back(number(c, flat[index].Obj));
      flat[index].Kids = kids;
      return flat[index].Obj;
    };
    for (const TFixtureBookmark& b : Bookmarks) rootKids.push_back(number(b, outlineRoot));
    const int infoObj = Info.empty() ? 0 : next++;
    const bool encrypt = !UserPassword.empty();
    const int encryptObj = encrypt ? next++ : 0;
    // One more than the highest number, because the table also counts entry 0. Two pages, one link
    // on the first, one bookmark, info and a password give pages 4 and 6, contents 5 and 7, link
    // 8, outline root 9, item 10, info 11 and encryption 12, so the count is 13.
    const int objCount = next;
    // A fixed input gives the same identifier on every run. It also goes into the encryption key,
    // so the trailer has to write these same bytes or readers would derive another key.
    const QByteArray id = QCryptographicHash::hash("pdf-fixture", QCryptographicHash::Md5);
    if (encrypt) SetupEncryption(id);

    FOut += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    Obj(1, "<< /Type /Catalog /Pages 2 0 R" + (outlineRoot ? " /Outlines " + Ref(outlineRoot) : std::string()) +
               " >>");
    std::string kids;
    for (int o : pageObj) kids += Ref(o) + " ";
    Obj(2, "<< /Type /Pages /Count " + std::to_string(pageCount) + " /Kids [" + kids + "] >>");
    Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pageCount; ++i) {
      const TFixturePage& p = Pages[i];
      std::string annots;
      for (int a : annotObj[i]) annots += Ref(a) + " ";
      Obj(pageObj[i], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(p.Width) + " " + Num(p.Height) +
                          "] /Rotate " + std::to_string(p.Rotate) + " /Resources << /Font << /F1 3 0 R >> >>" +
                          " /Contents " + Ref(contentObj[i]) + (annots.empty() ? "" : " /Annots [" + annots + "]") +
                          " >>");
      std::string content;
      // Each text has its own BT and ET pair, which resets the text position. Td is relative, so
      // within a shared pair the second line would be placed relative to the first.
      for (const TFixtureText& t : p.Texts)
        content += "BT /F1 " + Num(t.Size) + " Tf " + Num(t.X) + " " + Num(t.Y) + " Td (" + Escape(t.Text) +
                   ") Tj ET\n";
      Stream(contentObj[i], content);
      for (size_t k = 0; k < p.Links.size(); ++k) {
        const TFixtureLink& l = p.Links[k];
        std::string d = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + Num(l.Left) + " " +
                        Num(l.Bottom) + " " + Num(l.Right) + " " + Num(l.Top) + "]";
        if (l.TargetPage >= 0)
          d += " /Dest [" + Ref(pageObj[l.TargetPage]) + " /Fit]";
        else
          d += " /A << /S /URI /URI " + Str(annotObj[i][k], l.Uri) + " >>";
        Obj(annotObj[i][k], d + " >>");
      }
    }
    if (outlineRoot) {
      // The count covers just the top level, because items with children are written closed.
      Obj(outlineRoot, "<< /Type /Outlines /First " + Ref(rootKids.front()) + " /Last " + Ref(rootKids.back()) +
                           " /Count " + std::to_string(rootKids.size()) + " >>");
      for (const TFlat& f : flat) {
        // Finds the list the item belongs to: the root's children, or the Kids of the entry that
        // is its parent. The last return only completes the lambda, since a parent other than the
        // root is always in flat.
        const std::vector<int>& siblings =
            f.Parent == outlineRoot ? rootKids
                                    : [&]() -> const std::vector<int>& {
                                        for (const TFlat& g : flat)
                                          if (g.Obj == f.Parent) return g.Kids;
                                        return rootKids;
                                      }();
        // The search needs no end check because every item is in its parent's list. The position
        // gives the neighbours: of siblings 10, 11 and 12, item 11 gets Prev 10 and Next 12, while
        // the ends leave one out.
        size_t pos = 0;
        while (siblings[pos] != f.Obj) ++pos;
        std::string d = "<< /Title " + Str(f.Obj, f.B->Title) + " /Parent " + Ref(f.Parent) + " /Dest [" +
                        Ref(pageObj[f.B->Page]) + " /XYZ null null null]";
        if (pos > 0) d += " /Prev " + Ref(siblings[pos - 1]);
        if (pos + 1 < siblings.size()) d += " /Next " + Ref(siblings[pos + 1]);
        // A negative count marks the item as closed; its size is the number of children that
        // opening it would reveal.
        if (!f.Kids.empty())
          d += " /First " + Ref(f.Kids.front()) + " /Last " + Ref(f.Kids.back()) + " /Count -" +
               std::to_string(f.Kids.size());
        Obj(f.Obj, d + " >>");
      }
    }
    if (infoObj) {
      std::string d = "<<";
      for (const auto& [k, v] : Info) d += " /" + k + " " + Str(infoObj, v);
      Obj(infoObj, d + " >>");
    }
    // The O and U values bypass Str because this dictionary must be readable before a key exists.
    // The -44 has to match the value hashed in SetupEncryption.
    if (encrypt)
      Obj(encryptObj, "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -44 /O <" + FO.toHex().toStdString() + "> /U <" +
                          FU.toHex().toStdString() + "> >>");
    const qsizetype xref = FOut.size();
    // Each entry must be exactly 20 bytes, since readers find entry i by multiplication: ten
    // digits, a space, five digits, a space, a letter, a space and a newline. Object 1 follows the
    // 15-byte header, so its entry starts with 0000000015. Every number below objCount must have
    // been written, or its offset would come out as 0.
    FOut += "xref\n0 " + QByteArray::number(objCount) + "\n0000000000 65535 f \n";
    for (int i = 1; i < objCount; ++i) FOut += QByteArray::number(static_cast<qlonglong>(FOffsets[i])).rightJustified(10, '0') + " 00000 n \n";
    FOut += "trailer\n<< /Size " + QByteArray::number(objCount) + " /Root 1 0 R";
    if (infoObj) FOut += " /Info " + QByteArray::fromStdString(Ref(infoObj));
    if (encrypt) FOut += " /Encrypt " + QByteArray::fromStdString(Ref(encryptObj));
    FOut += " /ID [<" + id.toHex() + "> <" + id.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return FOut;
  }

  // Returns false if the file cannot be opened or written. An existing file is replaced, and Build
  // runs only once the file is open.
  bool Save(const QString& APath) {
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(Build()) >= 0;
  }

private:
  static std::string Ref(int AObj) { return std::to_string(AObj) + " 0 R"; }
  // Uses fixed notation with a point in any locale, as PDF allows neither exponents nor a decimal
  // comma: 612 becomes 612.00.
  static std::string Num(double AValue) { return QByteArray::number(AValue, 'f', 2).toStdString(); }
  // Parentheses delimit PDF strings and the backslash escapes them, so each of the three gets a
  // backslash in front.
  static std::string Escape(const std::string& AText) {
    std::string r;
    for (char c : AText) {
      if (c == '(' || c == ')' || c == '\\') r += '\\';
      r += c;
    }
    return r;
  }
  // A string of object AObj: literal when not encrypted, hex of the RC4 bytes otherwise.
  std::string Str(int AObj, const std::string& AText) {
    if (UserPassword.empty()) return "(" + Escape(AText) + ")";
    // AObj must be the object the string is written into, because its number is part of the key.
    // Hex digits need no escaping.
    return "<" + Crypt(AObj, QByteArray::fromStdString(AText)).toHex().toStdString() + ">";
  }
  // Notes the offset before appending, so it points at the object's number. Strings in the body
  // must already have gone through Str.
  void Obj(int ANum, const std::string& ABody) {
    FOffsets[ANum] = FOut.size();
    FOut += QByteArray::number(ANum) + " 0 obj\n" + QByteArray::fromStdString(ABody) + "\nendobj\n";
  }
  // Length is taken after encryption; RC4 keeps the size, so it is the same either way.
  void Stream(int ANum, const std::string& AData) {
    QByteArray data = QByteArray::fromStdString(AData);
    if (!UserPassword.empty()) data = Crypt(ANum, data);
    FOffsets[ANum] = FOut.size();
    FOut += QByteArray::number(ANum) + " 0 obj\n<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
            data + "\nendstream\nendobj\n";
  }

  // Sets up the 256-entry state from the key, then combines the data with the generated byte
  // stream by XOR, so the same call encrypts and decrypts. The key must not be empty, as its size
  // is a divisor. The cast to unsigned matters where char is signed: a high byte would otherwise
  // count as negative.
  static QByteArray Rc4(const QByteArray& AKey, const QByteArray& AData) {
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    int j = 0;
    for (int i = 0; i < 256; ++i) {
      j = (j + s[i] + static_cast<unsigned char>(AKey[i % AKey.size()])) & 0xFF;
      std::swap(s[i], s[j]);
    }
    QByteArray out(AData.size(), 0);
    int a = 0, b = 0;
    for (qsizetype k = 0; k < AData.size(); ++k) {
      a = (a + 1) & 0xFF;
      b = (b + s[a]) & 0xFF;
      std::swap(s[a], s[b]);
      out[k] = static_cast<char>(AData[k] ^ s[(s[a] + s[b]) & 0xFF]);
    }
    return out;
  }
  // Always yields 32 bytes: a longer password is cut, a shorter one is filled up from the start of
  // the table. "owner" keeps its 5 bytes and takes 27 more; an empty password becomes the whole
  // table.
  static QByteArray Pad(const std::string& APassword) {
    static const unsigned char padding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    QByteArray p = QByteArray::fromStdString(APassword).left(32);
    p.append(reinterpret_cast<const char*>(padding), 32 - p.size());
    return p;
  }
  // The order matters: FO is part of the seed for FKey, and FKey encrypts FU. Five bytes are the
  // 40 bits announced in the dictionary. The permission value goes in lowest byte first, so -44
  // adds D4 FF FF FF.
  void SetupEncryption(const QByteArray& AId) {
    const QByteArray ownerKey = QCryptographicHash::hash(Pad(OwnerPassword), QCryptographicHash::Md5).left(5);
    FO = Rc4(ownerKey, Pad(UserPassword));
    QByteArray seed = Pad(UserPassword) + FO;
    const int p = -44;
    for (int i = 0; i < 4; ++i) seed.append(static_cast<char>((p >> (8 * i)) & 0xFF));
    seed += AId;
    FKey = QCryptographicHash::hash(seed, QCryptographicHash::Md5).left(5);
    FU = Rc4(FKey, Pad(""));
  }
  // Derives a separate key per object: 5 key bytes, 3 of the object number with the lowest first,
  // and 2 for the generation, which is 0 as in the object headers. That makes 10 bytes, so the
  // hash is cut to 10 as well.
  QByteArray Crypt(int AObj, const QByteArray& AData) const {
    QByteArray k = FKey;
    k.append(static_cast<char>(AObj & 0xFF));
    k.append(static_cast<char>((AObj >> 8) & 0xFF));
    k.append(static_cast<char>((AObj >> 16) & 0xFF));
    k.append('\0');
    k.append('\0');
    return Rc4(QCryptographicHash::hash(k, QCryptographicHash::Md5).left(10), AData);
  }

  QByteArray FOut;
  std::map<int, qsizetype> FOffsets;
  QByteArray FKey, FO, FU;
};

}  // namespace pdft::test
