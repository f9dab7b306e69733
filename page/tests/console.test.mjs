// The organiser's console in Chromium: signing in, a form refused with its reasons and then
// saved, a riddle with a picture previewed and saved, a post from another site refused, the
// audit log's lines; a helper's narrower rights; a CSV import refused whole, then taken; and a
// level set in the console drawn on the phone's map (with the web build); an event set up from
// nothing, its printed sheet's codes read back from the PDF's pages.
// HUNT_CONSOLE_SCREENSHOTS=DIR keeps a picture of each page there.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";

import { PAGE_DIR, PHONE, ROOT, SERVER_BIN, findChromium, launchBrowser, loadPlaywright, missing } from "./support.mjs";
import { drive } from "./tour.mjs";

const PASSWORD = "console-pass-2022";
const shots = process.env.HUNT_CONSOLE_SCREENSHOTS;

function why() {
  if (!findChromium()) return "Chromium not found (apt-get install chromium, or set HUNT_CHROMIUM)";
  if (!loadPlaywright()) return "playwright-core not installed (cd page/tests && npm ci)";
  if (!fs.existsSync(SERVER_BIN)) return `no huntserver at ${SERVER_BIN}`;
  return false;
}

// huntserver with demo data (or none) and its console on loopback, an organiser and a helper
// made first.
async function startConsole({ clock = "2022-12-15 10:00:00", extra = [], demo = true } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-console-test-"));
  const db = path.join(dir, "hunt.db");
  for (const args of [["Meera Iyer"], ["Kiran", "--role", "helper"]]) {
    const made = spawnSync(SERVER_BIN, ["--db", db, "add-organiser", ...args], { input: `${PASSWORD}\n` });
    assert.equal(made.status, 0, String(made.stderr));
  }
  const child = spawn(
    SERVER_BIN,
    ["--port", "0", "--console-port", "0", "--db", db, "--kdf-iterations", "1000", ...(demo ? ["--demo"] : []),
     "--clock", clock, ...extra],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const lines = createInterface({ input: child.stdout });
  const ports = {};
  await new Promise((resolve, reject) => {
    lines.on("line", (l) => {
      const m = /^(console port|port) (\d+)$/.exec(l);
      if (m) ports[m[1]] = Number(m[2]);
      if (ports.port && ports["console port"]) resolve();
    });
    child.on("exit", (code) => reject(new Error(`huntserver ended (${code}): ${log}`)));
  });
  return {
    console: `http://127.0.0.1:${ports["console port"]}`,
    service: `http://127.0.0.1:${ports.port}`,
    stop() {
      child.kill("SIGTERM");
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

test("an organiser signs in, sets the event up, adds a riddle and other sites cannot post", { skip: why() }, async (t) => {
  const server = await startConsole();
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  const shot = async (name) => shots && page.screenshot({ path: path.join(shots, `console-${name}.png`), fullPage: true });

  await page.goto(`${server.console}/console/event`);
  assert.match(page.url(), /\/console\/signin$/, "signed out: the sign-in page");
  await page.getByLabel("Name").fill("Meera Iyer");
  await page.getByLabel("Password").fill("not it");
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.getByText("Wrong name or password.").waitFor();
  await page.getByLabel("Password").fill(PASSWORD);
  await shot("signin");
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.getByRole("heading", { name: "Overview" }).waitFor();
  assert.match(await page.locator("header").innerText(), /Meera Iyer \(organiser\)/);
  const cookie = (await context.cookies()).find((c) => c.name === "hunt_console");
  assert.ok(cookie.httpOnly && cookie.sameSite === "Strict" && cookie.path === "/console", JSON.stringify(cookie));
  await shot("overview");

  // The event: a wrong time is refused beside its field, the typed value kept; then saved.
  await page.getByRole("link", { name: "Event", exact: true }).click();
  await page.getByLabel("Name").fill("Monsoon Hunt");
  await page.getByLabel("Event ends").fill("2022-12-18 10:00:00");
  await page.getByRole("button", { name: "Save the event" }).click();
  await page.locator("#end-why").waitFor();
  assert.equal(await page.locator("#end-why").innerText(), "The event must end after it starts.");
  assert.equal(await page.getByLabel("Name").inputValue(), "Monsoon Hunt");
  await page.getByLabel("Event ends").fill("2022-12-20 18:00:00");
  await page.getByRole("button", { name: "Save the event" }).click();
  await page.getByText("The event is saved.").waitFor();
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), "fits a phone's width");
  await shot("event");

  // A riddle with a picture: the card previewed at phone size, the code shown before saving.
  await page.getByRole("link", { name: "Riddles", exact: true }).click();
  await page.getByLabel("Level").selectOption("5");
  await page.getByLabel("Question").fill("Where the lanterns hang over the water");
  await page.getByLabel("Hint line on the sheet").fill("Ghat steps, third lamp post");
  await page.locator("#picture").setInputFiles(path.join(ROOT, "assets/level3/L3L1R16.png"));
  await page.getByRole("button", { name: "Preview the card" }).click();
  const code = await page.locator("#answer").innerText();
  assert.match(code, /^[A-Z0-9]{8}$/);
  const card = page.getByAltText("The card as the phone shows it");
  assert.ok(await card.evaluate((img) => img.complete && img.naturalWidth === 720), "the card drawn");
  await shot("preview");
  await page.getByRole("button", { name: "Save the riddle" }).click();
  await page.getByText(/Riddle \d+ saved for level 5\./).waitFor();
  assert.match(await page.locator("main").innerText(), new RegExp(`Code ${code}`));

  // A page of another origin on the same host (so the same site: the cookie goes along)
  // posting to the console: refused, nothing changed.
  await context.route(`${server.service}/attack`, (route) =>
    route.fulfill({
      contentType: "text/html",
      body: `<form id="f" method="post" action="${server.console}/console/event">
        <input name="name" value="Hijacked"><input name="csrf" value="${"0".repeat(64)}"></form>
        <script>document.getElementById("f").submit()</script>`,
    }));
  const attacker = await context.newPage();
  await attacker.goto(`${server.service}/attack`);
  await attacker.waitForURL(`${server.console}/console/event`);
  assert.match(await attacker.locator("body").innerText(), /Refused|Signed out/);
  await attacker.close();
  await page.goto(`${server.console}/console/event`);
  assert.equal(await page.getByLabel("Name").inputValue(), "Monsoon Hunt");

  // The audit log names who changed what, from what to what.
  await page.getByRole("link", { name: "Audit log" }).click();
  const audit = await page.locator("table.audit").innerText();
  for (const line of [/Meera Iyer\s+event name set\s+event\s+Zindra 2\.0\s+Monsoon Hunt/, /riddle added/, /signed in/])
    assert.match(audit, line);
  assert.doesNotMatch(audit, /Hijacked/);
  await shot("audit");

  await page.getByRole("link", { name: "Teams", exact: true }).click();
  await page.getByRole("link", { name: "Blue Whales" }).click();
  await shot("team");
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.getByRole("heading", { name: "Organiser's console" }).waitFor();
});

async function signIn(page, origin, name) {
  await page.goto(`${origin}/console/signin`);
  await page.getByLabel("Name").fill(name);
  await page.getByLabel("Password").fill(PASSWORD);
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.getByRole("heading", { name: "Overview" }).waitFor();
}

test("a helper sets a level but changes nothing else; an import with a bad line writes nothing", { skip: why() }, async (t) => {
  const server = await startConsole();
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());

  const helper = await (await browser.newContext()).newPage();
  await signIn(helper, server.console, "Kiran");
  await helper.goto(`${server.console}/console/event`);
  assert.equal(await helper.getByRole("button", { name: "Save the event" }).count(), 0, "no event form");
  await helper.goto(`${server.console}/console/teams`);
  await helper.getByRole("link", { name: "Red Foxes" }).click();
  assert.equal(await helper.getByRole("button", { name: "Remove the team…" }).count(), 0);
  await helper.getByLabel(/^Level/).fill("6");
  await helper.getByRole("button", { name: "Set…" }).click();
  await helper.getByText("Set Red Foxes from level 1 to level 6?").waitFor();
  await helper.getByRole("button", { name: "Set the level" }).click();
  await helper.getByText("Red Foxes is at level 6.").waitFor();
  assert.equal(await helper.locator("#current-level").innerText(), "6");
  const level = await fetch(`${server.service}/zindra2_0_Vivaza/public/api/getTeamcurrentlevelUnity`, {
    method: "POST",
    body: new URLSearchParams({ TeamName: "Red Foxes" }),
  }).then((r) => r.json());
  assert.equal(level.current_level.Current_level, "6", "the service answers the new level");

  const page = await (await browser.newContext()).newPage();
  await signIn(page, server.console, "Meera Iyer");
  await page.getByRole("link", { name: "Import", exact: true }).click();
  await page.getByLabel("Lines").fill("Lotus,Anil Roy,9100000001\nLotus,Bina,9100000001\nJasmine,Chitra,9100000003\nJasmine,Dev,9100000004\n");
  await page.getByRole("button", { name: "Check the lines" }).click();
  await page.getByText("This phone number is on line 1 already.").waitFor();
  assert.match(await page.locator("main h2").innerText(), /1 of 4 lines have a problem: nothing is imported/);
  assert.equal(await page.getByRole("button", { name: /^Import/ }).count(), 0);
  await page.getByLabel("Lines").fill("Lotus,Anil Roy,9100000001\nLotus,Bina,9100000002\nJasmine,Chitra,9100000003\nJasmine,Dev,9100000004\n");
  await page.getByRole("button", { name: "Check the lines" }).click();
  await page.getByRole("button", { name: "Import 2 teams and 4 players" }).click();
  await page.getByText("Imported 2 teams and 4 players.").waitFor();
  assert.equal(await page.getByRole("link", { name: "Lotus" }).count(), 1);
  await page.getByRole("link", { name: "Audit log" }).click();
  const audit = await page.locator("table.audit").innerText();
  assert.match(audit, /Kiran\s+level set\s+Red Foxes\s+level 1\s+level 6/);
  assert.match(audit, /Meera Iyer\s+team imported\s+Jasmine/);
});

test("a level the console sets is the one the phone's map shows", { skip: missing() || false }, async (t) => {
  const server = await startConsole({ clock: "2022-12-18 12:30:00", extra: ["--web-root", PAGE_DIR] });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());

  const organiser = await (await browser.newContext()).newPage();
  await signIn(organiser, server.console, "Meera Iyer");
  await organiser.goto(`${server.console}/console/teams/1`);
  await organiser.getByLabel(/^Level/).fill("6");
  await organiser.getByRole("button", { name: "Set…" }).click();
  await organiser.getByRole("button", { name: "Set the level" }).click();
  await organiser.getByText("Red Foxes is at level 6.").waitFor();

  const { page, settle } = await phoneAt(browser, server, "9000000101");
  await drive(page, { op: "click", path: "EventManagerScript.EnterEvent" });
  await settle(2);
  await settle(1);
  assert.equal((await drive(page, { op: "state" })).scene, "LevelMapScene");
  // The map as drawn: the points of the levels done are green, the rest white.
  const green = [];
  for (let i = 0; i < 10; i++) {
    const { element } = await drive(page, { op: "get", path: `LevelManagerScript._levelPoints[${i}]` });
    green.push(JSON.stringify(element.color) === JSON.stringify([0, 1, 0, 1]));
  }
  assert.deepEqual(green, [true, true, true, true, true, false, false, false, false, false], "levels 1 to 5 done, at 6");
});

const ZXING = path.join(ROOT, "page", "node_modules", "zxing-wasm");

function walkMissing() {
  if (why()) return why();
  if (!fs.existsSync(path.join(ZXING, "dist", "reader", "zxing_reader.wasm")))
    return "zxing-wasm not installed (cd page && npm ci)";
  for (const tool of ["pdftoppm", "pdftotext"])
    if (spawnSync(tool, ["-v"]).error) return `${tool} not found (apt-get install poppler-utils)`;
  return false;
}

// The QR codes in a picture file, read by ZXing.
async function readCodes(file) {
  const { prepareZXingModule, readBarcodes } = await import(path.join(ZXING, "dist", "es", "reader", "index.js"));
  prepareZXingModule({
    overrides: { wasmBinary: fs.readFileSync(path.join(ZXING, "dist", "reader", "zxing_reader.wasm")).buffer },
    fireImmediately: true,
  });
  const found = await readBarcodes(new Uint8Array(fs.readFileSync(file)), { formats: ["QRCode"] });
  return found.filter((b) => b.isValid).map((b) => b.text);
}

// What a helper reads out: each character's value (digits 0 to 9, A to Z 10 to 35) times its place.
function checkDigit(payload) {
  let sum = 0;
  [...payload.toUpperCase()].forEach((ch, i) => {
    const v = /[0-9]/.test(ch) ? Number(ch) : /[A-Z]/.test(ch) ? ch.charCodeAt(0) - 55 : 0;
    sum += v * (i + 1);
  });
  return sum % 10;
}

test("an event set up from nothing: windows, limits, three riddles with pictures, the sheet read back", { skip: walkMissing() }, async (t) => {
  const server = await startConsole({ demo: false });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-console-walk-"));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  await signIn(page, server.console, "Meera Iyer");
  assert.match(await page.locator("dl.facts").innerText(), /Riddles\s+0\s+Teams\s+0/, "nothing yet");

  // The event's name, windows and contact.
  await page.getByRole("link", { name: "Event", exact: true }).click();
  const event = {
    Name: "Lakeside Hunt",
    "Registration opens": "2023-02-01 09:00:00",
    "Registration closes": "2023-02-10 21:00:00",
    "Event starts": "2023-02-12 10:00:00",
    "Event ends": "2023-02-12 18:00:00",
    "Contact on the reset page": "Desk at the boathouse, +91 90000 11111",
  };
  for (const [label, value] of Object.entries(event)) await page.getByLabel(label, { exact: true }).fill(value);
  await page.getByRole("button", { name: "Save the event" }).click();
  await page.getByText("The event is saved.").waitFor();
  for (const [label, value] of Object.entries(event))
    assert.equal(await page.getByLabel(label, { exact: true }).inputValue(), value, label);
  const reset = await fetch(`${server.service}/ZindraPassReset/`).then((r) => r.text());
  assert.match(reset, /Desk at the boathouse/, "the reset page shows the contact");

  // The request limits, in force at once: two checks from one address a minute, then back.
  const check = () =>
    fetch(`${server.service}/zindra2_0_Vivaza/public/api/ValidateTeamData`, {
      method: "POST",
      body: new URLSearchParams({ TeamName: "Kites" }),
    }).then((r) => r.status);
  await page.getByLabel("Requests per address", { exact: true }).fill("2");
  await page.getByRole("button", { name: "Put the limits in force" }).click();
  await page.getByText("The request limits are in force from the next request.").waitFor();
  const statuses = [await check(), await check(), await check()];
  assert.notEqual(statuses[1], 429, String(statuses));
  assert.equal(statuses[2], 429, String(statuses));
  await page.getByRole("button", { name: "Back to the limits the service was started with" }).click();
  await page.getByText("The request limits are those the service was started with.").waitFor();
  assert.equal(await page.getByLabel("Requests per address", { exact: true }).inputValue(), "3000");
  assert.notEqual(await check(), 429);

  // Three riddles, each with a picture: two PNGs and a JPEG drawn by the browser; one code typed.
  const jpeg = await page.evaluate(async () => {
    const c = new OffscreenCanvas(480, 320);
    const g = c.getContext("2d");
    g.fillStyle = "#2a6f97";
    g.fillRect(0, 0, 480, 320);
    g.fillStyle = "#f4d35e";
    g.beginPath();
    g.arc(240, 160, 110, 0, Math.PI * 2);
    g.fill();
    const blob = await c.convertToBlob({ type: "image/jpeg", quality: 0.9 });
    return [...new Uint8Array(await blob.arrayBuffer())];
  });
  const riddles = [
    { level: "4", question: "Where the boats sleep in a row", hint: "Boathouse door, left post",
      picture: path.join(ROOT, "assets/level3/L3L1R16.png") },
    { level: "5", question: "The tree that is older than the town", hint: "Banyan by the gate", code: "BANYAN55",
      picture: path.join(ROOT, "assets/level3/L3L2R17.png") },
    { level: "6", question: "Under the sun that never sets", hint: "Sundial on the lawn",
      picture: { name: "sun.jpg", mimeType: "image/jpeg", buffer: Buffer.from(jpeg) } },
  ];
  for (const r of riddles) {
    await page.getByRole("link", { name: "Riddles", exact: true }).click();
    await page.getByLabel("Level").selectOption(r.level);
    await page.getByLabel("Question").fill(r.question);
    await page.getByLabel("Hint line on the sheet").fill(r.hint);
    if (r.code) await page.getByLabel("Answer code").fill(r.code);
    await page.locator("#picture").setInputFiles(r.picture);
    await page.getByRole("button", { name: "Preview the card" }).click();
    r.shown = await page.locator("#answer").innerText();
    if (r.code) assert.equal(r.shown, r.code, "the typed code shown once more");
    else assert.match(r.shown, /^[A-Z0-9]{8}$/);
    const card = page.getByAltText("The card as the phone shows it");
    assert.ok(await card.evaluate((img) => img.complete && img.naturalWidth > 0), "the card drawn");
    await page.getByRole("button", { name: "Save the riddle" }).click();
    await page.getByText(new RegExp(`Riddle \\d+ saved for level ${r.level}\\.`)).waitFor();
  }

  // The sheet: one row a riddle with its QR payload and check digit; the PDF fetched by the page.
  await page.getByRole("link", { name: "Sheet", exact: true }).click();
  const rows = await page.locator("tbody tr").evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.innerText.trim())));
  assert.deepEqual(rows.map((r) => [r[0], r[4]]), riddles.map((r) => [r.level, r.hint]));
  for (const [i, row] of rows.entries()) {
    assert.ok(row[2].endsWith(`_${riddles[i].shown}`), `payload ${row[2]} carries the code ${riddles[i].shown}`);
    assert.equal(row[3], String(checkDigit(row[2])), `check digit of ${row[2]}`);
  }
  // Fetched with the browser's own session (Chromium would show it in its viewer, not hand it over).
  const href = await page.getByRole("link", { name: "The sheet as PDF" }).getAttribute("href");
  const reply = await context.request.get(new URL(href, page.url()).href);
  assert.equal(reply.status(), 200);
  assert.equal(reply.headers()["content-type"], "application/pdf");
  const sheet = path.join(work, "sheet.pdf");
  fs.writeFileSync(sheet, await reply.body());

  // Each page: its level, hint, code and check digit in the text, its QR code read from the picture.
  const pages = execFileSync("pdftotext", ["-layout", sheet, "-"]).toString().split("\f").filter((p) => p.trim());
  assert.equal(pages.length, 3);
  execFileSync("pdftoppm", ["-r", "100", "-png", sheet, path.join(work, "page")]);
  const pictures = fs.readdirSync(work).filter((f) => /^page-\d+\.png$/.test(f)).sort();
  assert.equal(pictures.length, 3);
  for (const [i, r] of riddles.entries()) {
    const payload = rows[i][2];
    assert.match(pages[i], new RegExp(`Level ${r.level}`));
    assert.match(pages[i], new RegExp(r.hint));
    assert.match(pages[i], new RegExp(`Code\\s+${r.shown}`));
    assert.match(pages[i], new RegExp(`Check digit\\s+${checkDigit(payload)}`));
    assert.deepEqual(await readCodes(path.join(work, pictures[i])), [payload], `page ${i + 1}`);
  }

  // Every step is in the audit log.
  await page.getByRole("link", { name: "Audit log" }).click();
  const audit = await page.locator("table.audit").innerText();
  for (const line of [/event name set\s+event\s+\S.*\s+Lakeside Hunt/, /event registration start set/,
                      /event requests per address set\s+event\s+3000\s+2/, /event request limits set/,
                      /riddle added\s+riddle \d+\s+level 5, code BANYAN55/])
    assert.match(audit, line);
});

test("an organiser changes a helper's role and removes them, never the last organiser", { skip: why() }, async (t) => {
  const server = await startConsole({ demo: false });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const helper = await (await browser.newContext()).newPage();
  await signIn(helper, server.console, "Kiran");
  const page = await (await browser.newContext()).newPage();
  await signIn(page, server.console, "Meera Iyer");
  await page.getByRole("link", { name: "Organisers" }).click();
  const row = (name) => page.getByRole("row").filter({ hasText: name });

  await row("Meera Iyer").getByRole("button", { name: "Remove…" }).click();
  await page.getByRole("button", { name: "Remove Meera Iyer" }).click();
  await page.getByText("Meera Iyer is the last organiser who can sign in: make another organiser first.").waitFor();

  await page.goto(`${server.console}/console/organisers`);
  await row("Kiran").getByRole("button", { name: "Make organiser…" }).click();
  await page.getByText("Make Kiran organiser?").waitFor();
  await page.getByRole("button", { name: "Make them organiser" }).click();
  await page.getByText("Kiran is organiser now.").waitFor();
  await helper.goto(`${server.console}/console/event`);
  assert.equal(await helper.getByRole("button", { name: "Save the event" }).count(), 1, "Kiran's open session may change all");

  await row("Kiran").getByRole("button", { name: "Remove…" }).click();
  await page.getByText("Their open console sessions end at once.").waitFor();
  await page.getByRole("button", { name: "Remove Kiran" }).click();
  await page.getByText("Kiran is removed.").waitFor();
  assert.equal(await row("Kiran").count(), 0);
  await helper.goto(`${server.console}/console/event`);
  assert.match(helper.url(), /\/console\/signin$/, "Kiran's session ended");

  await page.getByRole("link", { name: "Audit log" }).click();
  const audit = await page.locator("table.audit").innerText();
  assert.match(audit, /Meera Iyer\s+organiser role changed\s+Kiran\s+helper\s+organiser/);
  assert.match(audit, /Meera Iyer\s+organiser removed\s+Kiran\s+organiser/);
});

// The phone page played to a report, with its own frames driven (no waiting on its clock).
async function phoneAt(browser, server, phoneNumber) {
  const phone = await browser.newContext(PHONE);
  await phone.addInitScript(() => { globalThis.huntLaunch = { automation: true, settings: {} }; });
  const page = await phone.newPage();
  await page.goto(`${server.service}/play/`);
  await page.evaluate(() => globalThis.huntReady);
  const settle = async (seconds = 0) => {
    await drive(page, { op: "settle" });
    if (seconds > 0) await drive(page, { op: "advance", seconds });
    await drive(page, { op: "settle" });
    await drive(page, { op: "step", frames: 2, dt: 0 });
  };
  await settle(4);
  await drive(page, { op: "type", path: "LoginScript.logMobNoTxt", text: phoneNumber });
  await drive(page, { op: "type", path: "LoginScript.logPasswordTxt", text: "hunt2022" });
  await drive(page, { op: "click", path: "LoginScript.LoginBtn" });
  await settle(2);
  return { page, settle };
}

test("a report from a phone reaches an open live board within 2 s, pushed", { skip: missing() || false }, async (t) => {
  const server = await startConsole({ clock: "2022-12-18 12:30:00", extra: ["--web-root", PAGE_DIR] });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());

  const board = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  const refused = [];
  board.on("console", (m) => /Content Security Policy|Refused to/.test(m.text()) && refused.push(m.text()));
  await signIn(board, server.console, "Meera Iyer");
  await board.goto(`${server.console}/console/board`);
  // The page's own script (allowed by the policy) opened the stream.
  await board.getByText("it comes as it changes").waitFor();
  await board.evaluate(() => { globalThis.sameLoad = true; });
  const row = board.locator("#board-rows tr", { hasText: "Blue Whales" });
  assert.equal(await row.locator("td[title]").count(), 0, "no level reported yet");

  // Blue Whales' captain enters level 4's code on the phone.
  const { page, settle } = await phoneAt(browser, server, "9000000102");
  await drive(page, { op: "click", path: "EventManagerScript.EnterEvent" });
  await settle(2);
  await drive(page, { op: "click", path: "LevelManagerScript.HuntRiddle" });
  await settle();
  await drive(page, { op: "click", path: "LevelManagerScript._codeBtn" });
  await settle();
  await drive(page, { op: "type", path: "InputCodeScript._inputCodeText", text: "TWR4K9QZ" });
  await drive(page, { op: "click", path: "InputCodeScript.InputCode" });
  await settle();  // the report answered
  const reported = Date.now();
  await row.locator("td[title]").first().waitFor({ timeout: 2000 });
  const took = Date.now() - reported;
  assert.ok(took <= 2000, `on the board ${took} ms after the phone's report`);
  assert.match(await row.innerText(), /level 5 for/);
  assert.equal(await board.evaluate(() => globalThis.sameLoad), true, "pushed into the open page, not reloaded");
  assert.deepEqual(refused, [], "nothing the policy refused");
  if (shots) await board.screenshot({ path: path.join(shots, "console-board.png"), fullPage: true });
});

test("a message reaches the leaderboard page of its team only; the results are drawn", { skip: missing() || false }, async (t) => {
  const server = await startConsole({ clock: "2022-12-18 12:30:00", extra: ["--web-root", PAGE_DIR] });
  t.after(() => server.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());

  const organiser = await (await browser.newContext({ viewport: { width: 1280, height: 900 } })).newPage();
  await signIn(organiser, server.console, "Meera Iyer");
  await organiser.goto(`${server.console}/console/teams/2`);
  await organiser.getByLabel("Shown to this team only").fill("Blue Whales: come to the <b>clock tower</b> desk");
  await organiser.getByRole("button", { name: "Send to the team" }).click();
  await organiser.getByText("The message is on Blue Whales's leaderboard.").waitFor();

  // Each phone opens the leaderboard from its home screen: the page in the app's frame holds
  // the player's session, so it asks for its own team's message.
  const seen = {};
  for (const [number, team] of [["9000000102", "Blue Whales"], ["9000000101", "Red Foxes"]]) {
    const { page, settle } = await phoneAt(browser, server, number);
    await drive(page, { op: "click", path: "WebViewScript.LeaderBoard" });
    await settle(1);
    const frame = page.frameLocator("iframe.webview");
    await frame.locator("#lb-rows tr").first().waitFor();
    const box = frame.locator("#lb-team");
    if (team === "Blue Whales") await box.waitFor({ state: "visible", timeout: 10000 });
    seen[team] = (await box.isVisible()) ? await box.innerText() : "";
    if (shots && team === "Blue Whales") await page.screenshot({ path: path.join(shots, "phone-team-message.png") });
  }
  assert.equal(seen["Blue Whales"], "To Blue Whales: Blue Whales: come to the <b>clock tower</b> desk", "as text");
  assert.equal(seen["Red Foxes"], "", "another team does not see it");

  // The results of the demo event, with two teams moved on by their captains' reports.
  for (const [number, team, levels] of [["9000000107", "Green Owls", [9, 10]], ["9000000102", "Blue Whales", [4, 5]]]) {
    const signed = await fetch(`${server.service}/zindra2_0_Vivaza/public/api/loginUnity`, {
      method: "POST", body: new URLSearchParams({ Phone: number, Password: "hunt2022", DeviceID: `results-${number}` }),
    });
    const cookie = signed.headers.get("set-cookie").split(";")[0];
    for (const level of levels) {
      const r = await fetch(`${server.service}/zindra2_0_Vivaza/public/api/insertLevelData`, {
        method: "POST", headers: { cookie }, body: new URLSearchParams({ Current_level: String(level), Name: team }),
      });
      assert.equal(r.status, 200, `${team} level ${level}: ${await r.text()}`);
    }
  }
  await organiser.goto(`${server.console}/console/results`);
  for (const name of ["Teams still playing", "Time per level", "Finish order"])
    assert.ok(await organiser.getByRole("img", { name }).isVisible(), name);
  assert.match(await organiser.locator("#plot-finish").textContent(), /Green Owls/);
  if (shots) await organiser.screenshot({ path: path.join(shots, "console-results.png"), fullPage: true });
});
