#include "app/AppIdentity.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "app/QtText.h"
#include "core/common/Version.h"

// Outside any namespace, as the resource system needs it.
static void InitIconResources() { Q_INIT_RESOURCE(appicons); }

namespace pdft {

namespace {

int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe means a close is already pending.
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

}  // namespace

QIcon ApplicationIcon() {
  InitIconResources();
  QIcon builtIn;
  for (int size : {48, 128, 256}) builtIn.addFile(QStringLiteral(":/icons/pdf-translator-%1.png").arg(size));
  return QIcon::fromTheme(QStringLiteral("pdf-translator"), builtIn);
}

void SetApplicationIdentity() {
  QApplication::setApplicationName(QStringLiteral("pdf-translator"));
  QApplication::setApplicationVersion(FromUtf8(AppVersion()));
  QGuiApplication::setDesktopFileName(QStringLiteral("pdf-translator"));
  QApplication::setWindowIcon(ApplicationIcon());
}

void CloseWindowsOnTerminationSignals() {
  if (SignalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buffer[16];
    while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    QApplication::closeAllWindows();
    // A window that refuses to close (a modal question) still lets the program end.
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace pdft
