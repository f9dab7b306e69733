// The module's calls into the page (linked with --js-library): page.js draws,
// boot.js launched the module. Texts returned are malloc'ed for the module to free.

mergeInto(LibraryManager.library, {
  $huntPageText__deps: ["malloc"],
  $huntPageText: function (text) {
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  // The launch parameters, {automation, settings}, the service addresses defaulting
  // to the page's own origin.
  hunt_launch__deps: ["$huntPageText"],
  hunt_launch: function () {
    var launch = Module.huntLaunch || {automation: false, settings: {}};
    var origin = Module.huntOrigin || location.origin;
    var settings = {service: origin, timeService: origin, publicTimeService: origin, resetPage: origin,
                    publisher: origin};
    Object.assign(settings, launch.settings || {});
    return huntPageText(JSON.stringify({automation: !!launch.automation, settings: settings}));
  },

  hunt_ready: function () {
    Module.huntReady();
  },

  hunt_failed: function (why) {
    Module.huntFailed(UTF8ToString(why));
  },

  hunt_page_style: function (css) {
    huntPage.style(UTF8ToString(css));
  },

  hunt_page_render: function (serial, nodes, focus) {
    huntPage.render(serial, JSON.parse(UTF8ToString(nodes)), focus);
  },

  hunt_page_reset: function (serial) {
    huntPage.reset(serial);
  },

  hunt_page_picture: function (id, w, h, rgba) {
    huntPage.addPicture(id, w, h, HEAPU8.slice(rgba, rgba + w * h * 4));
  },

  hunt_page_sparkle: function (x, y) {
    huntPage.sparkle(x, y);
  },

  // The page's queued input as a JSON array, or null when there is none.
  hunt_page_events__deps: ["$huntPageText"],
  hunt_page_events: function () {
    var events = huntPage.takeEvents();
    return events.length === 0 ? 0 : huntPageText(JSON.stringify(events));
  },

  hunt_page_closed: function () {
    huntPage.closed();
  },
});
