// The station's page: hash routes (#jobs, #new, #scan/JOB, #sheet/JOB/N,
// #upload/JOB, #report/JOB), JSON from the station, live sheets by
// server-sent events.
"use strict";

const $ = (id) => document.getElementById(id);
let live = null;       // the EventSource of the scan page
let liveJob = "";
let ports = [];         // the mapped reader ports and their state, from the session

// The first address carries the token; the cookie carries it from then on.
if (location.search.includes("token=")) history.replaceState(null, "", "/" + location.hash);

function say(text) { $("message").textContent = text || ""; }

async function getJson(url) {
  const r = await fetch(url, { credentials: "same-origin" });
  const body = await r.json().catch(() => ({ error: r.statusText }));
  if (!r.ok) throw new Error(body.error || r.statusText);
  return body;
}

async function post(url, data) {
  const r = await fetch(url, { method: "POST", credentials: "same-origin",
                               headers: { "Content-Type": "application/json" }, body: JSON.stringify(data) });
  const body = await r.json().catch(() => ({ error: r.statusText }));
  if (!r.ok && !("output" in body)) throw new Error(body.error || r.statusText);
  return body;
}

function cell(row, text, cls) {
  const td = row.insertCell();
  td.textContent = text;
  if (cls) td.className = cls;
  return td;
}

function show(page) {
  for (const s of document.querySelectorAll(".page")) s.hidden = s.id !== "page-" + page;
  const h = $("page-" + page).querySelector("h2");
  if (h) { h.tabIndex = -1; h.focus(); }
}

async function refreshSession() {
  const s = await getJson("/api/session");
  $("who").textContent = s.signedIn ? "signed in as " + s.user + " at " + s.service : "not signed in";
  const choice = $("new-form-choice");
  while (choice.options.length > 1) choice.remove(1);
  for (const f of s.forms) choice.add(new Option(f, f));
  ports = s.ports;
  return s;
}

// "COM3 (ready): /dev/ttyUSB0", or the reason it cannot be opened in place of "ready".
function portText(p) { return "COM" + p.com + " (" + (p.problem || "ready") + "): " + p.device; }

function fillPorts(select, chosen) {
  select.replaceChildren(...ports.map((p) => new Option(portText(p), p.com, false, String(p.com) === String(chosen))));
  if (!ports.length) select.add(new Option("no port is mapped (tshost ports COMn=DEVICE maps one)", ""));
}

async function showNew() {
  show("new");
  fillPorts($("new-com"), $("new-com").value);
  const list = $("new-ports");
  list.replaceChildren(...ports.map((p) => {
    const li = document.createElement("li");
    li.textContent = portText(p);
    if (p.problem) li.className = "problem";
    return li;
  }));
  const course = $("new-course"), quiz = $("new-quiz");
  course.replaceChildren();
  quiz.replaceChildren();
  const choices = await getJson("/api/choices");
  course.replaceChildren(...choices.courses.map((c) => new Option(c.id + " – " + c.title, c.id)));
  const fillQuizzes = () => quiz.replaceChildren(...choices.quizzes.filter((q) => q.course === course.value)
    .map((q) => new Option(q.id + " – " + q.title, q.id)));
  course.onchange = () => { fillQuizzes(); checkNewJob(); };
  fillQuizzes();
  if (!choices.courses.length) say("The service lists no course for this user.");
  await checkNewJob();
}

// The chosen form against the chosen quiz, before the job exists: the page
// says what does not fit, and the job cannot be created until it fits.
let newJobCheck = 0;
async function checkNewJob() {
  const out = $("new-output"), submit = $("new-submit");
  if (!$("new-quiz").value) { out.textContent = ""; submit.disabled = false; return; }
  const mine = ++newJobCheck;
  out.className = "output";
  out.textContent = "Checking the form against the quiz…";
  try {
    const r = await post("/api/check-job", { course: $("new-course").value, quiz: $("new-quiz").value,
                                             form: $("new-form-choice").value });
    if (mine !== newJobCheck) return;
    out.textContent = r.ok ? r.output : r.error.replace(/^tsstation scan: /, "");
    out.className = r.ok ? "output" : "output problem";
    submit.disabled = !r.ok && /does not fit/.test(r.error);
  } catch (err) {
    if (mine === newJobCheck) { out.textContent = err.message; submit.disabled = false; }
  }
}

async function showJobs() {
  show("jobs");
  const jobs = await getJson("/api/jobs");
  const body = $("jobs-table").tBodies[0];
  body.replaceChildren();
  for (const j of jobs) {
    const row = body.insertRow();
    const a = document.createElement("a");
    a.href = "#scan/" + encodeURIComponent(j.name);
    a.textContent = j.name;
    row.insertCell().append(a);
    if (j.problem) { cell(row, j.problem).colSpan = 6; continue; }
    cell(row, j.course); cell(row, j.quiz + " " + j.title); cell(row, j.counts.scanned);
    cell(row, j.counts.review); cell(row, j.counts.uploaded); cell(row, j.batch.running ? "running" : "stopped");
  }
  if (!jobs.length) cell(body.insertRow(), "No job yet.").colSpan = 7;
}

function sheetRow(s) {
  const row = document.createElement("tr");
  row.id = "sheet-row-" + s.sequence;
  row.setAttribute("role", "row");
  fillSheetRow(row, s);
  return row;
}

function fillSheetRow(row, s) {
  // A row is drawn again only when it changed, so a keyboard's focus on its link stays.
  const state = JSON.stringify(s);
  if (row.dataset.state === state) return;
  row.dataset.state = state;
  row.replaceChildren();
  row.className = s.discarded ? "discarded" : s.reasons.length ? "review" : "";
  const a = document.createElement("a");
  a.href = "#sheet/" + encodeURIComponent(liveJob) + "/" + s.sequence;
  a.textContent = s.sequence;
  row.insertCell().append(a);
  cell(row, s.student || "–"); cell(row, s.name); cell(row, s.version || "–");
  cell(row, s.graded && !s.reasons.length && !s.discarded ? s.total + " / " + s.possible : "", "score");
  cell(row, s.discarded ? "discarded" : s.reasons.join("; "), "reasons");
  cell(row, s.upload + (s.uploadNote ? " (" + s.uploadNote + ")" : ""));
  for (const td of row.cells) td.setAttribute("role", "cell");
}

function showBatch(batch) {
  $("scan-state").textContent = batch.running ? "Batch running: the reader feeds sheets."
    : batch.status === null ? "No batch running." : "Batch ended (status " + batch.status + ").";
  $("scan-output").textContent = batch.output;
  $("scan-reader").textContent = readerState(batch);
  $("scan-start").disabled = batch.running;
  $("scan-stop").disabled = !batch.running;
}

// The reader as the batch's own lines tell it: open, lost, or not reached.
function readerState(batch) {
  const lines = batch.output.trim().split("\n");
  const lost = lines.filter((l) => /reader|port/i.test(l) && /gone|sent nothing|did not take|cannot|failed|error|missing|permission/i.test(l)).pop();
  if (lost) return "Reader: " + lost.replace(/^tsstation scan: /, "").replace(/; the sheets scanned so far.*$/, ".") +
    (batch.running ? "" : " The sheets scanned so far are kept; press Start once it is back.");
  if (batch.running && lines.some((l) => / is open; scanning/.test(l))) return "Reader: open, feeding sheets.";
  if (batch.running) return "Reader: opening…";
  return "";
}

// Sheets waiting to be drawn, in the order they came. A few are drawn at
// once; a whole large job is drawn a slice at a time between the browser's
// other work, so the page never freezes while its table grows.
let sheetQueue = [];
let drawScheduled = false;
const drawSlice = new MessageChannel();
drawSlice.port1.onmessage = () => { drawScheduled = false; drawSheets(); };

function drawSheets() {
  const body = $("sheets-table").tBodies[0];
  const fragment = document.createDocumentFragment();
  const until = performance.now() + 8;
  let drawn = 0;
  while (drawn < sheetQueue.length && (drawn % 10 !== 0 || performance.now() < until)) {
    const s = sheetQueue[drawn++];
    const existing = $("sheet-row-" + s.sequence) || fragment.getElementById("sheet-row-" + s.sequence);
    if (existing) fillSheetRow(existing, s); else fragment.append(sheetRow(s));
  }
  sheetQueue = sheetQueue.slice(drawn);
  body.append(fragment);
  if (sheetQueue.length && !drawScheduled) { drawScheduled = true; drawSlice.port2.postMessage(0); }
}

function applyJob(job) {
  $("scan-about").textContent = "Course " + job.course + ", quiz " + job.quiz + " (" + job.title + "), " + job.form;
  for (const k of ["scanned", "graded", "review", "uploaded"]) $("count-" + k).textContent = job.counts[k];
  sheetQueue = sheetQueue.concat(job.sheets);
  if (!drawScheduled) drawSheets();
  if (job.batch) showBatch(job.batch);
}

// The whole job read again; only the answer to the latest reading is shown, so an older one never undoes it.
let jobReadings = 0;
function refreshJob(name) {
  const reading = ++jobReadings;
  getJson("/api/job?job=" + encodeURIComponent(name))
    .then((job) => { if (reading === jobReadings && liveJob === name) applyJob(job); })
    .catch(() => {});
}

function stopLive() {
  if (live) live.close();
  live = null;
}

async function showScan(name) {
  show("scan");
  $("scan-name").textContent = name;
  $("scan-report").href = "#report/" + encodeURIComponent(name);
  $("scan-upload").href = "#upload/" + encodeURIComponent(name);
  fillPorts($("scan-com"), $("scan-com").value);
  if (liveJob !== name) { $("sheets-table").tBodies[0].replaceChildren(); sheetQueue = []; }
  liveJob = name;
  stopLive();
  // Every sheet of the job, then the changes as they come.
  live = new EventSource("/api/events?job=" + encodeURIComponent(name));
  live.addEventListener("job", (e) => {
    const job = JSON.parse(e.data);
    applyJob(job);
    // Rows already shown may have changed (a fix, an upload): refresh them all now and then.
    if (!job.sheets.length) refreshJob(name);
  });
  live.addEventListener("batch", (e) => showBatch(JSON.parse(e.data)));
}

async function showSheet(name, n) {
  show("sheet");
  liveJob = name;
  $("sheet-number").textContent = n;
  $("sheet-job").textContent = name;
  $("sheet-job").href = "#scan/" + encodeURIComponent(name);
  $("fix-output").textContent = "";
  const d = await getJson("/api/sheet?job=" + encodeURIComponent(name) + "&sheet=" + n);
  $("sheet-grid").innerHTML = d.svg; // built by the station from the record; no markup of the user's
  // The grid is the picture; beside it what the form read and what was graded.
  $("sheet-text").textContent = d.text.split("\n").filter((l) => !/^\s*\d*\s+[#.]+$/.test(l) && !/^\s+\d+$/.test(l)).join("\n");
  const s = d.sheet;
  $("sheet-summary").textContent = (s.reasons.length ? "Needs review: " + s.reasons.join("; ") + ". "
    : s.graded ? "Score " + s.total + " of " + s.possible + ". " : "") + "Student " + (s.student || "–") +
    (s.name ? " (" + s.name + ")" : "") + ", version " + (s.version || "–") + ".";
  const student = $("fix-student");
  student.replaceChildren(...d.students.map(([id, who]) => new Option(id + " – " + who, id)));
  if (!d.students.some(([id]) => id === s.student))
    student.prepend(new Option((s.student || "none") + " (as read; not in the class list)", s.student));
  student.value = s.student;
  student.dataset.read = s.student;
  const version = $("fix-version");
  version.replaceChildren(...[..."ABCDE".slice(0, d.versions)].map((v) => new Option(v, v)));
  if (![...version.options].some((o) => o.value === s.version)) version.prepend(new Option((s.version || "none") + " (as read)", s.version));
  version.value = s.version;
  version.dataset.read = s.version;
  const answers = $("fix-answers");
  answers.querySelectorAll("label").forEach((l) => l.remove());
  d.answers.forEach((a, i) => {
    const label = document.createElement("label");
    label.className = "answer";
    const input = document.createElement("input");
    input.id = "fix-answer-" + (i + 1);
    input.value = a;
    input.dataset.read = a;
    input.size = 3;
    input.pattern = "[A-Ja-j]*";
    input.autocomplete = "off";
    label.append(String(i + 1), input);
    answers.append(label);
  });
  answers.hidden = !d.answers.length;
  $("fix-discard").checked = s.discarded;
  // Open for a sheet that needs review; any other sheet can be corrected too.
  $("fix-details").open = s.reasons.length > 0 || s.discarded || !s.graded;
}

// What the upload left: confirmed, refused and why, not sent and why.
async function showUpload(name) {
  if (liveJob !== name) $("upload-output").textContent = "";
  show("upload");
  liveJob = name;
  $("upload-job").textContent = name;
  $("upload-job").href = "#scan/" + encodeURIComponent(name);
  const job = await getJson("/api/job?job=" + encodeURIComponent(name));
  const confirmed = job.sheets.filter((s) => s.upload === "confirmed");
  const refused = job.sheets.filter((s) => s.upload === "refused");
  const waiting = job.sheets.filter((s) => s.upload === "pending" && !s.discarded);
  $("upload-confirmed-count").textContent = confirmed.length;
  $("upload-confirmed").textContent = confirmed.map((s) => s.student).join(", ") || "none yet";
  $("upload-refused-count").textContent = refused.length;
  $("upload-waiting-count").textContent = waiting.length;
  const rows = (table, sheets, why) => {
    const body = $(table).tBodies[0];
    body.replaceChildren();
    for (const s of sheets) {
      const row = body.insertRow();
      const a = document.createElement("a");
      a.href = "#sheet/" + encodeURIComponent(name) + "/" + s.sequence;
      a.textContent = s.sequence;
      row.insertCell().append(a);
      cell(row, s.student || "–"); cell(row, why(s));
    }
    if (!sheets.length) cell(body.insertRow(), "none").colSpan = 3;
  };
  $("upload-said").hidden = !$("upload-output").textContent;
  rows("upload-refused", refused, (s) => s.uploadNote || "the service gave no reason");
  rows("upload-waiting", waiting, (s) => s.reasons.length ? "needs review: " + s.reasons.join("; ") : "ready to send");
}

// The report command's text as a page: the summary as a list, the per-question table as a table.
function showAnalysis(text) {
  const [head, table, notes] = text.trim().split(/\n\s*\n/);
  const lines = head.split("\n");
  const about = document.createElement("p");
  about.textContent = lines[0];
  const summary = document.createElement("dl");
  summary.id = "report-summary";
  for (const l of lines.slice(1)) {
    const m = l.match(/^(.*?)\s{2,}(\S+)$/);
    if (!m) continue;
    const pair = document.createElement("div");
    const dt = document.createElement("dt"), dd = document.createElement("dd");
    dt.textContent = m[1];
    dd.textContent = m[2];
    pair.append(dt, dd);
    summary.append(pair);
  }
  $("report-analysis").append(about, summary);
  if (!table) return;
  // The note under the table explains the columns by these names.
  const names = { question: "Question", key: "Key", right: "Right", discr: "Discr", blank: "Blank", multi: "Multi" };
  const rows = table.split("\n").map((l) => l.trim().split(/\s+/));
  const t = document.createElement("table");
  t.id = "report-items";
  const headRow = t.createTHead().insertRow();
  for (const h of rows[0]) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = names[h] || h;
    headRow.append(th);
  }
  const body = t.createTBody();
  for (const r of rows.slice(1)) {
    const row = body.insertRow();
    r.forEach((v, i) => {
      if (v === "teacher" && i === 2) { cell(row, "left to the teacher").colSpan = 2; return; }
      cell(row, v, v.endsWith("*") ? "key" : "");
    });
  }
  const caption = t.createCaption();
  caption.textContent = "Per question (master numbers); a starred count is the key's letter";
  const scroll = document.createElement("div");
  scroll.className = "scroll";
  scroll.append(t);
  const note = document.createElement("p");
  note.className = "note";
  note.textContent = notes || "";
  $("report-analysis").append(scroll, note);
}

async function showReport(name) {
  show("report");
  $("report-job").textContent = name;
  $("report-job").href = "#scan/" + encodeURIComponent(name);
  const q = "?job=" + encodeURIComponent(name);
  $("report-csv").href = "/api/export" + q + "&format=csv";
  $("report-json").href = "/api/export" + q + "&format=json";
  $("report-picture").src = "/api/report.svg" + q + "&t=" + Date.now();
  $("report-analysis").replaceChildren();
  showAnalysis((await getJson("/api/report" + q)).text);
}

async function route() {
  say("");
  const [page, ...rest] = location.hash.slice(1).split("/").map(decodeURIComponent);
  if (page !== "scan") stopLive();
  try {
    const session = await refreshSession();
    if (page === "scan") return await showScan(rest[0]);
    if (page === "sheet") return await showSheet(rest[0], rest[1]);
    if (page === "report") return await showReport(rest[0]);
    if (page === "upload") return await showUpload(rest[0]);
    if (page === "new") return await showNew();
    if (page === "jobs" || (session.signedIn && page !== "signin")) return await showJobs();
    show("signin");
  } catch (e) {
    say(e.message);
  }
}

function wire() {
  $("signin-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    say("Signing in…");
    try {
      await post("/api/signin", { service: $("signin-service").value, user: $("signin-user").value,
                                  password: $("signin-password").value });
      $("signin-password").value = "";
      location.hash = "#jobs";
      say("Signed in.");
    } catch (err) { say(err.message); }
  });
  $("new-quiz").addEventListener("change", checkNewJob);
  $("new-form-choice").addEventListener("change", checkNewJob);
  $("new-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const name = $("new-name").value;
    try {
      await post("/api/new-job", { name, course: $("new-course").value, quiz: $("new-quiz").value,
                                   form: $("new-form-choice").value, com: $("new-com").value,
                                   timeout: $("new-timeout").value });
      $("scan-timeout").value = $("new-timeout").value;
      fillPorts($("scan-com"), $("new-com").value);
      $("new-name").value = "";
      location.hash = "#scan/" + encodeURIComponent(name);
    } catch (err) {
      $("new-output").textContent = err.message;
      $("new-output").className = "output problem";
      say("The job was not created.");
    }
  });
  $("scan-start").addEventListener("click", async () => {
    try { await post("/api/start", { name: liveJob, com: $("scan-com").value, timeout: $("scan-timeout").value }); }
    catch (err) { say(err.message); }
  });
  $("scan-stop").addEventListener("click", async () => {
    try { await post("/api/stop", { name: liveJob }); } catch (err) { say(err.message); }
  });
  $("upload-send").addEventListener("click", async () => {
    say("Uploading…");
    $("upload-send").disabled = true;
    try {
      const r = await post("/api/upload", { name: liveJob });
      $("upload-output").textContent = r.output + r.error;
      say(r.ok ? "Upload done." : "Upload incomplete: see below.");
      await showUpload(liveJob);
    } catch (err) { say(err.message); }
    $("upload-send").disabled = false;
  });
  $("fix-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const n = $("sheet-number").textContent;
    try {
      // Only what the person changed: student, version, and each answer by the sheet's own number.
      const student = $("fix-student"), version = $("fix-version");
      const answers = [...document.querySelectorAll("#fix-answers input")]
        .filter((i) => i.value.toUpperCase() !== i.dataset.read)
        .map((i) => i.id.slice("fix-answer-".length) + "=" + i.value.toUpperCase()).join(" ");
      const r = await post("/api/fix", { name: liveJob, sheet: n,
                                         student: student.value !== student.dataset.read ? student.value : "",
                                         version: version.value !== version.dataset.read ? version.value : "", answers,
                                         discard: $("fix-discard").checked ? "yes" : "" });
      $("fix-output").textContent = r.output + r.error;
      if (r.ok) { await showSheet(liveJob, n); $("fix-output").textContent = r.output; say("Correction saved."); }
    } catch (err) { say(err.message); }
  });
  window.addEventListener("hashchange", route);
  route();
}

wire();
