// The browser's side of the page build's facilities (linked with --js-library).
// No function here calls into the module: the module polls what it needs.

mergeInto(LibraryManager.library, {
  // The malloc'ed UTF-8 copy of a text, for the module to free.
  $huntText__deps: ["malloc"],
  $huntText: function (text) {
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  // The transfers under way and done, by id; whether the last one failed for want of a network.
  $huntHttp: "{next: 1, live: new Map(), failed: false}",

  // The current time asked for at the start (boot.js) answers the run's first ask for
  // it, the login screen's, if that comes within ten seconds of the reply: the service's
  // reading aged by the phone's monotonic clock (never its wall clock), written back in
  // its own form, and only a reading our time parser reads ("2022-12-14 23:59:00", or
  // with a "T", a fraction, a "Z"). Otherwise, or when the early ask failed, the ask goes
  // to the network. Returns the aged reply (a Response), or null.
  $huntTimeFromStart: function (early, askedAt) {
    return early.reading.then(function (got) {
      if (!got || got.status !== 200) return null;
      var age = Math.max(0, askedAt - got.at);
      if (age > 10000) return null;
      var doc;
      try {
        doc = JSON.parse(got.text);
      } catch (e) {
        return null;
      }
      // Only a reply that reads back as sent: no member repeated, reordered or re-spelled.
      if (!doc || typeof doc !== "object" || Array.isArray(doc) || JSON.stringify(doc) !== got.text) return null;
      var readings = 0;
      for (var key of Object.keys(doc)) {
        if (key !== "time" && key !== "dateTime") continue;
        var aged = typeof doc[key] === "string" ? huntAgedReading(doc[key], age) : null;
        if (aged === null) return null;
        doc[key] = aged;
        ++readings;
      }
      if (readings === 0) return null;
      var body = JSON.stringify(doc);
      return new Response(body, {status: 200, headers: {"Content-Type": "application/json",
                                                        "Content-Length": String(new TextEncoder().encode(body).length)}});
    });
  },

  // A date-time text `ms` milliseconds later, in the same form and to its own precision
  // (cut, never rounded up); null when it is not a date and time our parser reads.
  $huntAgedReading: function (text, ms) {
    var m = /^(\d{4})-(\d{2})-(\d{2})([ T])(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z?)$/.exec(text);
    if (!m) return null;
    var y = +m[1], mo = +m[2], d = +m[3], h = +m[5], mi = +m[6], sec = +m[7];
    var days = [31, (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
    if (mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h > 23 || mi > 59 || sec > 60) return null;
    if (y < 1970) return null;  // kept to whole seconds after 1970 below
    var digits = m[8] || "";
    var scale = BigInt(10) ** BigInt(digits.length);
    var at = new Date(0);
    at.setUTCFullYear(y, mo - 1, d);
    at.setUTCHours(h, mi, sec, 0);
    var units = BigInt(at.getTime() / 1000) * scale + BigInt(digits || "0") +
                BigInt(Math.floor(ms * 1000)) * scale / BigInt(1000000);
    var later = new Date(Number(units / scale) * 1000);
    if (later.getUTCFullYear() > 9999) return null;
    var two = function (n) { return String(n).padStart(2, "0"); };
    return String(later.getUTCFullYear()).padStart(4, "0") + "-" + two(later.getUTCMonth() + 1) + "-" +
           two(later.getUTCDate()) + m[4] + two(later.getUTCHours()) + ":" + two(later.getUTCMinutes()) + ":" +
           two(later.getUTCSeconds()) + (digits ? "." + String(units % scale).padStart(digits.length, "0") : "") + m[9];
  },

  // Starts a transfer; returns its id. A form body goes as a urlencoded form; the
  // service's session cookie goes with every request, cross-origin too. A reply
  // beyond maxBytes, or a peer silent for stallSeconds, fails the transfer.
  hunt_fetch_start__deps: ["$huntHttp", "$huntTimeFromStart", "$huntAgedReading"],
  hunt_fetch_start: function (url, form, post, picture, maxBytes, stallSeconds) {
    var askedAt = performance.now();
    var id = huntHttp.next++;
    var r = {done: false, failed: false, error: "", status: 0, body: null, loaded: 0, total: 0, pic: null,
             ctl: new AbortController()};
    huntHttp.live.set(id, r);
    var init = {method: post ? "POST" : "GET", credentials: "include", cache: "no-store", redirect: "follow",
                signal: r.ctl.signal};
    if (post) {
      init.body = UTF8ToString(form);
      init.headers = {"Content-Type": "application/x-www-form-urlencoded"};
    }
    var target = UTF8ToString(url);
    // A reply the page asked for before the module started (boot.js) answers the module's
    // first request if that is the same one: the build check, sent beside the download.
    var early = globalThis.huntEarlyReply;
    globalThis.huntEarlyReply = null;
    var same = function (url) {
      try {
        return new URL(target, location.href).href === url;
      } catch (e) {
        return false;
      }
    };
    if (early && !post && !picture && same(early.url)) {
      r.ctl = early.ctl;
    } else {
      if (early) early.ctl.abort();
      early = null;
    }
    // The first ask for the current time takes the early reading or leaves it, once.
    var time = globalThis.huntEarlyTime;
    if (time && !post && !picture && same(time.url)) {
      globalThis.huntEarlyTime = null;
      // The app giving up on its ask gives up on the early one too.
      r.ctl.signal.addEventListener("abort", function () { time.ctl.abort(); });
    } else {
      time = null;
    }
    var stalled = false;
    var timer = 0;
    var awake = function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        stalled = true;
        r.ctl.abort();
      }, stallSeconds * 1000);
    };
    awake();
    (async function () {
      try {
        var resp = time ? await huntTimeFromStart(time, askedAt) : null;
        if (!resp) resp = await (early ? early.reply : fetch(target, init));
        awake();
        r.status = resp.status;
        var length = Number(resp.headers.get("Content-Length"));
        if (length > 0) r.total = length;
        var chunks = [];
        if (resp.body) {
          var reader = resp.body.getReader();
          for (;;) {
            var part = await reader.read();
            if (part.done) break;
            if (r.loaded + part.value.length > maxBytes) {
              r.tooLarge = true;
              r.ctl.abort();
              throw new Error("reply larger than " + maxBytes + " bytes");
            }
            awake();
            chunks.push(part.value);
            r.loaded += part.value.length;
          }
        }
        var all = new Uint8Array(r.loaded);
        var at = 0;
        for (var c of chunks) {
          all.set(c, at);
          at += c.length;
        }
        // The browser decodes the picture; a body that is none leaves the transfer a success.
        if (picture && r.status === 200) {
          try {
            var bitmap = await createImageBitmap(new Blob([all]),
                                                 {premultiplyAlpha: "none", colorSpaceConversion: "none"});
            var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            var g = canvas.getContext("2d");
            g.drawImage(bitmap, 0, 0);
            r.pic = {w: bitmap.width, h: bitmap.height,
                     data: g.getImageData(0, 0, bitmap.width, bitmap.height).data};
            bitmap.close();
          } catch (e) {
            r.pic = null;
          }
        }
        r.body = all;
        huntHttp.failed = false;
      } catch (e) {
        r.failed = true;
        if (r.tooLarge) r.error = "reply larger than " + maxBytes + " bytes";
        else if (stalled) r.error = "no data for " + stallSeconds + " seconds";
        else r.error = e && e.message ? String(e.message) : String(e);
        // What says the network is gone: a fetch that failed or stalled, not one the app aborted.
        if (stalled || !r.ctl.signal.aborted) huntHttp.failed = true;
      }
      clearTimeout(timer);
      r.done = true;
    })();
    return id;
  },

  // Fills info[0..5] (done, failed, status, body bytes, picture width, height) and
  // progress[0..1] (bytes so far, bytes expected or 0).
  hunt_fetch_state__deps: ["$huntHttp"],
  hunt_fetch_state: function (id, info, progress) {
    var r = huntHttp.live.get(id);
    var i = info >> 2;
    if (!r) {
      HEAP32[i] = 1;
      HEAP32[i + 1] = 1;
      return;
    }
    HEAP32[i] = r.done ? 1 : 0;
    HEAP32[i + 1] = r.failed ? 1 : 0;
    HEAP32[i + 2] = r.status;
    HEAP32[i + 3] = r.body ? r.body.length : 0;
    HEAP32[i + 4] = r.pic ? r.pic.w : 0;
    HEAP32[i + 5] = r.pic ? r.pic.h : 0;
    HEAPF64[progress >> 3] = r.loaded;
    HEAPF64[(progress >> 3) + 1] = r.total;
  },

  hunt_fetch_error__deps: ["$huntHttp", "$huntText"],
  hunt_fetch_error: function (id) {
    var r = huntHttp.live.get(id);
    return huntText(r ? r.error : "transfer lost");
  },

  // Copies a finished transfer's body and picture out and forgets it.
  hunt_fetch_take__deps: ["$huntHttp"],
  hunt_fetch_take: function (id, body, rgba) {
    var r = huntHttp.live.get(id);
    if (!r) return;
    if (r.body && body) HEAPU8.set(r.body, body);
    if (r.pic && rgba) HEAPU8.set(r.pic.data, rgba);
    huntHttp.live.delete(id);
  },

  // The app has moved to a scene other than the login screen's: any later ask for the
  // current time (the event lobby's) goes to the network.
  hunt_fetch_forget_early_time: function () {
    var time = globalThis.huntEarlyTime;
    globalThis.huntEarlyTime = null;
    if (time) time.ctl.abort();
  },

  hunt_fetch_abort__deps: ["$huntHttp"],
  hunt_fetch_abort: function (id) {
    var r = huntHttp.live.get(id);
    if (!r) return;
    r.ctl.abort();
    huntHttp.live.delete(id);
  },

  // Online as the browser reports it, unless the page's last transfer failed for want of a network.
  hunt_device_online__deps: ["$huntHttp"],
  hunt_device_online: function () {
    return navigator.onLine && !huntHttp.failed ? 1 : 0;
  },

  // The stored text of a key (malloc'ed), or null when there is none or storage is closed to the page.
  hunt_storage_get__deps: ["$huntText"],
  hunt_storage_get: function (key) {
    var text = null;
    try {
      text = window.localStorage.getItem(UTF8ToString(key));
    } catch (e) {
      text = null;
    }
    return text === null ? 0 : huntText(text);
  },

  // Writes the text; null on success, else the browser's reason (malloc'ed).
  hunt_storage_set__deps: ["$huntText"],
  hunt_storage_set: function (key, value) {
    try {
      window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
      return 0;
    } catch (e) {
      return huntText(String(e && e.message ? e.message : e));
    }
  },

  // The app's id in this browser profile (malloc'ed): made at random the first time,
  // or when what is stored is not such an id, and kept under the key.
  hunt_device_id__deps: ["$huntText"],
  hunt_device_id: function (key) {
    var name = UTF8ToString(key);
    var id = null;
    try {
      id = window.localStorage.getItem(name);
    } catch (e) {
      id = null;
    }
    if (!id || !/^[0-9a-f]{64}$/.test(id)) {
      var bytes = new Uint8Array(32);
      crypto.getRandomValues(bytes);
      id = Array.from(bytes, function (b) { return b.toString(16).padStart(2, "0"); }).join("");
      try {
        window.localStorage.setItem(name, id);
      } catch (e) {
        // Storage closed to the page: the id lasts for this visit only.
      }
    }
    return huntText(id);
  },

  hunt_open_tab: function (url) {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
  },

  // How the browser's language writes the decimal point (a character code).
  hunt_decimal_separator: function () {
    var parts = new Intl.NumberFormat().formatToParts(1.5);
    var decimal = parts.find(function (p) { return p.type === "decimal"; });
    return decimal && decimal.value.length === 1 ? decimal.value.charCodeAt(0) : 46;
  },
});
