#pragma once
// The automation driver's line protocol on standard input and output, inside the
// window's event loop: commands run one at a time on the main thread, and the
// window and its web views keep working between and during them.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <string>

#include "app/Automation.h"

namespace window {

class AutomationChannel : public QObject {
  Q_OBJECT
 public:
  // `afterCommand` runs after every command (the window redraws); `busy` adds outside work to settling.
  AutomationChannel(app::App& app, std::function<void()> afterCommand, std::function<bool()> busy,
                    QObject* parent = nullptr);

  // Ops only a window has (a picture of the window): given the command line, the
  // reply line, or empty when the op is not one of them.
  std::function<std::string(const std::string& line)> windowOps;
  // After each command, with the time it took to handle.
  std::function<void(const std::string& line, double ms)> onHandled;

 private:
  void ReadInput();
  void Drain();
  void Finish();

  app::App& app_;
  std::function<void()> afterCommand_;
  app::AutomationHooks hooks_;
  QSocketNotifier* notifier_ = nullptr;
  std::string buffer_;
  bool inputEnded_ = false;
  bool draining_ = false;
  bool finished_ = false;
};

}  // namespace window
