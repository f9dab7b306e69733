#include "window/AutomationChannel.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdio>

#include "app/AutomationArgs.h"

namespace window {

AutomationChannel::AutomationChannel(app::App& app, std::function<void()> afterCommand, std::function<bool()> busy,
                                     QObject* parent)
    : QObject(parent), app_(app), afterCommand_(std::move(afterCommand)) {
  hooks_.busy = std::move(busy);
  // While settling, the toolkit keeps running: pages load, scripts answer, the window paints.
  hooks_.wait = [this](int ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    app_.rt->http().Wait(1);
  };
  notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadInput(); });
}

void AutomationChannel::ReadInput() {
  char chunk[65536];
  const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    inputEnded_ = true;
    notifier_->setEnabled(false);
  } else {
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  Drain();
}

void AutomationChannel::Drain() {
  // A command that settles runs the event loop, which may read more input: that
  // input waits here, so commands never nest and replies keep their order.
  if (draining_ || finished_) return;
  draining_ = true;
  for (;;) {
    const auto nl = buffer_.find('\n');
    if (nl == std::string::npos) break;
    std::string line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    QElapsedTimer took;
    took.start();
    // Nothing a line holds may throw out of this slot into the toolkit.
    std::string reply = app::automation::Guarded([&] {
      std::string r = windowOps ? windowOps(line) : std::string();
      return r.empty() ? app::HandleAutomationLine(app_, line, hooks_) : r;
    });
    if (onHandled)
      app::automation::Guarded([&] {
        onHandled(line, took.nsecsElapsed() / 1e6);
        return std::string();
      });
    if (!reply.empty()) {
      reply += '\n';
      std::fwrite(reply.data(), 1, reply.size(), stdout);
      std::fflush(stdout);
    }
    if (afterCommand_) afterCommand_();
    if (app_.rt->quitRequested()) break;
  }
  draining_ = false;
  if (inputEnded_ && !app_.rt->quitRequested() && !buffer_.empty()) {
    // A last command without its newline still counts.
    buffer_ += '\n';
    Drain();
    return;
  }
  if (app_.rt->quitRequested() || inputEnded_) Finish();
}

void AutomationChannel::Finish() {
  if (finished_) return;
  finished_ = true;
  app_.rt->Quit();
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

}  // namespace window
