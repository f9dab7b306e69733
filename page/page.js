// The page's side of the web front end: draws the element model the module sends
// as DOM elements in a phone-sized screen, and queues the player's input for the
// module to take once a frame. Text from the model is only ever set as text.
"use strict";

(function () {
  const WIDTH = 390, HEIGHT = 844;  // the model's logical screen
  const MAX_WIDTH = 600;             // landscape and tablets: a column, not a stretched phone
  const MIN_TARGET = 44;             // what a thumb needs, kept where the model gives it
  const SMALL = 100;                 // narrower than this, an element is not widened
  const PERCENT = /^\s*(\d{1,3}(?:\.\d+)?)\s*%\s*$/;

  const page = {
    screen: null,       // the phone screen, 390x844 logical pixels
    serial: -1,         // the scene the nodes belong to
    nodes: new Map(),   // element index -> {el, own, ...}
    pictures: new Map(),// picture id -> {w, h, data}
    tinted: new Map(),  // "id|r,g,b,a" -> canvas
    events: [],         // input for the module, taken once a frame
    sparkles: [],
    last: [],           // the tree last drawn, laid out again when the viewport changes
    k: 1,               // the screen's width over the model's
    height: HEIGHT,     // the screen's height: the model's, or the viewport's when taller
    tallest: 0,         // the tallest viewport seen at this width (an open keyboard does not shrink it)
    width: 0,
  };

  // The screen is the viewport's own width in CSS pixels, never scaled: text keeps its
  // size, the page scrolls where the viewport is shorter than the screen.
  function fitScreen() {
    if (!page.screen) return;
    const width = Math.max(300, Math.min(window.innerWidth, MAX_WIDTH));
    if (width !== page.width) page.tallest = 0;
    page.width = width;
    page.tallest = Math.max(page.tallest, window.innerHeight);
    page.k = width / WIDTH;
    page.height = Math.max(HEIGHT, page.tallest);
    page.screen.style.width = width + "px";
    page.screen.style.height = page.height + "px";
    place(page.last);
    // Texts fitted to the old widths are fitted again.
    for (const node of page.nodes.values()) if (node.text !== null) node.fit = true;
    refit();
    keepFocusInView();
  }

  // The model's rectangles across the screen's width: positions and widths in proportion,
  // a control never narrower than a thumb where the model made it that wide; an element
  // as tall as its parent stays so. Heights and type are the model's.
  function place(list) {
    const laid = new Map();
    for (const n of list) {
      const node = page.nodes.get(n.i);
      if (!node) continue;
      const up = n.p < 0 ? {w: WIDTH, h: HEIGHT, w2: page.width, h2: page.height} : laid.get(n.p);
      if (!up) continue;
      const kx = up.w > 0 ? up.w2 / up.w : page.k;
      let x = n.x * kx, w = n.w * kx;
      // Narrowed, a control keeps a thumb's width; widened, a small thing (a point of the
      // map, an icon, a short link) keeps its shape: either way about its moved middle.
      const keep = kx > 1 && n.w < SMALL ? n.w : Math.min(n.w, MIN_TARGET);
      if (w < keep || (kx > 1 && n.w < SMALL)) {
        x += (w - keep) / 2;
        w = keep;
      }
      const h = n.y <= 0 && n.h >= up.h ? up.h2 : n.h;
      laid.set(n.i, {w: n.w, h: n.h, w2: w, h2: h});
      const style = node.el.style;
      style.left = x + "px";
      style.top = n.y + "px";
      style.width = w + "px";
      style.height = h + "px";
    }
  }

  // A field being typed into stays in view above the keyboard.
  function keepFocusInView() {
    const el = document.activeElement;
    if (!el || el.tagName !== "INPUT" || !page.screen.contains(el)) return;
    const view = window.visualViewport;
    const r = el.getBoundingClientRect();
    const top = view ? view.offsetTop : 0, bottom = top + (view ? view.height : window.innerHeight);
    if (r.top < top || r.bottom > bottom) el.scrollIntoView({block: "center", inline: "nearest"});
  }

  function toScreen(ev) {
    const r = page.screen.getBoundingClientRect();
    return {x: (ev.clientX - r.left) / page.k, y: ev.clientY - r.top};
  }

  function push(ev) {
    ev.serial = page.serial;
    page.events.push(ev);
  }

  // The style table's rules, from the module.
  function style(css) {
    const sheet = document.createElement("style");
    sheet.textContent = css;
    document.head.append(sheet);
  }

  function init() {
    page.screen = document.getElementById("screen");
    fitScreen();
    window.addEventListener("resize", fitScreen);
    if (window.visualViewport) window.visualViewport.addEventListener("resize", keepFocusInView);
    const pointer = (down) => (ev) => {
      const p = toScreen(ev);
      if (down || ev.buttons || ev.type === "pointerup") push({t: "pointer", down: down, x: p.x, y: p.y});
    };
    page.screen.addEventListener("pointerdown", pointer(true));
    page.screen.addEventListener("pointermove", (ev) => { if (ev.buttons) pointer(true)(ev); });
    page.screen.addEventListener("pointerup", pointer(false));
    page.screen.addEventListener("pointercancel", pointer(false));
    // The phone's back gesture and Escape are the app's back key. The page keeps one
    // entry of its own in the history, so that going back stays on the page.
    window.addEventListener("keydown", (ev) => {
      if (ev.key === "Escape") {
        ev.preventDefault();
        push({t: "back"});
      }
    });
    history.pushState({hunt: true}, "");
    window.addEventListener("popstate", () => {
      push({t: "back"});
      history.pushState({hunt: true}, "");
    });
  }

  function rgba(c) {
    return `rgba(${Math.round(c[0] * 255)},${Math.round(c[1] * 255)},${Math.round(c[2] * 255)},${c[3]})`;
  }

  function isBlack(c) {
    return c && c[0] === 0 && c[1] === 0 && c[2] === 0 && c[3] === 1;
  }

  // A picture in a tint, as a canvas of its own (the tint multiplies every pixel).
  function pictureCanvas(id, tint) {
    const pic = page.pictures.get(id);
    if (!pic) return null;
    const key = id + "|" + (tint ? tint.join(",") : "");
    let canvas = page.tinted.get(key);
    if (canvas) return canvas;
    canvas = document.createElement("canvas");
    canvas.width = pic.w;
    canvas.height = pic.h;
    const data = new Uint8ClampedArray(pic.data);
    if (tint && !(tint[0] === 1 && tint[1] === 1 && tint[2] === 1 && tint[3] === 1)) {
      for (let i = 0; i < data.length; i += 4) {
        data[i] *= tint[0];
        data[i + 1] *= tint[1];
        data[i + 2] *= tint[2];
        data[i + 3] *= tint[3];
      }
    }
    canvas.getContext("2d").putImageData(new ImageData(data, pic.w, pic.h), 0, 0);
    canvas.className = "picture";
    page.tinted.set(key, canvas);
    return canvas;
  }

  function showPicture(node, id, tint) {
    const key = id ? id + "|" + (tint ? tint.join(",") : "") : "";
    if (node.pictureKey === key) return;
    node.pictureKey = key;
    if (node.picture) node.picture.remove();
    node.picture = null;
    if (!id) return;
    const canvas = pictureCanvas(id, tint);
    if (!canvas) return;
    // The same picture may show twice on a screen: each place gets its own copy.
    const copy = canvas.parentNode ? canvas.cloneNode(false) : canvas;
    if (copy !== canvas) copy.getContext("2d").drawImage(canvas, 0, 0);
    node.picture = copy;
    node.own.prepend(copy);
  }

  const overflows = (box) => box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1;

  // Each changed text at the largest font size (down to a readable 12 px) at which it fits
  // its box. The boxes are read all at once before any is shrunk (one layout for the lot,
  // not one per box: a new screen has dozens); only a box whose text overflows is then
  // shrunk step by step.
  function refit() {
    const due = [];
    for (const node of page.nodes.values()) if (node.fit && node.el.offsetParent !== null) due.push(node);
    for (const node of due) {
      node.fit = false;
      node.own.style.fontSize = "";
    }
    const starts = due.map((node) => parseFloat(getComputedStyle(node.own).fontSize) || 16);
    const over = due.map((node) => overflows(node.own));
    due.forEach((node, k) => {
      if (!over[k]) return;
      const box = node.own, floor = Math.min(12, starts[k]);
      let px = starts[k];
      while (px > floor && overflows(box)) {
        px -= 1;
        box.style.fontSize = px + "px";
      }
    });
  }

  // The keyboard's action key: the module's form rules say whether it moves on to the
  // form's next field that can be reached or, from its last one, presses the form's
  // main button (as the index of the button, -2 - index).
  function actionKey(node) {
    const step = Module.ccall("hunt_form_action_key", "number", ["number", "number"], [page.serial, node.index]);
    const next = step >= 0 ? page.nodes.get(step) : null;
    if (next) return next.own.focus();
    node.own.blur();
    if (step <= -2) push({t: "click", i: -2 - step});
  }

  function makeNode(n) {
    const node = {kind: n.k, index: n.i, text: null, model: null};
    if (n.k === "button") {
      node.el = document.createElement("button");
      node.el.type = "button";
      node.el.addEventListener("click", () => push({t: "click", i: n.i}));
    } else if (n.k === "panel" && n.form) {
      // A real form, so that a password manager sees the sign-in; Enter is the action key's.
      node.el = document.createElement("form");
      node.el.noValidate = true;
      node.el.addEventListener("submit", (ev) => ev.preventDefault());
    } else {
      node.el = document.createElement("div");
    }
    node.own = document.createElement(n.k === "input" ? "input" : "div");
    node.own.className = "own";
    node.own.id = "e" + n.i;  // what a field's labels are referred to by
    if (n.k === "input") {
      node.own.spellcheck = false;
      node.own.addEventListener("focus", () => requestAnimationFrame(keepFocusInView));
      node.own.addEventListener("input", () => push({t: "text", i: n.i, text: node.own.value}));
      node.own.addEventListener("keydown", (ev) => { if (ev.key === "Enter") actionKey(node); });
    }
    if (n.k === "scrollbar") {
      node.handle = document.createElement("div");
      node.handle.className = "handle";
      node.own.append(node.handle);
      const drag = (ev) => {
        if (!(ev.buttons & 1)) return;
        const r = node.own.getBoundingClientRect();
        const v = r.height >= r.width ? 1 - (ev.clientY - r.top) / Math.max(1, r.height)
                                      : (ev.clientX - r.left) / Math.max(1, r.width);
        push({t: "scroll", i: n.i, v: Math.min(1, Math.max(0, v))});
      };
      node.own.addEventListener("pointerdown", (ev) => { node.own.setPointerCapture(ev.pointerId); drag(ev); });
      node.own.addEventListener("pointermove", drag);
    }
    node.el.append(node.own);
    return node;
  }

  function setAttr(el, name, value) {
    if (value === null || value === undefined || value === "") el.removeAttribute(name);
    else if (el.getAttribute(name) !== String(value)) el.setAttribute(name, value);
  }

  // Roles and names for a screen reader: headings, lines read out as they change, the
  // labels of a field or control, a name for what shows no text (pictures, icon buttons).
  function describe(node, n) {
    const own = node.own;
    const heading = n.role === "heading" || n.role === "subheading";
    setAttr(own, "role", heading ? "heading" : n.role === "status" ? "status" : null);
    setAttr(own, "aria-level", heading ? (n.role === "heading" ? 1 : 2) : null);
    setAttr(own, "aria-live", n.role === "status" ? "polite" : null);
    const target = n.k === "button" ? node.el : own;
    const by = (n.by || []).filter((i) => i >= 0).map((i) => "e" + i);
    if (n.k === "image") {
      setAttr(node.el, "role", n.name ? "img" : null);
      setAttr(node.el, "aria-hidden", n.name ? null : "true");
    }
    const named = n.k === "image" ? node.el : target;
    setAttr(named, "aria-label", n.name || null);
    // The labels first, then the control's own word ("Player 2" then "name").
    if (n.k === "button" && by.length === 0) return;
    setAttr(named, "aria-labelledby", by.length ? [...by, ...(n.name ? [own.id] : [])].join(" ") : null);
  }

  function update(node, n) {
    const el = node.el;
    el.className = `el k-${n.k} s-${n.s}` + (n.look !== n.s ? ` s-${n.look}` : "") + (n.off ? " off" : "");
    el.style.display = n.a ? "" : "none";
    describe(node, n);
    switch (n.k) {
      case "panel":
        el.style.background = n.c && n.c[3] > 0 ? rgba(n.c) : "";
        el.classList.toggle("filled", !!(n.c && n.c[3] > 0));
        node.focus = n.focus;
        break;
      case "label": {
        // The colour the text reads in on what lies under it (style/Readable.h).
        el.classList.toggle("ink-default", isBlack(n.c));
        el.style.color = n.ink ? rgba(n.ink) : isBlack(n.c) ? "" : rgba(n.c);
        el.classList.toggle("empty", n.t === "");
        if (node.text !== n.t) {
          node.text = n.t;
          node.own.textContent = n.t;
          const pct = PERCENT.exec(n.t);
          if (pct) {
            if (!node.bar) {
              node.bar = document.createElement("div");
              node.bar.className = "bar";
              node.bar.append(document.createElement("div"));
              el.append(node.bar);
            }
            node.bar.firstChild.style.width = Math.min(100, Math.max(0, Number(pct[1]))) + "%";
          } else if (node.bar) {
            node.bar.remove();
            node.bar = null;
          }
          node.fit = true;
        }
        break;
      }
      case "input": {
        const input = node.own;
        input.type = n.m ? "password" : n.kb === "tel" ? "tel" : "text";
        input.autocomplete = n.ac || "off";
        input.placeholder = n.ph;
        if (n.ink) input.style.color = rgba(n.ink);
        if (n.phInk) input.style.setProperty("--placeholder", rgba(n.phInk));
        node.next = n.next;
        node.submit = n.submit;
        if (n.kb) input.inputMode = n.kb; else input.removeAttribute("inputmode");
        if (n.caps) input.setAttribute("autocapitalize", n.caps); else input.removeAttribute("autocapitalize");
        // Only a change made by the app is written back, so that keys typed since the
        // last frame are not overwritten.
        if (node.model !== n.t) {
          node.model = n.t;
          if (input.value !== n.t) input.value = n.t;
        }
        break;
      }
      case "button":
        el.disabled = !!n.off;
        el.style.color = n.ink ? rgba(n.ink) : "";
        if (node.text !== n.cap) {
          node.text = n.cap;
          node.own.textContent = n.cap;
          node.fit = true;
        }
        showPicture(node, n.pic, null);
        break;
      case "image":
        el.classList.toggle("bare", !n.pic);
        el.style.background = !n.pic ? (n.s === "icon" || !isBlack(n.c) && !isWhite(n.c) ? rgba(n.c) : "") : "";
        showPicture(node, n.pic, n.c);
        break;
      case "rawimage":
        // A camera's live picture (library_media.js), laid out as the window lays it out.
        el.dataset.rot = n.rot || 0;
        if (Module.huntCameraPreview) Module.huntCameraPreview(el, n.tex || "");
        break;
      case "aspect":
        if (el.parentElement && el.parentElement.classList.contains("k-rawimage")) {
          el.parentElement.dataset.ratio = n.ratio;
          if (Module.huntCameraPreview) Module.huntCameraPreview(el.parentElement, null);
        }
        break;
      case "scrollbar": {
        const v = Math.min(1, Math.max(0, n.v));
        const vertical = n.h >= n.w;
        node.handle.style.left = vertical ? "0" : `calc(${v} * (100% - max(20%, ${n.h}px)))`;
        node.handle.style.top = vertical ? `calc(${1 - v} * (100% - max(20%, ${n.w}px)))` : "0";
        node.handle.style.width = vertical ? "100%" : `max(20%, ${n.h}px)`;
        node.handle.style.height = vertical ? `max(20%, ${n.w}px)` : "100%";
        break;
      }
    }
  }

  function isWhite(c) {
    return c && c[0] === 1 && c[1] === 1 && c[2] === 1 && c[3] === 1;
  }

  function reset(serial) {
    page.serial = serial;
    page.nodes.clear();
    page.pictures.clear();
    page.tinted.clear();
    page.sparkles = [];
    page.events = page.events.filter((e) => e.t === "back");
    if (page.screen) page.screen.replaceChildren();
  }

  // The whole tree of the scene, in drawing order: [{i, p, k, s, a, x, y, w, h, ...}].
  // `focus`: the field of a sheet that has come into view, which gets the cursor (or -1).
  function render(serial, list, focus) {
    if (serial !== page.serial) reset(serial);
    // The app draws: the loading screen of index.html has done its work.
    const loading = document.getElementById("loading");
    if (loading) loading.remove();
    const seen = new Set();
    const children = new Map();
    for (const n of list) {
      seen.add(n.i);
      let node = page.nodes.get(n.i);
      if (!node) {
        node = makeNode(n);
        page.nodes.set(n.i, node);
      }
      update(node, n);
      const parent = n.p < 0 ? page.screen : page.nodes.get(n.p).el;
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(node.el);
    }
    for (const [i, node] of page.nodes) {
      if (!seen.has(i)) {
        node.el.remove();
        page.nodes.delete(i);
      }
    }
    for (const [parent, want] of children) {
      const have = Array.from(parent.children).filter((c) => c.classList.contains("el"));
      if (have.length !== want.length || have.some((c, k) => c !== want[k])) parent.append(...want);
    }
    page.last = list;
    place(list);
    refit();
    coverHidden(list);
    const field = focus >= 0 ? page.nodes.get(focus) : null;
    if (field && document.activeElement !== field.own) field.own.focus();
  }

  // A sheet or dim overlay over the whole screen hides what lies under it from a screen
  // reader and from the keyboard too, as it does from a finger.
  function coverHidden(list) {
    let cover = null;
    for (const n of list) {
      const node = page.nodes.get(n.i);
      if (n.k === "panel" && /\bs-(sheet|overlay)\b/.test(node.el.className) && n.x <= 0 && n.y <= 0 &&
          n.w >= WIDTH && n.h >= HEIGHT && node.el.offsetParent !== null)
        cover = node;
    }
    // Before the cover in drawing order and not holding it: under it. The cover, what it
    // holds and what is drawn after it stay in reach.
    let before = !!cover;
    for (const n of list) {
      const node = page.nodes.get(n.i);
      if (node === cover) before = false;
      const under = before && !node.el.contains(cover.el);
      if (node.el.inert !== under) node.el.inert = under;
    }
  }

  // A touch sparkle at a point of the screen, fading out by itself.
  function sparkle(x, y) {
    const s = document.createElement("div");
    s.className = "sparkle";
    s.style.left = x * page.k + "px";
    s.style.top = y + "px";
    page.screen.append(s);
    page.sparkles.push(s);
    if (page.sparkles.length > 64) page.sparkles.shift().remove();
    s.addEventListener("animationend", () => {
      s.remove();
      page.sparkles = page.sparkles.filter((x) => x !== s);
    });
  }

  function addPicture(id, w, h, data) {
    page.pictures.set(id, {w: w, h: h, data: data});
  }

  function takeEvents() {
    const out = page.events;
    page.events = [];
    return out;
  }

  // The app asked to quit: a page cannot close itself, so the screen says the app
  // has ended and a tap starts it again.
  function closed() {
    const c = document.createElement("div");
    c.className = "closed";
    c.textContent = "The app has closed. Tap to open it again.";
    c.addEventListener("click", () => location.reload());
    page.screen.replaceChildren(c);
  }

  globalThis.huntPage = {init, style, render, reset, addPicture, takeEvents, sparkle, closed};
})();
