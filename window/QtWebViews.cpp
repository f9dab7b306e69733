/*
 * Shows web pages in Qt WebEngine views placed over the phone screen and carries messages between
 * page and engine. Each view shares a record with the host, holding what the engine asked for, and
 * a state used for layout and for telling whether work is pending. Page events go through Post,
 * which queues them for the engine's input step instead of calling the controller directly. A load
 * on the service's own origin first copies the session cookies into the web engine's store. Busy
 * combines running loads, scripts whose end mark is still due and queued callbacks.
 */
#include "window/QtWebViews.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <set>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace window {

using engine::WebViewCallbacks;
using engine::WebViewRecord;

// Owned by the QtWebView. The host keeps only weak pointers to it, so layout and Busy pass over a
// view that has been destroyed.
struct WebViewState {
  bool loading = false;
  std::set<int> unflushed;  // scripts whose messages may still be on their way
  int nextScript = 0;
  int textZoom = 100;
  std::array<int, 4> margins{0, 0, 0, 0};
  // Turns null by itself if the parent widget deletes the view first.
  QPointer<QWebEngineView> view;
};

namespace {

// The object behind the page's bridge: messages and the end marks of scripts arrive here.
class Bridge : public QObject {
  Q_OBJECT
 public:
  std::function<void(const QString&)> onMessage;
  std::function<void(int)> onFlush;

 public slots:
  // The page's script calls this slot and `flush` by name through the channel, so renaming either
  // means changing BridgeScript too.
  void receive(const QString& message) {
    if (onMessage) onMessage(message);
  }
  void flush(int id) {
    if (onFlush) onFlush(id);
  }
};

// The page's side of the bridge: `window.Unity.call(text)` sends a text to the app.
// Calls made before the channel is up wait in order; the end marks share the queue,
// so a mark arrives only after every message its script sent.
QString BridgeScript() {
  // Without this library the script below returns early and defines neither `Unity` nor the flush
  // function; EvaluateJS copes with that by dropping its mark.
  QFile channelJs(":/qtwebchannel/qwebchannel.js");
  QString source;
  if (channelJs.open(QIODevice::ReadOnly))
    source = QString::fromUtf8(channelJs.readAll());
  else
    engine::Log("Web view: qwebchannel.js is missing; pages cannot message the app");
  // A `call('a')` made before the channel is up is queued as ['receive', 'a'], and the mark of
  // script 3 lands behind it as ['flush', 3]. The channel's callback then replays both in that
  // order.
  source += R"js(
;(function () {
  if (window.Unity || typeof QWebChannel === 'undefined' || !window.qt || !qt.webChannelTransport) return;
  var queue = [], hub = null;
  function send(kind, value) { if (hub) hub[kind](value); else queue.push([kind, value]); }
  window.Unity = { call: function (message) { send('receive', String(message)); } };
  Object.defineProperty(window, '__huntFlush', { value: function (id) { send('flush', id); } });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    hub = channel.objects.hunt;
    var waiting = queue;
    queue = [];
    waiting.forEach(function (m) { hub[m[0]](m[1]); });
  });
})();
)js";
  return source;
}

// Reports the navigations a page starts by itself (links, forms) as hooked; all proceed.
class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  std::function<void(const QUrl&)> onHooked;

 protected:
  // Only link clicks and form submissions in the main frame are reported, so pages opened by
  // LoadURL and navigations inside subframes do not reach `hooked`.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && onHooked && (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted))
      onHooked(url);
    return true;
  }
};

class QtWebView : public engine::WebView {
 public:
  QtWebView(QtWebViewHost& host, std::shared_ptr<WebViewRecord> record, std::shared_ptr<WebViewState> state)
      : host_(host), record_(std::move(record)), state_(std::move(state)) {
    // The widget tree owns the view, the view owns the page and the page owns the bridge. The view
    // stays hidden until SetVisibility shows it.
    view_ = new QWebEngineView(host_.parent());
    view_->hide();
    page_ = new Page(QWebEngineProfile::defaultProfile(), view_);
    view_->setPage(page_);
    state_->view = view_;

    auto* channel = new QWebChannel(page_);
    bridge_ = new Bridge;
    bridge_->setParent(page_);
    // The name must match `channel.objects.hunt` in BridgeScript.
    channel->registerObject("hunt", bridge_);
    page_->setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName("hunt-bridge");
    script.setSourceCode(BridgeScript());
    // Injected before the page's own scripts run, so they find `window.Unity` from their first
    // line. It runs in the same world as the channel, which is where the transport object is
    // visible.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);

    // The handlers below can still fire after this object is destroyed, since the view is deleted
    // later. They therefore hold weak pointers and the host, not `this`.
    std::weak_ptr<WebViewRecord> weak = record_;
    std::weak_ptr<WebViewState> weakState = state_;
    QtWebViewHost* owner = &host_;
    bridge_->onMessage = [owner, weak](const QString& m) {
      owner->Post(weak, &WebViewCallbacks::cb, m.toStdString());
    };
    // Messages sent before the mark have already been counted by Post when the id is erased here,
    // so Busy shows no idle gap between the two.
    bridge_->onFlush = [weakState](int id) {
      if (auto s = weakState.lock()) s->unflushed.erase(id);
    };
    page_->onHooked = [owner, weak](const QUrl& url) {
      owner->Post(weak, &WebViewCallbacks::hooked, url.toString().toStdString());
    };
    QObject::connect(page_, &QWebEnginePage::loadingChanged, view_,
                     [owner, weak, weakState](const QWebEngineLoadingInfo& info) {
                       auto s = weakState.lock();
                       if (!s) return;
                       const std::string url = info.url().toString().toStdString();
                       // A 404 answer posts `httpErr` with "404" and then `ld`, while a failure
                       // without a server answer, such as an unknown host, posts only `err`. A
                       // stopped load ends the busy state but tells the controller nothing.
                       switch (info.status()) {
                         case QWebEngineLoadingInfo::LoadStartedStatus:
                           s->loading = true;
                           owner->Post(weak, &WebViewCallbacks::started, url);
                           break;
                         case QWebEngineLoadingInfo::LoadSucceededStatus:
                           s->loading = false;
                           owner->Post(weak, &WebViewCallbacks::ld, url);
                           break;
                         case QWebEngineLoadingInfo::LoadFailedStatus:
                           s->loading = false;
                           if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                             // The server's own page for the status is shown, and loaded like any other.
                             owner->Post(weak, &WebViewCallbacks::httpErr, std::to_string(info.errorCode()));
                             owner->Post(weak, &WebViewCallbacks::ld, url);
                           } else
                             owner->Post(weak, &WebViewCallbacks::err, info.errorString().toStdString());
                           break;
                         case QWebEngineLoadingInfo::LoadStoppedStatus:
                           s->loading = false;
                           break;
                       }
                     });
  }

  // Callbacks already queued may still run after this; with `open` false and the callbacks emptied
  // they find nothing to call. Clearing the state keeps this view from holding Busy true.
  ~QtWebView() override {
    record_->open = false;
    record_->visible = false;
    record_->callbacks = {};
    state_->loading = false;
    state_->unflushed.clear();
    if (view_) {
      view_->hide();
      // Deletion waits for the event loop, so a view that is in the middle of delivering an event
      // can finish it.
      view_->deleteLater();
    }
  }

  // The user agent belongs to the profile, and the views here all use the default profile, so the
  // last one set applies to them all.
  void Init(WebViewCallbacks callbacks, engine::WebViewOptions options) override {
    record_->callbacks = std::move(callbacks);
    record_->transparent = options.transparent;
    record_->zoom = options.zoom;
    if (options.transparent) page_->setBackgroundColor(Qt::transparent);
    // An empty user agent keeps the engine's own.
    if (!options.ua.empty()) page_->profile()->setHttpUserAgent(QString::fromStdString(options.ua));
  }
  // Margins are in phone screen units, not widget pixels; Place scales them. The copy in the state
  // lets Relayout apply them again when the screen rectangle has changed.
  void SetMargins(int left, int top, int right, int bottom) override {
    record_->margins = {left, top, right, bottom};
    state_->margins = record_->margins;
    Place(*state_, host_.ScreenRect());
  }
  void SetTextZoom(int percent) override {
    record_->textZoom = percent;
    state_->textZoom = percent;
    Place(*state_, host_.ScreenRect());
  }
  void SetVisibility(bool visible) override {
    record_->visible = visible;
    if (!view_) return;
    view_->setVisible(visible);
    if (visible) view_->raise();
  }
  void LoadURL(const std::string& url) override {
    record_->url = url;
    // Busy from now on, not only from the engine's first word about the load.
    state_->loading = true;
    // One URL, as given: no shell, no guessing of what was meant.
    const QUrl target(QString::fromStdString(url));
    // Holds the names of the cookies still to be confirmed by the store. It is shared because the
    // handler below strikes them off after this method has returned.
    auto left = std::make_shared<std::set<std::string>>(host_.CarrySession(page_->profile(), target));
    if (left->empty()) return page_->load(target);
    // The store takes cookies on the engine's own thread: the page is asked for once it
    // has them, so its first request already carries the session (or after 5 s regardless).
    auto* gate = new QObject(page_);
    // The last cookie and the timer can both call `go`, and deleting the gate takes effect only
    // later, so this flag keeps the page from being loaded twice.
    auto done = std::make_shared<bool>(false);
    auto go = [page = QPointer<QWebEnginePage>(page_), target, gate, done] {
      if (*done) return;
      *done = true;
      // The gate is the context of both the cookie connection and the timer, so deleting it ends
      // both. As a child of the page it also goes when the page does.
      gate->deleteLater();
      if (page) page->load(target);
    };
    QObject::connect(page_->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, gate,
                     [left, go](const QNetworkCookie& c) {
                       // Cookies the store reports for other reasons are not in the set and change
                       // nothing.
                       if (left->erase(c.name().toStdString()) && left->empty()) go();
                     });
    QTimer::singleShot(5000, gate, go);
  }
  void EvaluateJS(const std::string& script) override {
    record_->scripts.push_back(script);
    page_->runJavaScript(QString::fromStdString(script));
    // The mark is a second script run after the first. Its id stays in `unflushed` until the mark
    // comes back over the bridge, behind the messages the script sent while it ran.
    const int id = ++state_->nextScript;
    state_->unflushed.insert(id);
    std::weak_ptr<WebViewState> weakState = state_;
    page_->runJavaScript(QString("window.__huntFlush ? (window.__huntFlush(%1), true) : false").arg(id),
                         [weakState, id](const QVariant& sent) {
                           auto s = weakState.lock();
                           // False means the page has no flush function, so no mark will ever
                           // arrive; keeping the id would leave Busy true for good.
                           if (s && !sent.toBool()) s->unflushed.erase(id);
                         });
  }

  static void Place(const WebViewState& s, const QRectF& screen) {
    if (!s.view) return;
    // The phone screen is 390 units wide. On a screen drawn 780 pixels wide the scale is 2, so a
    // top margin of 100 takes 200 pixels and a text zoom of 100 gives a zoom factor of 2.0.
    const double scale = screen.width() / 390.0;
    QRectF r = screen.adjusted(s.margins[0] * scale, s.margins[1] * scale, -s.margins[2] * scale,
                               -s.margins[3] * scale);
    s.view->setGeometry(r.toAlignedRect());
    // WebEngine accepts zoom factors from 0.25 to 5.0 only.
    s.view->setZoomFactor(std::clamp(scale * s.textZoom / 100.0, 0.25, 5.0));
  }

 private:
  QtWebViewHost& host_;
  std::shared_ptr<WebViewRecord> record_;
  std::shared_ptr<WebViewState> state_;
  QPointer<QWebEngineView> view_;
  Page* page_ = nullptr;
  Bridge* bridge_ = nullptr;
};

// Counts a callback from its posting until its frame has run it (or dropped it).
struct WaitingCallback {
  explicit WaitingCallback(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
  ~WaitingCallback() { --*count; }
  // A copy would lower the count a second time for a single increase.
  WaitingCallback(const WaitingCallback&) = delete;
  WaitingCallback& operator=(const WaitingCallback&) = delete;
  // Shared with the host, so a callback that is still queued when the host is gone can lower the
  // count without touching freed memory.
  std::shared_ptr<int> count;
};

}  // namespace

QtWebViewHost::QtWebViewHost(QWidget* parent, std::function<QRectF()> screen)
    : parent_(parent), screen_(std::move(screen)) {}

QtWebViewHost::~QtWebViewHost() = default;

std::unique_ptr<engine::WebView> QtWebViewHost::Create() {
  // The host and the view hold the same record, so what the view writes there can be read through
  // the host.
  auto record = records_.emplace_back(std::make_shared<WebViewRecord>());
  auto state = std::make_shared<WebViewState>();
  states_.push_back(state);
  return std::make_unique<QtWebView>(*this, std::move(record), std::move(state));
}

namespace {

// Scheme, host and port, the port spelled out even when it is the scheme's own.
QString OriginOf(const QUrl& url) {
  // An https address without a port gives 443 and so equals one that spells 443 out. Schemes other
  // than http and https give -1 unless the address names a port.
  const int port = url.port(url.scheme() == "https" ? 443 : url.scheme() == "http" ? 80 : -1);
  return url.scheme().toLower() + "://" + url.host().toLower() + ":" + QString::number(port);
}

}  // namespace

void QtWebViewHost::SetSessionOrigin(const std::string& origin) { sessionOrigin_ = origin; }

// Hands the service's cookies to the web engine and returns their names, which LoadURL waits for.
// Without a runtime or a session origin, or for a page of any other origin, it touches no cookie
// and returns an empty set, so the session stays with its own service.
std::set<std::string> QtWebViewHost::CarrySession(QWebEngineProfile* profile, const QUrl& url) {
  if (!rt_ || sessionOrigin_.empty() || !url.isValid() || url.host().isEmpty()) return {};
  const QUrl service(QString::fromStdString(sessionOrigin_));
  if (!service.isValid() || OriginOf(url) != OriginOf(service)) return {};
  QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
  QWebEngineCookieStore* store = profile->cookieStore();
  auto cookie = [](const engine::HttpCookie& c) {
    QNetworkCookie q(QByteArray::fromStdString(c.name), QByteArray::fromStdString(c.value));
    // No domain: the engine keeps it for the origin's host alone.
    q.setPath(QString::fromStdString(c.path));
    q.setSecure(c.secure);
    q.setHttpOnly(true);  // the page's scripts never read the session
    // Zero means no expiry date, which makes it a session cookie.
    if (c.expires != 0) q.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.expires));
    return q;
  };
  // Name and path together identify a cookie here, as two cookies may share a name under different
  // paths.
  std::set<std::pair<std::string, std::string>> now;
  std::set<std::string> names;
  for (const engine::HttpCookie& c : rt_->http().CookiesFor(url.toString().toStdString())) {
    store->setCookie(cookie(c), origin);
    now.emplace(c.name, c.path);
    names.insert(c.name);
  }
  // Removes what an earlier load handed over but the engine no longer has. If `sid` and `lang`
  // were handed over and only `sid` remains, `lang` is deleted, so the page does not go on using a
  // cookie the engine has dropped.
  for (const auto& [name, path] : handedOver_)
    if (!now.count({name, path})) store->deleteCookie(cookie({.name = name, .value = {}, .path = path}), origin);
  handedOver_ = std::move(now);
  return names;
}

void QtWebViewHost::Relayout() {
  const QRectF screen = ScreenRect();
  std::erase_if(states_, [](const std::weak_ptr<WebViewState>& w) { return w.expired(); });
  for (const auto& w : states_)
    if (auto s = w.lock()) QtWebView::Place(*s, screen);
}

// True while a callback is queued, a view is loading or a script's mark is outstanding. A load
// counts from LoadURL on, so the wait for cookies is covered as well.
bool QtWebViewHost::Busy() const {
  if (*waitingCallbacks_ > 0) return true;
  for (const auto& w : states_)
    if (auto s = w.lock(); s && (s->loading || !s->unflushed.empty())) return true;
  return false;
}

// Page events arrive from the toolkit; the controller hears them in the input step of the next frame.
void QtWebViewHost::Post(const std::weak_ptr<WebViewRecord>& record,
                         std::function<void(const std::string&)> WebViewCallbacks::*which, std::string text) {
  // Without a runtime there is no frame to run the callback in, so the event is dropped.
  if (!rt_) return;
  // Counted from this moment. The queued function holds the token, and the count falls when the
  // last copy of that function is destroyed, whether it ran or not.
  auto token = std::make_shared<WaitingCallback>(waitingCallbacks_);
  rt_->PostInput([record, which, text = std::move(text), token] {
    // Checked when the callback runs, not when it is posted, because the view may have been closed
    // in between. The callback is also looked up only now, so the one then set in the record is
    // called.
    auto r = record.lock();
    if (r && r->open && r->callbacks.*which) (r->callbacks.*which)(text);
  });
}

}  // namespace window

#include "QtWebViews.moc"
