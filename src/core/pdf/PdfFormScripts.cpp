// The form's JavaScript (MuPDF's mujs): document-level scripts, the open action, the
// fields' keystroke, validate, calculate and format actions, and the will-save and
// will-close actions.
//
// mujs has no limit on how long a script runs, and a loop that neither allocates nor calls
// out never returns to this program. So every piece of work that may run a script is
// first tried in a forked copy of the process, which is killed when it has not finished
// within KFormScriptBudget. Only work that finished there is then done here, on the same
// state; the scripts see the same clock in both runs (gettimeofday below), and mujs's
// random numbers come from its own state, so the second run takes the same course. A
// script that runs too long switches the document's scripts off and is said in Korean.
//
// Between those pieces of work the document holds no script engine (pdf_document.js is
// empty), so drawing, loading pages and saving never run a script unguarded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"

namespace pdft {
namespace {

// The wall clock that scripts read, in milliseconds since 1970; negative: the real one.
thread_local double GScriptClock = -1;

}  // namespace
}  // namespace pdft

// mujs reads the time for Date through gettimeofday. While a script runs, the thread that
// runs it sees the clock frozen at the moment the work began; everyone else, and that
// thread at other times, sees the real clock.
extern "C" int gettimeofday(struct timeval* __restrict ATime, void* __restrict AZone) noexcept {
  if (ATime && pdft::GScriptClock >= 0) {
    const double ms = pdft::GScriptClock;
    ATime->tv_sec = static_cast<time_t>(ms / 1000);
    ATime->tv_usec = static_cast<suseconds_t>(std::fmod(ms, 1000.0) * 1000);
    return 0;
  }
  return static_cast<int>(syscall(SYS_gettimeofday, ATime, AZone));
}

namespace pdft {

using mu::MuTry;

namespace {

bool IsScript(fz_context* ctx, pdf_obj* AAction) {
  return pdf_name_eq(ctx, pdf_dict_get(ctx, AAction, PDF_NAME(S)), PDF_NAME(JavaScript));
}

// A field (or one of its kids) with a script action. ABudget bounds the walk over a
// damaged, cyclic field tree.
bool FieldHasScripts(fz_context* ctx, pdf_obj* AField, int ADepth, int& ABudget) {
  if (ADepth > 32 || --ABudget < 0 || !pdf_is_dict(ctx, AField)) return false;
  if (pdf_dict_get(ctx, AField, PDF_NAME(AA)) || IsScript(ctx, pdf_dict_get(ctx, AField, PDF_NAME(A)))) return true;
  pdf_obj* kids = pdf_dict_get(ctx, AField, PDF_NAME(Kids));
  for (int i = 0, n = pdf_array_len(ctx, kids); i < n; ++i)
    if (FieldHasScripts(ctx, pdf_array_get(ctx, kids, i), ADepth + 1, ABudget)) return true;
  return false;
}

bool DocumentHasScripts(fz_context* ctx, pdf_document* ADoc) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, ADoc), PDF_NAME(Root));
  if (pdf_dict_getp(ctx, root, "Names/JavaScript") || pdf_dict_get(ctx, root, PDF_NAME(AA)) ||
      IsScript(ctx, pdf_dict_gets(ctx, root, "OpenAction")))
    return true;
  pdf_obj* fields = pdf_dict_getp(ctx, root, "AcroForm/Fields");
  int budget = 100000;
  for (int i = 0, n = pdf_array_len(ctx, fields); i < n; ++i)
    if (FieldHasScripts(ctx, pdf_array_get(ctx, fields, i), 0, budget)) return true;
  return false;
}

double WallClockMs() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

enum class TTrial { ttFinished, ttOverran, ttNoCopy };

// Runs AWork in a forked copy of the process: finished within the budget, overran (the
// copy is killed; also when it died), or no copy could be made. MuPDF's locks are all held
// across the fork, so the copy never inherits one that another thread had taken.
TTrial TriedInCopy(const std::function<void()>& AWork) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return TTrial::ttNoCopy;
  fz_context* ctx = mu::Ctx();
  for (int i = 0; i < FZ_LOCK_MAX; ++i) fz_lock(ctx, i);
  const pid_t pid = fork();
  for (int i = FZ_LOCK_MAX - 1; i >= 0; --i) fz_unlock(ctx, i);
  if (pid == 0) {
    close(fds[0]);
    try {
      AWork();
    } catch (...) {
    }
    const char done = 1;
    if (write(fds[1], &done, 1) != 1) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return TTrial::ttNoCopy;
  }
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + KFormScriptBudget;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      char c = 0;
      finished = read(fds[0], &c, 1) == 1;
    }
    break;
  }
  close(fds[0]);
  if (!finished) kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return finished ? TTrial::ttFinished : TTrial::ttOverran;
}

// Sets the frozen script clock for one piece of work and the engine for its real run.
class TScriptScope {
public:
  TScriptScope(pdf_document* ADoc, pdf_js* AScripts) : FDoc(ADoc) {
    GScriptClock = WallClockMs();
    FDoc->js = AScripts;
  }
  ~TScriptScope() {
    FDoc->js = nullptr;
    GScriptClock = -1;
  }
  TScriptScope(const TScriptScope&) = delete;
  TScriptScope& operator=(const TScriptScope&) = delete;

private:
  pdf_document* FDoc;
};

const char* KScriptsStopped =
    "양식 스크립트가 제한 시간(2초) 안에 끝나지 않아 이 문서의 스크립트를 껐습니다. 양식은 스크립트 없이 계속 "
    "쓸 수 있습니다.";
const char* KScriptsNoCopy =
    "양식 스크립트를 안전하게 실행할 수 없어(프로세스를 만들지 못함) 이 문서의 스크립트를 껐습니다. 양식은 "
    "스크립트 없이 계속 쓸 수 있습니다.";

const char* TrialMessage(TTrial ATrial) { return ATrial == TTrial::ttNoCopy ? KScriptsNoCopy : KScriptsStopped; }

}  // namespace

void TPdfDocument::EnableFormScripts() {
  pdf_document* doc = FDocument;
  bool has = false;
  MuTry([&](fz_context* ctx) { has = DocumentHasScripts(ctx, doc); });
  if (!has) return;
  // The document-level scripts run when the engine starts, then the open action. A script
  // that fails is reported by MuPDF and skipped; the document opens all the same.
  auto start = [doc] {
    MuTry([&](fz_context* ctx) {
      pdf_enable_js(ctx, doc);
      pdf_obj* open = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OpenAction");
      if (!doc->js || !IsScript(ctx, open)) return;
      char* code = pdf_load_stream_or_string_as_utf8(ctx, pdf_dict_get(ctx, open, PDF_NAME(JS)));
      fz_try(ctx) { pdf_js_execute(doc->js, "Document/OpenAction", code, nullptr); }
      fz_always(ctx) { fz_free(ctx, code); }
      fz_catch(ctx) {}
    });
  };
  TScriptScope clock(doc, nullptr);
  const TTrial trial = TriedInCopy(start);
  if (trial != TTrial::ttFinished) {
    FFormScriptMessage = TrialMessage(trial);
    return;
  }
  start();
  FScripts = doc->js;
}

bool TPdfDocument::RunFormScripted(const std::function<void()>& AWork) {
  if (!FScripts || !FDocument) {
    AWork();
    return true;
  }
  pdf_document* doc = FDocument;
  pdf_js* scripts = FScripts;
  TTrial trial;
  {
    TScriptScope clock(doc, nullptr);
    trial = TriedInCopy([&] {
      doc->js = scripts;
      AWork();
    });
    if (trial == TTrial::ttFinished) {
      doc->js = scripts;
      AWork();
    }
  }
  if (trial == TTrial::ttFinished) return true;
  // Too long: the work is done without the scripts, which stay off for this document.
  DropFormScripts();
  AWork();
  FFormScriptMessage = TrialMessage(trial);
  if (OnFormScriptMessage) OnFormScriptMessage(*this, FFormScriptMessage);
  return false;
}

void TPdfDocument::DropFormScripts() {
  if (!FScripts || !FDocument) {
    FScripts = nullptr;
    return;
  }
  pdf_document* doc = FDocument;
  doc->js = FScripts;
  FScripts = nullptr;
  MuTry([&](fz_context* ctx) { pdf_disable_js(ctx, doc); });
  doc->js = nullptr;
}

void TPdfDocument::RunDocumentScriptEvent(bool AWillSave) {
  if (!FScripts) return;
  pdf_document* doc = FDocument;
  RunFormScripted([&] {
    MuTry([&](fz_context* ctx) {
      if (AWillSave)
        pdf_document_event_will_save(ctx, doc);
      else
        pdf_document_event_will_close(ctx, doc);
    });
    // Fields the action changed get new appearances.
    for (auto& page : FPages)
      if (page && page->IsLoaded()) page->ApplyChanges();
  });
}

void TPdfDocument::RunWidgetAction(int APageIndex, int AWidgetIndex, TPdfWidgetAction AAction) {
  if (!FDocument || APageIndex < 0 || APageIndex >= PageCount()) return;
  pdf_annot* widget = nullptr;
  bool has = false;
  try {
    TPdfPage& page = Pages(APageIndex);
    page.Open();
    pdf_annot* w = nullptr;
    int index = 0;
    MuTry([&](fz_context* ctx) {
      for (w = pdf_first_widget(ctx, page.MuPdfPage()); w && index < AWidgetIndex; w = pdf_next_widget(ctx, w)) ++index;
      if (!w) return;
      pdf_obj* obj = pdf_annot_obj(ctx, w);
      const char* key = AAction == TPdfWidgetAction::waUp ? "U" : AAction == TPdfWidgetAction::waFocus ? "Fo" : "Bl";
      has = pdf_dict_gets(ctx, pdf_dict_get(ctx, obj, PDF_NAME(AA)), key) ||
            (AAction == TPdfWidgetAction::waUp && pdf_dict_get(ctx, obj, PDF_NAME(A)));
    });
    widget = w;
  } catch (const EPdfException&) {
    return;
  }
  if (!widget || !has) return;
  // Whether the action changed a field: the fields before and after tell.
  auto values = [this] {
    std::vector<std::string> out;
    for (const auto& f : GetFormFields()) out.push_back(f.Name + '\n' + f.Value);
    return out;
  };
  const std::vector<std::string> before = values();
  RunFormScripted([&] {
    MuTry([&](fz_context* ctx) {
      switch (AAction) {
        case TPdfWidgetAction::waUp: pdf_annot_event_up(ctx, widget); break;
        case TPdfWidgetAction::waFocus: pdf_annot_event_focus(ctx, widget); break;
        case TPdfWidgetAction::waBlur: pdf_annot_event_blur(ctx, widget); break;
      }
    });
    for (auto& page : FPages)
      if (page && page->IsLoaded()) page->ApplyChanges();
  });
  if (values() == before) return;
  FFormModified = true;
  if (OnFormInvalidate)
    for (auto& page : FPages)
      if (page && page->IsLoaded()) OnFormInvalidate(*this, *page, TPdfRect::New(-1e5, 1e5, 1e5, -1e5));
}

}  // namespace pdft
