// The browser's side of the camera, the QR worker and the in-app web view
// (linked with --js-library). The camera and the worker are polled by the module
// once a frame; only the web view's page events call into the module, as they
// happen, the way a native web view's signals arrive between frames.

mergeInto(LibraryManager.library, {
  $huntMediaText__deps: ["malloc"],
  $huntMediaText: function (text) {
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  // ---- Cameras -------------------------------------------------------------
  //
  // devices: what enumerateDevices last listed, with whether each faces the
  // front: from a running track's facingMode where the browser reports one, else
  // from its label ("front", "user", "selfie" read as front); a camera the browser
  // tells nothing about counts as a back camera. Before the player has allowed the
  // camera the browser gives no names: such a camera is listed as "camera".
  $huntCameras: "{devices: [], facing: new Map(), captures: new Map(), next: 1, listed: false}",

  $huntCameraList__deps: ["$huntCameras"],
  $huntCameraList: function () {
    var md = navigator.mediaDevices;
    if (!md || !md.enumerateDevices) {
      huntCameras.listed = true;
      return;
    }
    md.enumerateDevices().then(function (all) {
      var list = [];
      all.forEach(function (d, i) {
        if (d.kind !== "videoinput") return;
        var name = d.label || (d.deviceId ? "camera " + (list.length + 1) : "camera");
        var facing = huntCameras.facing.get(d.deviceId);
        var front = facing ? facing === "user" : /\b(front|user|selfie|facetime)\b/i.test(d.label || "");
        list.push({name: name, id: d.deviceId, front: front});
      });
      huntCameras.devices = list;
      huntCameras.listed = true;
    }, function () {
      huntCameras.listed = true;
    });
  },

  // The camera list as JSON [{name, front}], asking the browser again for next time.
  hunt_camera_devices__deps: ["$huntCameras", "$huntCameraList", "$huntMediaText"],
  hunt_camera_devices: function () {
    if (!huntCameras.watching && navigator.mediaDevices && navigator.mediaDevices.addEventListener) {
      huntCameras.watching = true;
      navigator.mediaDevices.addEventListener("devicechange", huntCameraList);
    }
    var known = huntCameras.listed;
    huntCameraList();
    // Asked before the browser has answered once: the camera it picks for the back.
    // An insecure page (plain http on a LAN address) has no camera access at all:
    // its camera is listed, so the scanner says it could not start rather than that
    // the phone has none.
    var guess = navigator.mediaDevices || !window.isSecureContext ? [{name: "camera", front: false}] : [];
    var list = known && navigator.mediaDevices ? huntCameras.devices : guess;
    return huntMediaText(JSON.stringify(list.map(function (d) {
      return {name: d.name, front: d.front};
    })));
  },

  // Opens a capture; it starts when played.
  hunt_camera_open__deps: ["$huntCameras", "$huntCameraList", "$huntCameraPreview", "$huntQrWorker"],
  hunt_camera_open: function (name, width, height) {
    // The scanner is the camera's reader: its worker loads while the camera starts.
    huntQrWorker();
    var wanted = UTF8ToString(name);
    var d = huntCameras.devices.find(function (c) {
      return c.name === wanted;
    });
    Module.huntCameraPreview = huntCameraPreview;
    var c = {id: huntCameras.next++, name: wanted, device: d && d.id ? d.id : "", width: width, height: height, stream: null,
             video: null, state: "idle", error: "", frames: 0, grabbed: -1, retry: 0,
             torch: false, torchOn: false, starting: false};
    huntCameras.captures.set(c.id, c);
    return c.id;
  },

  $huntCameraStart__deps: ["$huntCameras", "$huntCameraList"],
  $huntCameraStart: function (c) {
    if (c.starting || c.state === "stopped") return;
    var md = navigator.mediaDevices;
    if (!md || !md.getUserMedia) {
      // An insecure page (plain http on a LAN address) has no camera at all.
      c.state = "failed";
      c.error = window.isSecureContext ? "this browser has no camera access" : "the page is not secure (https)";
      c.retry = performance.now() + 2000;
      return;
    }
    c.starting = true;
    var video = {width: {ideal: c.width}, height: {ideal: c.height}};
    if (c.device) video.deviceId = {exact: c.device};
    else video.facingMode = {ideal: "environment"};
    md.getUserMedia({video: video, audio: false}).then(function (stream) {
      c.starting = false;
      if (c.state === "stopped") {
        stream.getTracks().forEach(function (t) { t.stop(); });
        return;
      }
      var track = stream.getVideoTracks()[0];
      var caps = track && track.getCapabilities ? track.getCapabilities() : {};
      var settings = track ? track.getSettings() : {};
      if (settings.facingMode && settings.deviceId) huntCameras.facing.set(settings.deviceId, settings.facingMode);
      c.torch = !!caps.torch;
      c.torchOn = false;
      c.stream = stream;
      if (!c.video) {
        c.video = document.createElement("video");
        c.video.muted = true;
        c.video.playsInline = true;
        c.video.setAttribute("playsinline", "");
        c.video.className = "camera-preview";
        c.video.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;object-fit:fill;pointer-events:none";
      }
      c.video.srcObject = stream;
      c.video.play().catch(function () {});
      c.state = "playing";
      c.error = "";
      // A camera taken away (unplugged, another app took it) ends its track.
      track.addEventListener("ended", function () {
        if (c.stream !== stream) return;
        c.state = "failed";
        c.error = "the camera stopped";
        c.retry = performance.now() + 2000;
      });
      huntCameraList();
    }, function (e) {
      c.starting = false;
      if (c.state === "stopped") return;
      c.state = "failed";
      // NotAllowedError: refused; NotFoundError / OverconstrainedError: none; NotReadableError: busy.
      c.error = (e && e.name ? e.name + ": " : "") + (e && e.message ? e.message : String(e));
      c.retry = performance.now() + 2000;
    });
  },

  hunt_camera_play__deps: ["$huntCameras", "$huntCameraStart"],
  hunt_camera_play: function (id) {
    var c = huntCameras.captures.get(id);
    if (!c || c.state === "playing") return;
    c.state = "idle";
    huntCameraStart(c);
  },

  $huntCameraRelease: function (c) {
    if (c.stream) c.stream.getTracks().forEach(function (t) { t.stop(); });
    c.stream = null;
    if (c.video) {
      c.video.srcObject = null;
      c.video.remove();
    }
  },

  hunt_camera_stop__deps: ["$huntCameras", "$huntCameraRelease"],
  hunt_camera_stop: function (id) {
    var c = huntCameras.captures.get(id);
    if (!c) return;
    c.state = "stopped";
    c.torchOn = false;
    huntCameraRelease(c);
  },

  hunt_camera_close__deps: ["$huntCameras", "$huntCameraRelease", "$huntQr"],
  hunt_camera_close: function (id) {
    var c = huntCameras.captures.get(id);
    if (!c) return;
    c.state = "stopped";
    huntCameraRelease(c);
    huntCameras.captures.delete(id);
    if (huntQr.camera && huntQr.camera.capture === c) huntQr.camera = null;
  },

  // info[0..4]: state (0 idle, 1 playing, 2 failed, 3 stopped), width, height,
  // has torch, torch on. A failed camera is tried again every two seconds, so one
  // that comes back (freed by another app, plugged in again, allowed) is read again.
  hunt_camera_state__deps: ["$huntCameras", "$huntCameraStart", "$huntCameraRelease"],
  hunt_camera_state: function (id, info) {
    var c = huntCameras.captures.get(id);
    var s = [3, 0, 0, 0, 0];
    if (c) {
      if (c.state === "failed" && !c.starting && performance.now() >= c.retry) {
        huntCameraRelease(c);
        huntCameraStart(c);
      }
      var v = c.video;
      var live = c.state === "playing" && v && v.videoWidth > 0;
      s = [{idle: 0, playing: 1, failed: 2, stopped: 3}[c.state], live ? v.videoWidth : 0, live ? v.videoHeight : 0,
           c.torch ? 1 : 0, c.torchOn ? 1 : 0];
    }
    for (var i = 0; i < 5; i++) HEAP32[(info >> 2) + i] = s[i];
  },

  // Whether the video shows a frame not taken yet: 1, its size in size[0], size[1];
  // nothing new: 0; the frame needs more room than `capacity`: minus the bytes it
  // needs. The frame's pixels are not copied here, on the main thread: `rgba` stands
  // for the frame, and when it is handed to the QR worker (hunt_qr_post) the video's
  // picture goes to the worker whole, which takes its pixels there. The camera's
  // frames have no other reader.
  hunt_camera_frame__deps: ["$huntCameras", "$huntQr"],
  hunt_camera_frame: function (id, rgba, capacity, size) {
    var c = huntCameras.captures.get(id);
    if (!c || c.state !== "playing" || !c.video) return 0;
    // While the QR worker is busy no frame is taken: the newest waits in the video
    // and those before it are never read.
    if (huntQr.busy) return 0;
    var v = c.video;
    var w = v.videoWidth, h = v.videoHeight;
    if (!w || !h || v.readyState < 2) return 0;
    if (w * h * 4 > capacity) return -(w * h * 4);
    // A frame already taken is not taken again: counted by the video's frame
    // callbacks, or by its playing time where they never come.
    if (v.requestVideoFrameCallback && !c.watchingFrames) {
      c.watchingFrames = true;
      var count = function () {
        c.frames++;
        c.counted = true;
        if (c.video === v && c.state === "playing") v.requestVideoFrameCallback(count);
      };
      v.requestVideoFrameCallback(count);
    }
    var mark = c.counted ? c.frames : v.currentTime;
    if (mark === c.grabbed) return 0;
    c.grabbed = mark;
    HEAP32[size >> 2] = w;
    HEAP32[(size >> 2) + 1] = h;
    huntQr.camera = {at: rgba, capture: c, fresh: true};
    return 1;
  },

  hunt_camera_error__deps: ["$huntCameras", "$huntMediaText"],
  hunt_camera_error: function (id) {
    var c = huntCameras.captures.get(id);
    return huntMediaText(c ? c.error : "");
  },

  hunt_camera_set_torch__deps: ["$huntCameras"],
  hunt_camera_set_torch: function (id, on) {
    var c = huntCameras.captures.get(id);
    if (!c || !c.torch || !c.stream) return;
    var track = c.stream.getVideoTracks()[0];
    c.torchOn = !!on;
    track.applyConstraints({advanced: [{torch: !!on}]}).catch(function () {
      c.torchOn = false;
    });
  },

  // The live picture of the capture named `name` (null: the one shown already) in
  // the raw image `element`: at its aspect fitter's ratio (else the video's own), as
  // large as fits, centred, turned by the element's rotation (counter-clockwise for
  // positive angles, as the window turns it).
  $huntCameraPreview__deps: ["$huntCameras"],
  $huntCameraPreview: function (element, name) {
    var current = element.querySelector("video.camera-preview");
    if (name !== null) {
      var shown = null;
      huntCameras.captures.forEach(function (c) {
        if (c.video && c.state !== "stopped" && c.name === name) shown = c;
      });
      if (shown && current !== shown.video) {
        if (current) current.remove();
        element.appendChild(shown.video);
        element.style.overflow = "hidden";
        shown.video.onresize = function () {
          huntCameraPreview(element, null);
        };
        current = shown.video;
      } else if (!shown && current) {
        current.remove();
        current = null;
      }
    }
    if (!current) return;
    var box = {w: element.offsetWidth, h: element.offsetHeight};
    var ratio = Number(element.dataset.ratio) || 0;
    if (!(ratio > 0) && current.videoWidth && current.videoHeight) ratio = current.videoWidth / current.videoHeight;
    if (!(ratio > 0) || !box.w || !box.h) return;
    var rot = Number(element.dataset.rot) || 0;
    var rad = rot * Math.PI / 180;
    var c = Math.abs(Math.cos(rad)), s = Math.abs(Math.sin(rad));
    var h = Math.min(box.w / (ratio * c + s), box.h / (ratio * s + c));
    var w = ratio * h;
    var st = current.style;
    st.left = (box.w - w) / 2 + "px";
    st.top = (box.h - h) / 2 + "px";
    st.width = w + "px";
    st.height = h + "px";
    st.transform = rot ? "rotate(" + (-rot) + "deg)" : "";
  },

  // ---- The QR worker ---------------------------------------------------------
  //
  // One worker for the page; one job at a time. The worker keeps a decoder for each
  // scanning run (its cycle and means), so each frame goes to it once, whole.
  // A camera's frame goes as the browser allows, each way off the main thread but
  // the last: a VideoFrame of the video (transferred; the worker copies its pixels
  // out), else an ImageBitmap of it (transferred; the worker draws it), else the
  // video drawn on a canvas here. Other frames (pictures the driver plays) are
  // copied out of the module's memory into a buffer handed to the worker.
  $huntQr: "{worker: null, broken: '', busy: false, next: 1, runs: 1, done: new Map(), dropped: new Set(), camera: null, " +
           "path: '', workerCanvas: false, workerReady: false, posted: 0, canvas: null, ctx: null}",

  $huntQrWorker__deps: ["$huntQr"],
  $huntQrWorker: function () {
    if (huntQr.worker || huntQr.broken) return huntQr.worker;
    try {
      huntQr.worker = new Worker("qr-worker.js");
    } catch (e) {
      huntQr.broken = "the QR reader cannot start: " + (e && e.message ? e.message : e);
      return null;
    }
    // The page's step waits for a decode in flight (boot.js).
    Module["huntQrBusy"] = function () { return huntQr.busy; };
    // How camera frames reach the worker, and how many jobs it was given.
    Module["huntQrStats"] = function () { return {path: huntQr.path, posted: huntQr.posted}; };
    huntQr.worker.onmessage = function (event) {
      var m = event.data || {};
      if ("ready" in m) {
        if (!m.ready) huntQr.broken = "the QR reader cannot start: " + m.error;
        huntQr.workerCanvas = !!m.canvas;
        huntQr.workerReady = true;
        return;
      }
      huntQr.busy = false;
      if (huntQr.dropped.delete(m.id)) return;
      huntQr.done.set(m.id, m);
    };
    huntQr.worker.onerror = function (e) {
      huntQr.broken = "the QR reader cannot start: " + (e && e.message ? e.message : "worker error");
      huntQr.busy = false;
    };
    return huntQr.worker;
  },

  // A new scanning run: the worker's decoder for it starts with its first frame.
  hunt_qr_open: function () {
    return huntQr.runs++;
  },
  hunt_qr_open__deps: ["$huntQr"],

  hunt_qr_close__deps: ["$huntQr"],
  hunt_qr_close: function (run) {
    if (huntQr.worker) huntQr.worker.postMessage({run: run, close: true});
  },

  // The video's current picture to the worker as job `job`.
  $huntQrSendVideo__deps: ["$huntQr"],
  $huntQrSendVideo: function (video, job) {
    var worker = huntQr.worker;
    // Whether the worker can draw an ImageBitmap is known once it said it is
    // ready (hunt_qr_post waits for it); a way chosen before is not kept.
    var path = huntQr.path || (typeof VideoFrame === "function" ? "VideoFrame" :
               typeof createImageBitmap === "function" && huntQr.workerCanvas ? "ImageBitmap" : "canvas");
    if (path === "VideoFrame" || huntQr.workerReady) huntQr.path = path;
    if (path === "VideoFrame") {
      try {
        var frame = new VideoFrame(video);
        job.frame = frame;
        worker.postMessage(job, [frame]);
        return;
      } catch (e) {
        path = typeof createImageBitmap === "function" && huntQr.workerCanvas ? "ImageBitmap" : "canvas";
        huntQr.path = huntQr.workerReady ? path : "";
      }
    }
    if (path === "ImageBitmap") {
      createImageBitmap(video).then(function (bitmap) {
        job.bitmap = bitmap;
        worker.postMessage(job, [bitmap]);
      }, function (e) {
        huntQr.busy = false;
        huntQr.done.set(job.id, {id: job.id, error: "the camera's frame cannot be taken: " + (e && e.message ? e.message : e)});
      });
      return;
    }
    var w = video.videoWidth, h = video.videoHeight;
    if (!huntQr.canvas || huntQr.canvas.width !== w || huntQr.canvas.height !== h) {
      huntQr.canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(w, h) : document.createElement("canvas");
      huntQr.canvas.width = w;
      huntQr.canvas.height = h;
      huntQr.ctx = huntQr.canvas.getContext("2d", {willReadFrequently: true, alpha: false});
    }
    huntQr.ctx.drawImage(video, 0, 0, w, h);
    var pixels = huntQr.ctx.getImageData(0, 0, w, h).data;
    job.width = w;
    job.height = h;
    job.rgba = pixels.buffer;
    worker.postMessage(job, [pixels.buffer]);
  },

  // Hands an RGBA frame of scanning run `run` to the worker: its job id; 0 when
  // nothing was handed over (the worker is still busy, or `rgba` is the camera's
  // frame already read); -1 when the worker cannot run. The scan button's attempt
  // (`thorough`) reads the camera's current picture even when it was read before.
  hunt_qr_post__deps: ["$huntQr", "$huntQrWorker", "$huntQrSendVideo"],
  hunt_qr_post: function (run, rgba, width, height, thorough) {
    var worker = huntQrWorker();
    if (!worker) return -1;
    if (huntQr.busy) return 0;
    var cam = huntQr.camera;
    var video = null;
    if (cam && cam.at === rgba) {
      if (!cam.fresh && !thorough) return 0;
      // Without VideoFrame the way a frame goes depends on what the worker can
      // draw: until it says, the newest frame waits, as while the worker is busy.
      if (typeof VideoFrame !== "function" && !huntQr.workerReady && !huntQr.broken) return 0;
      cam.fresh = false;
      video = cam.capture.video;
      if (!video || !video.videoWidth) return 0;
    }
    var id = huntQr.next++;
    var job = {run: run, id: id, thorough: !!thorough};
    huntQr.busy = true;
    huntQr.posted++;
    if (video) {
      try {
        huntQrSendVideo(video, job);
      } catch (e) {
        huntQr.busy = false;
        huntQr.done.set(id, {id: id, error: "the camera's frame cannot be taken: " + (e && e.message ? e.message : e)});
      }
      return id;
    }
    var copy = HEAPU8.slice(rgba, rgba + width * height * 4);
    job.width = width;
    job.height = height;
    job.rgba = copy.buffer;
    worker.postMessage(job, [copy.buffer]);
    return id;
  },

  // A finished job: 1 with a code (its text in *text), 0 without, -1 failed (the
  // error in *text), 2 not done yet.
  hunt_qr_take__deps: ["$huntQr", "$huntMediaText"],
  hunt_qr_take: function (id, text) {
    var m = huntQr.done.get(id);
    if (!m) {
      if (huntQr.broken) {
        HEAP32[text >> 2] = huntMediaText(huntQr.broken);
        return -1;
      }
      return 2;
    }
    huntQr.done.delete(id);
    if (m.error !== undefined) {
      HEAP32[text >> 2] = huntMediaText(m.error);
      return -1;
    }
    if (m.text === null || m.text === undefined) return 0;
    HEAP32[text >> 2] = huntMediaText(m.text);
    return 1;
  },

  hunt_qr_forget__deps: ["$huntQr"],
  hunt_qr_forget: function (id) {
    if (!huntQr.done.delete(id)) huntQr.dropped.add(id);
  },

  hunt_qr_busy__deps: ["$huntQr"],
  hunt_qr_busy: function () {
    return huntQr.busy ? 1 : 0;
  },

  // ---- The in-app web view ---------------------------------------------------
  //
  // An iframe over the phone screen. Its page events go to the module at once
  // (hunt_webview_event: 0 message, 1 load error, 2 HTTP error, 3 started, 4 loaded).
  $huntViews: "{next: 1, live: new Map()}",

  $huntViewEvent: function (id, kind, text) {
    Module.ccall("hunt_webview_event", null, ["number", "number", "string"], [id, kind, String(text)]);
  },

  hunt_webview_create__deps: ["$huntViews", "$huntViewEvent"],
  hunt_webview_create: function () {
    var id = huntViews.next++;
    var frame = document.createElement("iframe");
    frame.className = "webview";
    frame.style.display = "none";
    frame.setAttribute("title", "Leaderboard");
    var v = {frame: frame, url: "", margins: [0, 0, 0, 0], visible: false, zoom: 100};
    huntViews.live.set(id, v);
    frame.addEventListener("load", function () {
      if (!v.url) return;
      var w = null;
      var doc = null;
      try {
        w = frame.contentWindow;
        doc = frame.contentDocument;
      } catch (e) {}
      var here = doc ? doc.location.href : v.url;
      // The page's own bridge: window.Unity.call(text) sends a text to the app.
      if (w && doc) {
        try {
          w.Unity = {call: function (t) { huntViewEvent(id, 0, t); }};
        } catch (e) {}
        if (v.zoom !== 100 && doc.documentElement) doc.documentElement.style.fontSize = v.zoom + "%";
        var nav = w.performance && w.performance.getEntriesByType ? w.performance.getEntriesByType("navigation")[0] : null;
        var status = nav && nav.responseStatus ? nav.responseStatus : 0;
        if (status >= 400) huntViewEvent(id, 2, status + " " + here);
      } else if (new URL(v.url, location.href).origin === location.origin) {
        // A page of our own origin that cannot be read is the browser's error page.
        huntViewEvent(id, 1, "cannot load " + v.url);
      }
      // As a native web view does, an error page counts as loaded too.
      huntViewEvent(id, 4, here);
    });
    return id;
  },

  $huntViewPlace__deps: ["$huntViews"],
  $huntViewPlace: function (v) {
    var screen = document.getElementById("screen");
    if (!screen) return;
    if (v.frame.parentNode !== screen) screen.appendChild(v.frame);
    var m = v.margins;
    var s = v.frame.style;
    s.position = "absolute";
    s.left = m[0] + "px";
    s.top = m[1] + "px";
    s.width = "calc(100% - " + (m[0] + m[2]) + "px)";
    s.height = "calc(100% - " + (m[1] + m[3]) + "px)";
    s.border = "0";
    s.zIndex = "50";
    s.display = v.visible ? "block" : "none";
  },

  hunt_webview_set__deps: ["$huntViews", "$huntViewPlace"],
  hunt_webview_set: function (id, left, top, right, bottom, visible, zoom, transparent) {
    var v = huntViews.live.get(id);
    if (!v) return;
    v.margins = [left, top, right, bottom];
    v.visible = !!visible;
    v.zoom = zoom;
    v.frame.style.background = transparent ? "transparent" : "#fff";
    v.frame.setAttribute("allowtransparency", transparent ? "true" : "false");
    huntViewPlace(v);
  },

  hunt_webview_load__deps: ["$huntViews", "$huntViewPlace", "$huntViewEvent"],
  hunt_webview_load: function (id, url) {
    var v = huntViews.live.get(id);
    if (!v) return;
    v.url = UTF8ToString(url);
    var target;
    try {
      target = new URL(v.url, location.href);
    } catch (e) {
      huntViewEvent(id, 1, "bad address " + v.url);
      return;
    }
    // Only web pages: an address that would run script in the app's own page is refused.
    if (target.protocol !== "http:" && target.protocol !== "https:") {
      huntViewEvent(id, 1, "not a web address: " + v.url);
      return;
    }
    huntViewPlace(v);
    huntViewEvent(id, 3, v.url);
    v.frame.src = target.href;
  },

  // Runs a script in the loaded page, when it is of the app's own origin; a page of
  // another origin cannot be reached from the app (the browser keeps them apart).
  hunt_webview_eval__deps: ["$huntViews", "$huntViewEvent"],
  hunt_webview_eval: function (id, script) {
    var v = huntViews.live.get(id);
    if (!v) return 0;
    var doc = null;
    try {
      doc = v.frame.contentDocument;
    } catch (e) {}
    if (!doc || !doc.documentElement) return 0;
    // As an inline script of the page itself, so the page's own rules decide whether it runs.
    var s = doc.createElement("script");
    s.textContent = UTF8ToString(script);
    (doc.head || doc.documentElement).appendChild(s);
    s.remove();
    return 1;
  },

  hunt_webview_destroy__deps: ["$huntViews"],
  hunt_webview_destroy: function (id) {
    var v = huntViews.live.get(id);
    if (!v) return;
    v.frame.remove();
    huntViews.live.delete(id);
  },
});
