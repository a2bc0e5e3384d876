// The station's page: hash routes (#jobs, #new, #scan/JOB, #sheet/JOB/N,
// #report/JOB), JSON from the station, live sheets by server-sent events.
"use strict";

const $ = (id) => document.getElementById(id);
let live = null;       // the EventSource of the scan page
let liveJob = "";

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
  return s;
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
  fillSheetRow(row, s);
  return row;
}

function fillSheetRow(row, s) {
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
}

function showBatch(batch) {
  $("scan-state").textContent = batch.running ? "Batch running: the reader feeds sheets."
    : batch.status === null ? "No batch running." : "Batch ended (status " + batch.status + ").";
  $("scan-output").textContent = batch.output;
  $("scan-start").disabled = batch.running;
  $("scan-stop").disabled = !batch.running;
}

function applyJob(job) {
  $("scan-about").textContent = "Course " + job.course + ", quiz " + job.quiz + " (" + job.title + "), " + job.form;
  for (const k of ["scanned", "graded", "review", "uploaded"]) $("count-" + k).textContent = job.counts[k];
  const body = $("sheets-table").tBodies[0];
  const fragment = document.createDocumentFragment();
  for (const s of job.sheets) {
    const existing = $("sheet-row-" + s.sequence);
    if (existing) fillSheetRow(existing, s); else fragment.append(sheetRow(s));
  }
  body.append(fragment);
  if (job.batch) showBatch(job.batch);
}

function stopLive() {
  if (live) live.close();
  live = null;
}

async function showScan(name) {
  show("scan");
  $("scan-name").textContent = name;
  $("scan-report").href = "#report/" + encodeURIComponent(name);
  if (liveJob !== name) $("sheets-table").tBodies[0].replaceChildren();
  liveJob = name;
  stopLive();
  // Every sheet of the job, then the changes as they come.
  live = new EventSource("/api/events?job=" + encodeURIComponent(name));
  live.addEventListener("job", (e) => {
    const job = JSON.parse(e.data);
    applyJob(job);
    // Rows already shown may have changed (a fix, an upload): refresh them all now and then.
    if (!job.sheets.length) getJson("/api/job?job=" + encodeURIComponent(name)).then(applyJob).catch(() => {});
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
  $("sheet-text").textContent = d.text;
  const s = d.sheet;
  $("sheet-summary").textContent = (s.reasons.length ? "Needs review: " + s.reasons.join("; ") + ". "
    : s.graded ? "Score " + s.total + " of " + s.possible + ". " : "") + "Student " + (s.student || "–") +
    (s.name ? " (" + s.name + ")" : "") + ", version " + (s.version || "–") + ".";
  const list = $("fix-students");
  list.replaceChildren(...d.students.map(([id, name]) => new Option(name, id)));
  $("fix-student").value = s.student;
  $("fix-version").value = s.version;
  $("fix-answers").value = "";
  $("fix-discard").checked = s.discarded;
}

async function showReport(name) {
  show("report");
  $("report-job").textContent = name;
  $("report-job").href = "#scan/" + encodeURIComponent(name);
  const q = "?job=" + encodeURIComponent(name);
  $("report-csv").href = "/api/export" + q + "&format=csv";
  $("report-json").href = "/api/export" + q + "&format=json";
  $("report-picture").src = "/api/report.svg" + q + "&t=" + Date.now();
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
    if (page === "new") return show("new");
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
  $("new-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const name = $("new-name").value;
    try {
      await post("/api/new-job", { name, course: $("new-course").value, quiz: $("new-quiz").value,
                                   form: $("new-form-choice").value, com: $("new-com").value });
      $("scan-com").value = $("new-com").value;
      location.hash = "#scan/" + encodeURIComponent(name);
    } catch (err) { say(err.message); }
  });
  $("scan-start").addEventListener("click", async () => {
    try { await post("/api/start", { name: liveJob, com: $("scan-com").value }); } catch (err) { say(err.message); }
  });
  $("scan-stop").addEventListener("click", async () => {
    try { await post("/api/stop", { name: liveJob }); } catch (err) { say(err.message); }
  });
  $("scan-upload").addEventListener("click", async () => {
    say("Uploading…");
    try {
      const r = await post("/api/upload", { name: liveJob });
      $("scan-output").textContent = r.output + r.error;
      say(r.ok ? "Upload done." : "Upload incomplete: see below.");
      applyJob(await getJson("/api/job?job=" + encodeURIComponent(liveJob)));
    } catch (err) { say(err.message); }
  });
  $("fix-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const n = $("sheet-number").textContent;
    try {
      const r = await post("/api/fix", { name: liveJob, sheet: n, student: $("fix-student").value,
                                         version: $("fix-version").value, answers: $("fix-answers").value,
                                         discard: $("fix-discard").checked ? "yes" : "" });
      $("fix-output").textContent = r.output + r.error;
      if (r.ok) { await showSheet(liveJob, n); $("fix-output").textContent = r.output; say("Correction saved."); }
    } catch (err) { say(err.message); }
  });
  window.addEventListener("hashchange", route);
  route();
}

wire();
