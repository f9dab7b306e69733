// Starts the module: the launch parameters, the log, the automation entry point.
"use strict";

(function () {
  // An init script may set globalThis.huntLaunch before the page's scripts run; else
  // the address may turn automation on. Settings come only from huntLaunch: an
  // address that anyone can send must not point the app at another service.
  function launch() {
    const given = globalThis.huntLaunch;
    if (given && typeof given === "object") {
      return {automation: given.automation === true,
              settings: given.settings && typeof given.settings === "object" ? given.settings : {}};
    }
    const query = new URLSearchParams(location.search);
    return {automation: query.get("automation") === "1", settings: {}};
  }

  const params = launch();

  // The app's first request, the build check, goes out at the start beside the module's
  // download rather than after the module has started; the module's own ask for it takes
  // this reply, once (library_web.js). So does the current time the login screen asks for
  // after the splash: its reading, aged by the time since it came, answers that ask.
  // Under the driver the app's requests wait for its steps. index.html runs this file
  // twice: first async at the top of its head, to send these before the page is read
  // through, then deferred, to start the module; whichever runs first sends them.
  if (!params.automation && !("huntEarlyReply" in globalThis)) {
    // `ahead`: the page's own service worker may have sent it already (sw.js); the mark
    // says this is the start's ask, and goes only to the page's own origin.
    const early = (setting, path, ahead) => {
      const base = typeof params.settings[setting] === "string" ? params.settings[setting] : location.origin;
      const url = new URL(base + path, location.href).href;
      const ctl = new AbortController();
      const headers = ahead && new URL(url).origin === location.origin ? {"Hunt-Early": "1"} : {};
      const reply = fetch(url, {method: "GET", credentials: "include", cache: "no-store", redirect: "follow",
                                headers: headers, signal: ctl.signal});
      reply.catch(() => {});
      return {url: url, reply: reply, ctl: ctl};
    };
    globalThis.huntEarlyReply = early("service", "/zindra2_0_Vivaza/public/api/getBuildVersion", true);
    const time = early("timeService", "/zindra2_0_test/public/api/getCurrentTime");
    // When it came, on the monotonic clock; null when it did not.
    time.reading = time.reply.then(async (r) => {
      const at = performance.now();
      return {at: at, status: r.status, text: await r.text()};
    }).catch(() => null);
    globalThis.huntEarlyTime = time;
  }
  if (document.currentScript && document.currentScript.async) return;

  // The download's progress on the loading screen (index.html): the module's bytes as
  // they stream in, and the packaged pictures' as the module's loader reports them.
  const progress = {wasm: [0, 0], data: [0, 0]};
  function showProgress() {
    const bar = document.getElementById("loading-bar");
    const done = progress.wasm[0] + progress.data[0], total = progress.wasm[1] + progress.data[1];
    if (!bar || !(total > 0)) return;
    const pct = Math.min(100, (100 * done) / total);
    bar.parentNode.classList.add("known");
    bar.style.width = pct.toFixed(1) + "%";
    bar.parentNode.parentNode.setAttribute("aria-valuenow", pct.toFixed(0));
  }
  function counted(response) {
    const total = Number(response.headers.get("Content-Length")) || 0;
    if (!response.body || !(total > 0)) return response;
    progress.wasm[1] = total;
    const reader = response.body.getReader();
    const stream = new ReadableStream({
      async pull(out) {
        const {done, value} = await reader.read();
        if (done) return out.close();
        progress.wasm[0] += value.byteLength;
        showProgress();
        out.enqueue(value);
      },
    });
    return new Response(stream, {status: response.status, headers: response.headers});
  }
  // The module is compiled while it downloads, beside the module's script and pictures.
  const compiled = typeof WebAssembly.compileStreaming === "function"
      ? fetch("huntclient.wasm", {credentials: "same-origin"}).then((r) => {
          if (!r.ok) throw new Error(`huntclient.wasm: ${r.status}`);
          return WebAssembly.compileStreaming(counted(r));
        })
      : null;
  if (compiled) compiled.catch(() => {});

  // The riddles' pictures (huntclient-riddles.data, and its loader huntclient-riddles.js)
  // are fetched once the app has drawn its first screen, so they never hold up the start;
  // a riddle shown before they are in gets its picture as soon as they are.
  // huntStarted: the start's downloads are over (the riddles' package in, or given up),
  // so what comes next (the service worker keeping the files) no longer competes with them.
  let riddles = false, started;
  globalThis.huntStarted = new Promise((resolve) => (started = resolve));
  async function fetchRiddles() {
    if (riddles) return;
    riddles = true;
    try {
      const r = await fetch("huntclient-riddles.data", {credentials: "same-origin"});
      if (!r.ok) throw new Error(`huntclient-riddles.data: ${r.status}`);
      const data = await r.arrayBuffer();
      // The package's loader takes the bytes fetched here and writes the files as it runs.
      Module.getPreloadedPackage = (name) => (/(^|\/)huntclient-riddles\.data$/.test(name) ? data : null);
      await new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = "huntclient-riddles.js";
        script.onload = resolve;
        script.onerror = () => reject(new Error("huntclient-riddles.js did not load"));
        document.body.appendChild(script);
      });
      Module.getPreloadedPackage = undefined;
      Module.ccall("hunt_pictures_arrived", null, [], []);
    } catch (e) {
      console.warn(`the riddles' pictures did not load: ${e.message}`);
    }
    started();
  }

  let ready, failed;
  globalThis.huntReady = new Promise((resolve, reject) => {
    ready = resolve;
    failed = reject;
  });

  globalThis.Module = {
    huntLaunch: params,
    huntOrigin: location.origin,
    huntReady: () => {
      ready();
      fetchRiddles();
    },
    // The app could not start, or the module stopped: huntReady says so instead of waiting for good.
    huntFailed: (why) => {
      failed(new Error(why));
      started();
    },
    onAbort: (what) => {
      failed(new Error("the module stopped: " + what));
      started();
    },
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    preRun: [() => huntPage.init()],
    setStatus: (status) => {
      const m = /\((\d+)\/(\d+)\)/.exec(status || "");
      if (m) progress.data = [Number(m[1]), Number(m[2])];
      showProgress();
    },
  };
  if (compiled) {
    Module.instantiateWasm = (imports, receive) => {
      compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((e) => failed(new Error("the module did not load: " + e.message)));
      return {};
    };
  }

  function handle(line) {
    return Module.ccall("hunt_automation", "string", ["string"], [line]);
  }

  // The driver's settle waits for transfers, which complete only while the page's
  // event loop runs: it is run as settles of no wait (frames until one is busy, or
  // until it is settled), with the event loop let run between them, until the timeout.
  async function settle(line, cmd) {
    const timeout = cmd.timeout === undefined ? 10 : cmd.timeout;
    const once = JSON.stringify(Object.assign({}, cmd, {timeout: 0}));
    const deadline = performance.now() + timeout * 1000;
    for (;;) {
      const reply = handle(once);
      const r = JSON.parse(reply);
      if (!r.ok || r.settled || r.quit || performance.now() >= deadline) return reply;
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  }

  // A QR decode runs in the worker, in the page's event loop: a step that leaves
  // one in flight lets it finish and runs one frame of no time to hand the answer
  // over, as the native decoder answers within the frame.
  async function step(line) {
    const reply = handle(line);
    if (!JSON.parse(reply).ok || !Module.huntQrBusy || !Module.huntQrBusy()) return reply;
    const deadline = performance.now() + 10000;  // a worker that never answers does not hang the driver
    while (Module.huntQrBusy() && performance.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 2));
    return handle(JSON.stringify({op: "step", frames: 1, dt: 0}));
  }

  async function answer(line) {
    await globalThis.huntReady;
    let cmd = null;
    try {
      cmd = JSON.parse(line);
    } catch (e) {
      cmd = null;
    }
    const timed = cmd && typeof cmd === "object" && cmd.op === "settle" &&
        (cmd.timeout === undefined || (typeof cmd.timeout === "number" && cmd.timeout >= 0));
    // Anything else, a wrong timeout included, is the driver's to answer.
    if (timed) return settle(line, cmd);
    return cmd && typeof cmd === "object" && cmd.op === "step" ? step(line) : handle(line);
  }

  // One line at a time, in order: a line waits until the one before it is answered.
  let queue = Promise.resolve();
  globalThis.huntAutomation = (line) => {
    const reply = queue.then(() => answer(String(line)));
    queue = reply.catch(() => {});
    return reply;
  };
})();
