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
  let ready, failed;
  globalThis.huntReady = new Promise((resolve, reject) => {
    ready = resolve;
    failed = reject;
  });

  globalThis.Module = {
    huntLaunch: params,
    huntOrigin: location.origin,
    huntReady: () => ready(),
    // The app could not start, or the module stopped: huntReady says so instead of waiting for good.
    huntFailed: (why) => failed(new Error(why)),
    onAbort: (what) => failed(new Error("the module stopped: " + what)),
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    preRun: [() => huntPage.init()],
  };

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
