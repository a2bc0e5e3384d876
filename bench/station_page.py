#!/usr/bin/python3
"""How fast `tsstation serve` shows sheets in a real browser (headless
Chromium through Selenium, against real tsquizd, tsreadersim and tsstation
processes).

1. From the reader to the row: a reader fed one sheet at a time writes the
   moment each record's last byte leaves (tsreadersim --sent-times); the page
   notes the frame in which the sheet's graded row is first drawn. Both are
   this machine's wall clock. Goal: median under 100 ms.
2. A job of 2,000 sheets opened on the Scan page: time to first paint (goal
   under 1 s), time until every row is in the table, the longest task the
   page ran meanwhile, and the longest frame while the table is scrolled from
   top to bottom (the page must not freeze: goal under 100 ms each).

Prints the figures and whether each goal is met; exits 0 either way unless
something failed to run.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
from station_kit import (COURSE, PASSWORD, QUIZ, Programs, Sheet, add_program_arguments, api, browser,  # noqa: E402
                         key_answers, post, require_browser, set_up_service, start_reader, start_station,
                         student_id, wait_for)

# Installed before the page's own script: the wall-clock time of the frame in
# which each sheet's row first shows the sheet graded, and the page's long tasks.
WATCH = """
window.benchSeen = {};
window.benchLongTasks = [];
let benchPending = [];
const benchNote = () => {
  const now = performance.timeOrigin + performance.now();
  for (const n of benchPending) if (!(n in window.benchSeen)) window.benchSeen[n] = now;
  benchPending = [];
};
const benchLook = (node) => {
  if (node.nodeType !== 1 || node.tagName !== "TR" || !node.id.startsWith("sheet-row-")) return;
  if (!(node.dataset.state || "").includes('"graded":true')) return;
  if (!benchPending.length) requestAnimationFrame(benchNote);
  benchPending.push(+node.id.slice("sheet-row-".length));
};
new MutationObserver((changes) => {
  for (const c of changes) {
    if (c.type === "attributes") benchLook(c.target);
    for (const n of c.addedNodes) benchLook(n);
  }
}).observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ["data-state"]});
try {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.benchLongTasks.push([e.startTime, e.duration]);
  }).observe({type: "longtask", buffered: true});
} catch (e) {}
"""

# Scrolls the sheets' box (or the page) from top to bottom, a step a frame,
# and answers the longest and the mean frame.
SCROLL = """
const done = arguments[arguments.length - 1];
const box = document.querySelector("#page-scan .scroll");
const target = box.scrollHeight > box.clientHeight + 1 ? box : document.scrollingElement;
target.scrollTop = 0;
const frames = [];
let last = null;
const step = (t) => {
  if (last !== null) frames.push(t - last);
  last = t;
  if (target.scrollTop + target.clientHeight >= target.scrollHeight - 1) {
    done({frames: frames.length, longest: Math.max(...frames), mean: frames.reduce((a, b) => a + b, 0) / frames.length,
          height: target.scrollHeight});
    return;
  }
  target.scrollTop += 300;
  requestAnimationFrame(step);
};
requestAnimationFrame(step);
"""


def watched_browser(profile):
    driver = browser(profile)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    return driver


def sheets(first, count):
    return [Sheet(student_id(first + i), "B" if i % 2 else "A", key_answers("B" if i % 2 else "A")) for i in range(count)]


def reader_to_row(p, base, token, work, count, interval):
    times = os.path.join(work, "sent-com3.txt")
    start_reader(p, 3, sheets(0, count), 9600, ["--interval", str(interval), "--sent-times", times])
    driver = watched_browser(os.path.join(work, "profile-live"))
    try:
        driver.get(base + "/?token=" + token + "#scan/live")
        wait_for(lambda: driver.execute_script("return !document.getElementById('page-scan').hidden"), "the scan page")
        post(base, token, "/api/new-job", {"name": "live", "course": COURSE, "quiz": QUIZ, "form": "", "com": "3",
                                          "timeout": "20"})
        seen = wait_for(lambda: (lambda s: len(s) >= count and s)(driver.execute_script("return window.benchSeen")),
                        "every sheet of job live on the page", timeout=60 + count * interval / 1000)
    finally:
        driver.quit()
    with open(times) as f:
        sent = {int(n): int(us) / 1000.0 for n, us in (line.split() for line in f if line.strip())}
    latencies = sorted(seen[str(n)] - sent[n] for n in sent)
    return latencies


def big_job_page(p, base, token, work, count):
    start_reader(p, 4, sheets(0, count), 0)
    started = time.monotonic()
    post(base, token, "/api/new-job", {"name": "big", "course": COURSE, "quiz": QUIZ, "form": "", "com": "4",
                                      "timeout": "20"})
    wait_for(lambda: not api(base, token, "/api/job?job=big")["batch"]["running"], "the batch of job big to end",
             timeout=600)
    job = api(base, token, "/api/job?job=big")
    assert job["counts"]["scanned"] == count, job["counts"]
    scanned = time.monotonic() - started

    driver = watched_browser(os.path.join(work, "profile-big"))
    try:
        # The token's cookie first, so that the Scan page is the document's first load.
        driver.get(base + "/favicon.ico")
        driver.add_cookie({"name": "tsstation_token", "value": token, "path": "/"})
        driver.get(base + "/#scan/big")
        wait_for(lambda: driver.execute_script("return document.querySelectorAll('#sheets-table tbody tr').length")
                 >= count, "every row of job big", timeout=120)
        loaded = driver.execute_script("""
            const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
            const seen = Object.values(window.benchSeen);
            return {firstPaint: paint ? paint.startTime : null,
                    allRows: Math.max(...seen) - performance.timeOrigin,
                    rows: seen.length,
                    longTasks: window.benchLongTasks};""")
        driver.set_script_timeout(120)
        driver.execute_script("window.benchLongTasks = [];")
        scrolled = driver.execute_async_script(SCROLL)
        scroll_tasks = driver.execute_script("return window.benchLongTasks")
    finally:
        driver.quit()
    return scanned, loaded, scrolled, scroll_tasks


def percentile(values, q):
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


def goal(met):
    return "goal met" if met else "GOAL MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_program_arguments(parser)
    parser.add_argument("--live-sheets", type=int, default=60, help="sheets fed one at a time (default 60)")
    parser.add_argument("--interval", type=int, default=300, help="milliseconds between them (default 300)")
    parser.add_argument("--big", type=int, default=2000, help="sheets of the large job (default 2000)")
    args, _ = parser.parse_known_args()  # scripts/run-benchmarks passes Google Benchmark's options too
    require_browser()
    work = tempfile.mkdtemp(prefix="tsstation-bench-")
    p = Programs(args, work)
    try:
        _, service = set_up_service(p)
        jobs = os.path.join(work, "jobs")
        os.mkdir(jobs)
        _, base, token = start_station(p, jobs)
        post(base, token, "/api/signin", {"service": service, "user": "teacher", "password": PASSWORD})

        latencies = reader_to_row(p, base, token, work, args.live_sheets, args.interval)
        median = statistics.median(latencies)
        print("reader to row, %d sheets %d ms apart: median %.1f ms, 90th percentile %.1f ms, max %.1f ms  [%s: median < 100 ms]"
              % (len(latencies), args.interval, median, percentile(latencies, 0.9), latencies[-1], goal(median < 100)))

        scanned, loaded, scrolled, scroll_tasks = big_job_page(p, base, token, work, args.big)
        longest_load = max([d for _, d in loaded["longTasks"]], default=0)
        longest_scroll_task = max([d for _, d in scroll_tasks], default=0)
        print("job of %d sheets (scanned in %.1f s):" % (args.big, scanned))
        print("  first paint %.0f ms  [%s: < 1000 ms]" % (loaded["firstPaint"], goal(loaded["firstPaint"] < 1000)))
        print("  every row in the table after %.0f ms; longest task meanwhile %.0f ms (%d tasks over 50 ms)  [%s: < 100 ms]"
              % (loaded["allRows"], longest_load, len(loaded["longTasks"]), goal(longest_load < 100)))
        print("  scrolled top to bottom (%d px) in %d frames: mean %.1f ms, longest %.1f ms; longest task %.0f ms  [%s: < 100 ms]"
              % (scrolled["height"], scrolled["frames"], scrolled["mean"], scrolled["longest"], longest_scroll_task,
                 goal(scrolled["longest"] < 100)))
    finally:
        p.stop_all()
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
