#include "window/QtBrowser.h"

#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/Log.h"

namespace window {
namespace {

class QtBrowser : public engine::Browser {
 public:
  QtBrowser(std::function<void(const std::string&)> onFailed, bool verbose)
      : onFailed_(std::move(onFailed)), verbose_(verbose) {
    const char* opener = std::getenv("HUNT_BROWSER_OPENER");
    opener_ = opener && *opener ? opener : "xdg-open";
  }
  ~QtBrowser() override {
    // An opener still running may be the browser itself: it is left to run, not killed with us.
    for (auto& p : running_)
      if (p) p->disconnect();
  }

  void OpenURL(const std::string& url) override {
    opened_.push_back(url);
    if (url.empty()) return;
    // Handed over as one address, as given; no shell sees it. Only web pages go out:
    // the address may come from the service, and a file or another scheme would have
    // the desktop open or run something other than a page.
    const QUrl address(QString::fromStdString(url));
    const bool controls = std::any_of(
        url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (controls || !address.isValid() || (address.scheme() != "http" && address.scheme() != "https") ||
        address.host().isEmpty()) {
      engine::Log("Browser: not a web address, not opened");
      return;
    }
    auto* process = new QProcess;
    process->setProgram(opener_);
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    if (verbose_) {
      process->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
      process->setStandardOutputFile(QProcess::nullDevice());
      process->setStandardErrorFile(QProcess::nullDevice());
    }
    std::erase_if(running_, [](const QPointer<QProcess>& p) { return p.isNull(); });
    running_.emplace_back(process);
    auto failed = [this, url, process] {
      engine::Log("Browser: the desktop could not open the address");
      if (onFailed_) onFailed_(url);
      process->deleteLater();
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [failed](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) failed();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [failed, process](int code, QProcess::ExitStatus status) {
                       if (code != 0 || status != QProcess::NormalExit)
                         failed();
                       else
                         process->deleteLater();
                     });
    process->start();
  }

 private:
  std::function<void(const std::string&)> onFailed_;
  bool verbose_;
  QString opener_;
  std::vector<QPointer<QProcess>> running_;
};

}  // namespace

std::unique_ptr<engine::Browser> MakeQtBrowser(std::function<void(const std::string& url)> onFailed,
                                                 bool verbose) {
  return std::make_unique<QtBrowser>(std::move(onFailed), verbose);
}

}  // namespace window
