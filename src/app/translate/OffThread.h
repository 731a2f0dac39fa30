#pragma once
// Runs a blocking call (an engine request, a page composed on its own documents) on a
// thread of its own while the calling GUI thread keeps its event loop running, so the
// window repaints and buttons such as "취소" are seen. The caller decides what may be
// used meanwhile (see TCommandLock): the call itself must not touch any widget or any
// document of the window.
//
// GUI thread only (the waiting side). The call's exception is rethrown to the caller.

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace pdft {

template <class F>
auto RunOffGuiThread(F&& AFunc) -> std::invoke_result_t<F> {
  using TResult = std::invoke_result_t<F>;
  struct TShared {
    std::conditional_t<std::is_void_v<TResult>, bool, std::optional<TResult>> Value{};
    std::exception_ptr Error;
  };
  auto shared = std::make_shared<TShared>();
  QEventLoop loop;
  std::thread worker([shared, func = std::forward<F>(AFunc), &loop]() mutable {
    try {
      if constexpr (std::is_void_v<TResult>) {
        func();
        shared->Value = true;
      } else {
        shared->Value.emplace(func());
      }
    } catch (...) {
      shared->Error = std::current_exception();
    }
    // Queued: the loop quits once the GUI thread gets to it, even if it has not yet
    // started running.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::AllEvents);
  worker.join();
  if (shared->Error) std::rethrow_exception(shared->Error);
  if constexpr (!std::is_void_v<TResult>) return std::move(*shared->Value);
}

}  // namespace pdft
