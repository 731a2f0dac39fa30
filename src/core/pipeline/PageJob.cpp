#include "core/pipeline/PageJob.h"

#include <exception>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfPageSharing.h"
#include "core/pipeline/PageCreator.h"

namespace pdft {

TFrameGeometry CaptureGeometry(const TPdfPageFrame& AFrame, int AScrollBarExtent) {
  TFrameGeometry g;
  g.Headless = AFrame.Headless();
  g.ClientWidth = AFrame.ClientWidth();
  g.ClientHeight = AFrame.ClientHeight();
  g.DpiX = AFrame.PixelsPerInchX();
  g.DpiY = AFrame.PixelsPerInchY();
  g.VertBarWidth = AScrollBarExtent;
  g.HorzBarHeight = AScrollBarExtent;
  g.ScaleMode = AFrame.ScaleMode();
  g.ZoomPercentage = AFrame.ZoomPercentage();
  g.Rotation = AFrame.Rotation();
  g.PageShadowColor = AFrame.PageShadowColor();
  g.PageShadowSize = AFrame.PageShadowSize();
  g.PageShadowPadding = AFrame.PageShadowPadding();
  g.HorzScrollPos = AFrame.HorzScrollPos();
  g.VertScrollPos = AFrame.VertScrollPos();
  g.DrawX = AFrame.DrawX();
  g.DrawY = AFrame.DrawY();
  return g;
}

void ApplyGeometry(TPdfPageFrame& AFrame, const TFrameGeometry& AGeometry) {
  AFrame.SetPixelsPerInch(AGeometry.DpiX, AGeometry.DpiY);
  AFrame.SetScrollBarExtent(AGeometry.VertBarWidth, AGeometry.HorzBarHeight);
  AFrame.SetPageShadowColor(AGeometry.PageShadowColor);
  AFrame.SetPageShadowSize(AGeometry.PageShadowSize);
  AFrame.SetPageShadowPadding(AGeometry.PageShadowPadding);
  AFrame.SetRotation(AGeometry.Rotation);
  AFrame.SetScaleMode(AGeometry.ScaleMode);
  AFrame.SetZoomPercentage(AGeometry.ZoomPercentage);
  if (AGeometry.Headless)
    AFrame.SetClientSize(0, 0);
  else
    AFrame.SetClientSize(AGeometry.ClientWidth, AGeometry.ClientHeight);
  AFrame.ScrollContentTo(AGeometry.HorzScrollPos, AGeometry.VertScrollPos);
}

std::vector<uint8_t> ExtractPage(TPdfDocument& ASource, int AIndex) {
  TPdfDocument copy;
  if (!copy.NewDocument()) throw EPdfException("Cannot create a document");
  if (!copy.ImportPagesByIndex(ASource, {AIndex})) throw EPdfException("Cannot copy the page");
  // The copy's images name their originals, so the composed page can share them again;
  // its fonts too, so the worker knows the fonts it has seen without reading them again.
  TagSourceImages(copy, 0, ASource, AIndex);
  TagSourceFonts(copy, 0, ASource, AIndex);
  copy.SetMergeDuplicatesOnSave(false);
  // Read back by the page's worker at once; the output compresses what it writes of it.
  copy.SetCompressOnSave(false);
  return copy.SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity);
}

TPageJobResult ComposePage(const TPageJobInput& AInput) {
  TPageJobResult result;
  // The cancel also stops the PDF work of the page (loading, drawing, reading its text),
  // so a page that is slow to interpret ends within seconds; an ordinary page whose
  // requests were cut short is still composed with what was translated.
  TPdfInterruptScope scope(AInput.Cancel.get(), std::chrono::milliseconds::zero(), KCancelGrace);
  try {
    TPdfPageFrame source;
    source.Document().LoadFromBytes(AInput.SourcePage);
    // The composer reads both the text layer and the objects of the page: one pass over
    // its content gives both.
    source.Document().SetReadObjectsWithText(true);
    source.DocumentChanged();
    ApplyGeometry(source, AInput.Geometry);

    TPdfPageFrame target;
    ApplyGeometry(target, AInput.Geometry);
    target.Document().NewDocument();
    target.DocumentChanged();
    target.LoadFont(AInput.Settings.FontFile);
    target.SetFontFaceTags(true);
    target.Document().SetMergeDuplicatesOnSave(false);

    const TPageJobSettings& s = AInput.Settings;
    TPageCreator creator(source, target);
    creator.SetPageNumber(1);
    creator.SetTranslationEngine(s.Option.EngineInfo.Engine);
    creator.SetEngineInfo(s.Option.EngineInfo);
    creator.SetEndpoints(s.Option.Endpoints);
    creator.SetLanguagePair(s.Option.LanguagePair);
    creator.SetFontName(s.FontFile);
    creator.SetLanguageScale(s.LanguageScale);
    if (s.ShiftFromCropBox) {
      float left = 0, bottom = 0, right = 0, top = 0;
      source.GetCropBox(left, bottom, right, top);
      creator.SetShiftX(-left);
      creator.SetShiftY(-bottom);
    } else {
      creator.SetShiftX(s.ShiftX);
      creator.SetShiftY(s.ShiftY);
    }
    creator.SetYOLOMode(s.YoloModel);
    creator.SetLayoutMethod(s.LayoutMethod);
    if (s.PDFFontSize > 0) creator.SetPDFFontSize(s.PDFFontSize);
    creator.SetFigure(s.Figure);
    creator.SetTable(s.Table);
    creator.SetNoFormImage(s.NoFormImage);
    if (s.Ocr) creator.SetScannedPageOcr(*s.Ocr);
    creator.SetCancelFlag(AInput.Cancel.get());

    result.Success = creator.Execute();
    result.Message = creator.Message();
    result.Rects = creator.PDFRects();
    result.Report = creator.Report();
    // The copy may place the page a few pixels apart from the view (a different
    // client rounding); the blocks are given in the view's own pixels.
    const double dx = AInput.Geometry.DrawX - source.DrawX();
    const double dy = AInput.Geometry.DrawY - source.DrawY();
    if (dx != 0 || dy != 0)
      for (TTextRect& r : result.Rects) {
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
      }
    if (target.PageCount() > 0 && AInput.Writer) {
      // What the writers still hold goes into the page first, as a save would write it.
      // The writer replaces the face-tagged fonts by the merged fonts of their faces.
      target.SetSubsetTaggedFonts(false);
      target.Document().PrepareForSave();
      result.Streamed = AInput.Writer->SerializePage(target.Document(), target.PageCount() - 1, AInput.WriterForm);
    } else if (target.PageCount() > 0) {
      result.Page = target.Document().SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity);
    }
  } catch (const std::exception& e) {
    result = TPageJobResult{};
    result.Failed = true;
    result.Message = e.what();
    result.Report.Cancelled = scope.Interrupted();
  }
  return result;
}

bool AppendComposedPage(TPdfDocument& ATarget, const std::vector<uint8_t>& APage) {
  return AppendSharedPage(ATarget, APage);
}

}  // namespace pdft
