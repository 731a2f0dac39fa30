#pragma once
// Page objects: what a page is drawn from, as one flat list of text, path, image, shading
// and form objects in page order (forms carry their own children). The list is read from
// a page's content through MuPDF (PdfPageObjectReader.cpp); the records here carry no MuPDF
// types, so the pipeline and the window can hold them. An object is immutable once read and
// may outlive the page and the document it came from (paths keep their segments, images
// keep a reference to their decoded image), which is what copying a path or an image of a
// source page onto a translated page needs.
//
// Coordinates are page points (PDF user space, y upwards).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfTypes.h"

struct fz_image;

namespace pdft {

class TPdfFont;
class TPdfPageObject;

// A font of some document (the font loaded for writing, or the font of a text object read
// from a page). Shared, so a TFontInfo copied around keeps it alive.
using TPdfFontHandle = std::shared_ptr<TPdfFont>;
// An object read from a page; valid after the page changed or closed.
using TPdfPageObjectHandle = std::shared_ptr<const TPdfPageObject>;

// The affine matrix [a b c d e f] of PDF: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct TPdfMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const TPdfMatrix&) const = default;
};

enum class TPageObjectType : int {
  potUnknown = 0,
  potText = 1,
  potPath = 2,
  potImage = 3,
  potShading = 4,
  potForm = 5,
};

// Font, size, colours and matrix of a text object, or what a text is to be written with.
struct TFontInfo {
  TPdfFontHandle Font;
  std::string FontName;
  float FontSize = 0;  // size before the matrix; Matrix.a * FontSize is the effective width size
  int32_t RenderMode = 0;
  int32_t FontWeight = 0;  // text read from a page: 700 when its font is bold, else 400
  bool Italic = false;     // text read from a page: its font is italic or slanted
  uint32_t FillR = 0, FillG = 0, FillB = 0, FillA = 0;
  uint32_t StrokeR = 0, StrokeG = 0, StrokeB = 0, StrokeA = 0;
  TPdfMatrix Matrix;
};

// Segment kinds of a path, numbered as PDF libraries usually number them.
enum class TPdfPathSegmentType : int {
  pstLineTo = 0,
  pstBezierTo = 1,
  pstMoveTo = 2,
};

struct TPdfPathSegment {
  TPdfPathSegmentType Type = TPdfPathSegmentType::pstMoveTo;
  TPdfPoint Point;
  bool Close = false;  // the figure is closed after this segment
};

// 0 ... 255 per channel.
struct TPdfColor {
  uint32_t R = 0, G = 0, B = 0, A = 255;
  bool operator==(const TPdfColor&) const = default;
};

enum class TPdfFillMode : int { pfmNone = 0, pfmAlternate = 1, pfmWinding = 2 };

// One object of a page. Fields that do not apply to the object's type stay default.
class TPdfPageObject {
public:
  TPageObjectType Type = TPageObjectType::potUnknown;
  TPdfRect Bounds;            // (Left, Top, Right, Bottom), Top > Bottom
  TPdfMatrix Matrix;          // text: text space to page; path: path space to page; image: unit square to page
  bool Active = true;

  // Text: the characters as the text layer would show them (a blank where the glyph
  // positions leave a word gap), its font, size, render mode and colours.
  std::string Text;
  TFontInfo Font;
  // Text: one big delimiter or operator of a math extension font ("(" drawn at \Big size,
  // a display sum), whose Bounds are its outline's box, not the font's line height: it
  // hangs far below its origin. Its Text is the character it stands for, or empty.
  bool InkBounds = false;

  // Path: segments in the path's own coordinates (before Matrix) and how it is painted.
  std::vector<TPdfPathSegment> Segments;
  TPdfColor FillColor;
  TPdfColor StrokeColor;
  TPdfFillMode FillMode = TPdfFillMode::pfmNone;
  bool Stroke = false;
  float StrokeWidth = 1;
  int LineCap = 0;   // 0 butt, 1 round, 2 square
  int LineJoin = 0;  // 0 miter, 1 round, 2 bevel
  std::vector<float> DashArray;
  float DashPhase = 0;

  // Image: its pixel size and the decoded image (shared; see GetObjectBitmap).
  int ImageWidth = 0;
  int ImageHeight = 0;
  std::shared_ptr<fz_image> Image;
  // The image XObject it was drawn from (the document's identity and the object number),
  // so a copy can carry the source's own stream, filters, colour space and masks; 0 for
  // inline images and images found where the XObject could not be told for certain.
  const void* SourceDocument = nullptr;
  int SourceObject = 0;

  // Form: the objects inside it, in order.
  std::vector<TPdfPageObjectHandle> Children;
};

class TPdfPage;

// The objects of the page's content in page order. Throws EPdfException when the page
// cannot be opened or its content cannot be interpreted at all.
std::vector<TPdfPageObjectHandle> ReadPageObjects(TPdfPage& APage);

// Whether a form object holds, at any depth, a path or an image. False for null and for
// objects that are not forms.
bool FormContainsImage(const TPdfPageObjectHandle& AFormObj);

// The image object's own pixels as a BGRA bitmap; an empty bitmap when the object is not an
// image or cannot be decoded. Does not throw.
TBitmap ImageObjectBitmap(const TPdfPageObject& AObject);

}  // namespace pdft
