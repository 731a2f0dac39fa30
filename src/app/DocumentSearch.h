#pragma once
// The search box across the whole document: Enter, F3 and the search button go to the
// next hit (Shift+F3 to the previous one), page after page and round again; the status bar
// shows "N / M" or "검색 결과가 없습니다.". The hits are found on a thread of their own over
// a second copy of the document, so that a long document keeps the window responsive;
// typing in the search box, or another document, interrupts that search.
//
// GUI thread only, except FindInDocumentFile.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdft {

class TfrmMain;

struct TSearchHit {
  int PageIndex = 0;  // 0-based
  int CharIndex = 0;
  int Count = 0;
};

// Every hit of AText in the document file, in page order; nullopt when ACancel was set
// before the end. Throws EPdfException when the file cannot be opened. Any thread.
std::optional<std::vector<TSearchHit>> FindInDocumentFile(const std::string& AFileName, const std::string& APassword,
                                                          const std::string& AText, bool AMatchCase,
                                                          bool AMatchWholeWord, const std::atomic<bool>& ACancel);

class TDocumentSearch : public QObject {
  Q_OBJECT
public:
  explicit TDocumentSearch(TfrmMain& AMain);
  ~TDocumentSearch() override;

  // The document now open (empty: none); the hits found so far are forgotten.
  void SetDocument(const QString& AFileName, const std::string& APassword);
  // Goes to the next (AForward) or previous hit of the search box's text, counted from
  // the hit shown last when it is on the page on screen, else from that page.
  void Step(bool AForward);
  // The search text changed: a running search stops, the hits are forgotten.
  void TextChanged();

  int HitCount() const { return static_cast<int>(FHits.size()); }
  // 0-based index of the hit shown, -1 when none.
  int CurrentHit() const { return FIndex; }
  bool Running() const { return FRunning; }
  static QString NotFoundMessage();

private:
  void Cancel();
  void ShowHit();

  TfrmMain& FMain;
  QString FFileName;
  std::string FPassword;
  QString FText;  // the text FHits belong to
  bool FValid = false;
  std::vector<TSearchHit> FHits;
  int FIndex = -1;
  bool FRunning = false;
  int FSerial = 0;  // changes with every document and every text
  std::shared_ptr<std::atomic<bool>> FCancel;
};

}  // namespace pdft
