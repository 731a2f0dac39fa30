/*
 * Step drives the search: it highlights the page on screen, and when the stored hits do not belong
 * to the current text it runs FindInDocumentFile off the GUI thread, then picks a hit and lets
 * ShowHit display it. The worker shares only the cancel flag with this object; file name, password
 * and text are copied into it. The object can be re-entered while Step waits for the worker, so
 * FRunning blocks a second search and FSerial tells whether the result is still wanted.
 */
#include "app/DocumentSearch.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/QtText.h"
#include "app/translate/OffThread.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

std::optional<std::vector<TSearchHit>> FindInDocumentFile(const std::string& AFileName, const std::string& APassword,
                                                          const std::string& AText, bool AMatchCase,
                                                          bool AMatchWholeWord, const std::atomic<bool>& ACancel) {
  std::vector<TSearchHit> hits;
  // A newer search (or another document) stops this one inside a slow page too.
  TPdfInterruptScope scope(&ACancel);
  TPdfDocument doc;
  try {
    doc.LoadFromFile(AFileName, APassword);
  } catch (const EPdfException&) {
    // Cancelling can make the load itself fail; that counts as an interruption, not as a file that
    // cannot be opened.
    if (ACancel) return std::nullopt;
    throw;
  }
  const int count = doc.PageCount();
  for (int i = 0; i < count; ++i) {
    if (ACancel) return std::nullopt;
    try {
      TPdfPage& page = doc.Pages(i);
      if (page.BeginFind(AText, AMatchCase, AMatchWholeWord)) {
        int index = 0;
        int n = 0;
        while (page.FindNext(index, n)) hits.push_back({i, index, n});
      }
      page.EndFind();
      // The text layers of pages already searched are not needed again.
      page.Close();
    } catch (const EPdfException&) {
      // A damaged page has no hits; the others are still searched.
    }
  }
  // A cancel during the last page may have surfaced as an exception swallowed above, so the flag
  // is checked again before the hits are passed off as complete.
  if (ACancel) return std::nullopt;
  return hits;
}

TDocumentSearch::TDocumentSearch(TfrmMain& AMain) : QObject(&AMain), FMain(AMain) {
  setObjectName(QStringLiteral("DocumentSearch"));
}

TDocumentSearch::~TDocumentSearch() { Cancel(); }

QString TDocumentSearch::NotFoundMessage() { return QStringLiteral("검색 결과가 없습니다."); }

// The worker holds its own reference to the flag, so dropping ours here does not free it while it
// is still being read.
void TDocumentSearch::Cancel() {
  if (FCancel) *FCancel = true;
  FCancel.reset();
}

void TDocumentSearch::SetDocument(const QString& AFileName, const std::string& APassword) {
  Cancel();
  // Makes a Step still waiting for its worker discard the result, even if the worker finished
  // before it saw the flag.
  ++FSerial;
  FFileName = AFileName;
  FPassword = APassword;
  FValid = false;
  FHits.clear();
  FIndex = -1;
}

void TDocumentSearch::TextChanged() {
  Cancel();
  ++FSerial;
  FValid = false;
  FHits.clear();
  FIndex = -1;
}

void TDocumentSearch::Step(bool AForward) {
  TPdfControl* view = FMain.PdfViewC;
  const QString text = FMain.EditSearch->text();
  if (!FMain.DocumentOpen() || text.isEmpty() || FFileName.isEmpty()) return;
  // The hits of the page on screen, at once.
  view->HightlightText(text, false, false);
  if (FRunning) return;
  QLabel* status = FMain.StatusPanels[4];
  if (!FValid || FText != text) {
    // Remembered before the wait and compared after it. Each search gets a fresh flag, because the
    // old one stays set for the worker that may still read it.
    const int serial = ++FSerial;
    Cancel();
    FCancel = std::make_shared<std::atomic<bool>>(false);
    status->setText(QStringLiteral("검색 중입니다..."));
    std::optional<std::vector<TSearchHit>> hits;
    FRunning = true;
    try {
      hits = RunOffGuiThread([file = ToUtf8(FFileName), password = FPassword, t = ToUtf8(text), cancel = FCancel] {
        return FindInDocumentFile(file, password, t, false, false, *cancel);
      });
    } catch (const std::exception& e) {
      FRunning = false;
      status->setText(QStringLiteral("검색하지 못했습니다: ") + FromUtf8(e.what()));
      return;
    }
    FRunning = false;
    // Interrupted (typing, another document): the newer state decides.
    if (!hits || serial != FSerial) {
      if (status->text() == QStringLiteral("검색 중입니다...")) status->clear();
      return;
    }
    FHits = std::move(*hits);
    FText = text;
    FValid = true;
    FIndex = -1;
  }
  const int n = HitCount();
  if (n == 0) {
    status->setText(NotFoundMessage());
    return;
  }
  const int page = view->PageIndex();
  int next = -1;
  // Steps on from the last hit and wraps at both ends. With 5 hits, forward from index 4 gives (4
  // + 1) % 5 = 0, and back from index 0 gives (0 + 4) % 5 = 4.
  if (FIndex >= 0 && FIndex < n && FHits[static_cast<size_t>(FIndex)].PageIndex == page) {
    next = (FIndex + (AForward ? 1 : n - 1)) % n;
  } else if (AForward) {
    // The user has turned to another page, or no hit was shown yet: start from the page on screen.
    // With hits on pages 2, 5, 5 and 9 and page 6 showing, forward picks index 3 and backward
    // index 2. From page 10 forward finds none at or after it and keeps the preset 0, which wraps
    // round.
    next = 0;
    for (int i = 0; i < n; ++i)
      if (FHits[static_cast<size_t>(i)].PageIndex >= page) {
        next = i;
        break;
      }
  } else {
    next = n - 1;
    for (int i = n - 1; i >= 0; --i)
      if (FHits[static_cast<size_t>(i)].PageIndex <= page) {
        next = i;
        break;
      }
  }
  FIndex = next;
  ShowHit();
}

// Needs a valid FIndex. The page is changed first, because the selection and the rectangles below
// refer to the page on screen.
void TDocumentSearch::ShowHit() {
  TPdfControl* view = FMain.PdfViewC;
  const TSearchHit& hit = FHits[static_cast<size_t>(FIndex)];
  // PageIndex counts from 0, SetPageNumber from 1.
  if (view->PageIndex() != hit.PageIndex) view->SetPageNumber(hit.PageIndex + 1);
  view->HightlightText(FText, false, false);
  view->SelectText(hit.CharIndex, hit.Count);
  // The hit into view, inside the scroll box around the page.
  if (TPdfPage* page = view->CurrentPage()) {
    const TPdfRectArray rects = page->GetTextRects(hit.CharIndex, hit.Count);
    if (!rects.empty()) {
      const QRect r = view->PageToDevice(rects.front());
      // The rectangle is relative to the view, so the view's own position is added. The vertical
      // margin is twice the hit's height but at least 50 pixels: a height of 40 gives 80, a height
      // of 12 gives 50.
      FMain.ScrollBox->ensureVisible(view->x() + r.center().x(), view->y() + r.center().y(), 50,
                                     std::max(50, r.height() * 2));
    }
  }
  FMain.StatusPanels[4]->setText(QStringLiteral("%1 / %2").arg(FIndex + 1).arg(HitCount()));
}

}  // namespace pdft
