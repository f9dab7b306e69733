// The app on the home screen: the service worker keeps the app's files, so it starts
// without the network. A page under the test driver runs from the network alone. It is
// registered once the start's own downloads are over: on a first visit its copy of the
// files would otherwise share the phone's network with them.
"use strict";
(function () {
  const launch = globalThis.huntLaunch || {};
  const automated = launch.automation || new URLSearchParams(location.search).get("automation") === "1";
  if (automated || !("serviceWorker" in navigator) || !window.isSecureContext) return;
  const keep = () =>
    navigator.serviceWorker.register("sw.js").catch((e) => console.warn(`the app cannot keep its files: ${e.message}`));
  if (globalThis.huntStarted) globalThis.huntStarted.then(keep);
  else keep();
})();
