#pragma once
// Annotations of a page as far as the system reads them: link annotations with their
// actions and destinations, and widget annotations (form fields) by type. The page owns
// its TPdfAnnotationList; annotation objects are created on demand and live until the
// list is closed (CloseAnnotations, the page's ApplyChanges or Close).
// GUI thread only, like the page.

#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfTypes.h"

struct pdf_obj;

namespace pdft {

class TPdfPage;
class TPdfDocument;
class TPdfAnnotation;

enum class TPdfAnnotationLinkType : int {
  altUnsupported = 0,
  altGoto = 1,
  altRemoteGoto = 2,
  altURI = 3,
  altLaunch = 4,
  altEmbeddedGoto = 5,
};

enum class TPdfFormFieldType : int {
  fftUnknown = 0,
  fftPushButton = 1,
  fftCheckBox = 2,
  fftRadioButton = 3,
  fftComboBox = 4,
  fftListBox = 5,
  fftTextField = 6,
  fftSignature = 7,
  fftXFA = 8,
  fftXFACheckBox = 9,
  fftXFAComboBox = 10,
  fftXFAImageField = 11,
  fftXFAListBox = 12,
  fftXFAPushButton = 13,
  fftXFASignature = 14,
  fftXFATextField = 15,
};

enum class TPdfLinkGotoDestinationViewKind : int {
  lgdvUnknown = 0,
  lgdvXYZ = 1,
  lgdvFit = 2,
  lgdvFitH = 3,
  lgdvFitV = 4,
  lgdvFitR = 5,
  lgdvFitB = 6,
  lgdvFitBH = 7,
  lgdvFitBV = 8,
};

// Where a go-to link leads. Owned by whoever asked for it.
class TPdfLinkGotoDestination {
public:
  TPdfLinkGotoDestination(int APageIndex, bool AXValid, bool AYValid, bool AZoomValid, float AX, float AY, float AZoom,
                          TPdfLinkGotoDestinationViewKind AViewKind, std::vector<float> AViewParams)
      : FPageIndex(APageIndex), FXValid(AXValid), FYValid(AYValid), FZoomValid(AZoomValid), FX(AX), FY(AY),
        FZoom(AZoom), FViewKind(AViewKind), FViewParams(std::move(AViewParams)) {}
  int PageIndex() const { return FPageIndex; }
  bool XValid() const { return FXValid; }
  bool YValid() const { return FYValid; }
  bool ZoomValid() const { return FZoomValid; }
  float X() const { return FX; }
  float Y() const { return FY; }
  float Zoom() const { return FZoom; }
  TPdfLinkGotoDestinationViewKind ViewKind() const { return FViewKind; }
  const std::vector<float>& ViewParams() const { return FViewParams; }

private:
  int FPageIndex;
  bool FXValid, FYValid, FZoomValid;
  float FX, FY, FZoom;
  TPdfLinkGotoDestinationViewKind FViewKind;
  std::vector<float> FViewParams;  // at most 4
};

// A widget annotation's field. Created for every widget; nothing in the system reads
// more than its type.
class TPdfFormField {
public:
  TPdfFormField(TPdfAnnotation& AAnnotation, TPdfFormFieldType AType) : FAnnotation(AAnnotation), FType(AType) {}
  TPdfAnnotation& Annotation() const { return FAnnotation; }
  TPdfFormFieldType FieldType() const { return FType; }

private:
  TPdfAnnotation& FAnnotation;
  TPdfFormFieldType FType;
};

class TPdfAnnotation {
public:
  // Reads the subtype and, for links, the link type. Throws EPdfException when the
  // annotation's dictionary cannot be read.
  TPdfAnnotation(TPdfPage& APage, pdf_obj* AHandle);
  ~TPdfAnnotation();
  TPdfAnnotation(const TPdfAnnotation&) = delete;
  TPdfAnnotation& operator=(const TPdfAnnotation&) = delete;

  TPdfPage& Page() const { return FPage; }
  pdf_obj* Handle() const { return FHandle; }
  // The /Subtype name ("Link", "Widget", ...); empty when absent.
  const std::string& SubTypeName() const { return FSubTypeName; }
  bool IsLink() const { return FSubTypeName == "Link"; }
  bool IsWidget() const { return FSubTypeName == "Widget"; }
  TPdfAnnotationLinkType LinkType() const { return FLinkType; }
  // The annotation's /Rect in page points (Top > Bottom).
  TPdfRect Rect() const { return FRect; }
  TPdfFormField* FormField() const { return FFormField.get(); }

  // For altURI the action's URI, else empty. Does not throw.
  std::string LinkUri() const;
  // For altRemoteGoto, altLaunch and altEmbeddedGoto the action's file path, else empty.
  // Does not throw.
  std::string LinkFileName() const;
  // Fills ADestination for go-to links and answers true; false for other links or when
  // the destination names no page. For altRemoteGoto ARemoteDocument is required: without
  // it throws EPdfException "A remote goto annotation link requires a remote document";
  // when it is closed, "PDF document is not open".
  bool GetLinkGotoDestination(std::unique_ptr<TPdfLinkGotoDestination>& ADestination,
                              TPdfDocument* ARemoteDocument = nullptr) const;

private:
  TPdfPage& FPage;
  pdf_obj* FHandle;            // borrowed from the document
  pdf_obj* FAction = nullptr;  // the link's /A, borrowed
  pdf_obj* FLinkDest = nullptr;  // the link's /Dest when it has no action, borrowed
  std::string FSubTypeName;
  TPdfAnnotationLinkType FLinkType = TPdfAnnotationLinkType::altUnsupported;
  TPdfRect FRect;
  std::unique_ptr<TPdfFormField> FFormField;
};

class TPdfAnnotationList {
public:
  explicit TPdfAnnotationList(TPdfPage& APage) : FPage(APage) {}
  // Number of entries of the page's /Annots. Opens the page; throws EPdfException when
  // the document is closed.
  int Count();
  // The annotation at AIndex, created on first use. Throws EPdfArgumentOutOfRange
  // ("Index") for an index outside the page's annotations, EPdfException when closed.
  TPdfAnnotation& Items(int AIndex);
  bool AnnotationsLoaded() const;
  // Frees every annotation object. Does not throw.
  void CloseAnnotations();
  // The link annotation whose rectangle holds the page point, topmost first; nullptr when
  // none. Throws EPdfException when the document is closed.
  TPdfAnnotation* FindLinkAt(double AX, double AY);
  // The widget annotations' form fields, in annotation order (creates the objects).
  std::vector<TPdfFormField*> FormFields();

private:
  TPdfPage& FPage;
  std::vector<std::unique_ptr<TPdfAnnotation>> FItems;
};

// One clicked link: an annotation link or a web link found in the text.
class TPdfLinkInfo {
public:
  TPdfLinkInfo(TPdfAnnotation* ALinkAnnotation, std::string AWebLinkUrl)
      : FLinkAnnotation(ALinkAnnotation), FWebLinkUrl(std::move(AWebLinkUrl)) {}
  TPdfAnnotation* LinkAnnotation() const { return FLinkAnnotation; }
  const std::string& WebLinkUrl() const { return FWebLinkUrl; }
  TPdfAnnotationLinkType LinkType() const;
  std::string LinkUri() const;
  std::string LinkFileName() const;
  bool GetLinkGotoDestination(std::unique_ptr<TPdfLinkGotoDestination>& ADestination,
                              TPdfDocument* ARemoteDocument = nullptr) const;

private:
  TPdfAnnotation* FLinkAnnotation;
  std::string FWebLinkUrl;
};

// The rectangles of every web link of a page, collected once.
class TPdfPageWebLinksInfo {
public:
  // Throws EPdfException when the page cannot be opened.
  explicit TPdfPageWebLinksInfo(TPdfPage& APage);
  bool IsWebLinkAt(double AX, double AY) const;
  bool IsWebLinkAt(double AX, double AY, std::string& AUrl) const;
  // The first link (in link order, then rectangle order) with a rectangle holding the
  // point; -1 when none.
  int GetWebLinkIndex(double AX, double AY) const;

private:
  TPdfPage& FPage;
  std::vector<TPdfRectArray> FWebLinksRects;
};

}  // namespace pdft
