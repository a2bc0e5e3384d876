#!/usr/bin/python3
"""`tsstation serve` in a real browser: headless Chromium driven by Selenium
against real tsquizd, tsreadersim and tsstation processes, each started here
with a registry of the test's own.

A teacher signs in, makes a job from the service's lists, watches 30 sheets
arrive live (in two tabs), fixes a sheet on its picture, uploads, finds the
results in the service and reads the report; then closes the browser in the
middle of a second batch and finds every sheet when it comes back. Every
page is saved as a screenshot in the build tree.

Runs under Debian's /usr/bin/python3, whose modules include Debian's
python3-selenium; Chromium and its driver are Debian's chromium and
chromium-driver (scripts/bootstrap installs all three).
"""
import argparse
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from station_kit import (COURSE, PASSWORD, QUIZ, WAIT, Page, Programs, Sheet, add_program_arguments, api, browser,
                         fail, key_answers, master_of, new_job, require_browser, set_up_service, sign_in,
                         start_reader, start_station, student_id, wait_for)


# ---------------------------------------------------------------- sheets

def batch_one():
    """30 sheets: clean ones with the first i % 5 answers wrong, and five that need review."""
    sheets, expected = [], []
    for i in range(30):
        version = "B" if i % 2 else "A"
        answers = key_answers(version)
        wrong = i % 5
        for q in range(wrong):
            answers[q] = "B" if answers[q] == "A" else "A"
        student, reasons = student_id(i), []
        if i == 25:
            student, reasons = "4711999999", ["student 4711999999 is not in course BIO101"]
        elif i == 26:
            version, reasons = "?", ['unclear version "?"']
        elif i in (27, 28):
            answers[2] = "AB"
            reasons = ["question 3 has more than one mark"]
        elif i == 29:
            student, reasons = "4711?00029", ['unclear student id "4711?00029"']
        sheets.append(Sheet(student, version, answers))
        expected.append({"sequence": i + 1, "student": student, "version": version,
                         "score": "" if reasons else "%d / 100" % (100 - 4 * wrong), "reasons": "; ".join(reasons)})
    return sheets, expected


def shown_as(expected):
    """A sheet as the table shows it: a dash for what was not read."""
    return dict(expected, student=expected["student"] or "–", version=expected["version"] or "–")


def rows_match(page, expected):
    rows = page.rows()
    return rows == [shown_as(e) for e in expected] and rows


# ---------------------------------------------------------------- the test

def run(args, work):
    p = Programs(args, work)
    try:
        _, service = set_up_service(p)
        db = os.path.join(work, "quiz.db")
        sheets, expected = batch_one()
        start_reader(p, 3, sheets, 9600)
        late = [Sheet(student_id(100 + i), "A", key_answers("A")) for i in range(12)]
        start_reader(p, 4, late, 1200)
        pulled = [Sheet(student_id(200 + i), "A", key_answers("A")) for i in range(4)]
        pulled_reader = start_reader(p, 6, pulled, 9600, ["--unplug-after", "2"])
        p.run([args.tshost, "ports", "COM5=" + os.path.join(work, "no-such-reader")])
        jobs = os.path.join(work, "jobs")
        os.mkdir(jobs)
        with open(os.path.join(jobs, "short.form"), "w") as f:
            f.write(short_form())
        server, base, token = start_station(p, jobs)

        page = Page(browser(os.path.join(work, "profile-1")), args.screenshots)
        try:
            first_browser(page, args, base, token, service, db, expected, sheets)
            reader_pulled(page, p, pulled_reader, pulled)
            # A second batch, on COM4; the browser goes away in its middle.
            new_job(page, "late", 4)
            seen = len(page.until(lambda d: len(page.rows()) >= 2 and page.rows(), "the first sheets of job late"))
            assert seen < len(late), "the batch of job late ended before the browser closed"
        finally:
            page.d.quit()
        wait_for(lambda: not api(base, token, "/api/job?job=late")["batch"]["running"], "the batch of job late to end")
        job = api(base, token, "/api/job?job=late")
        assert job["batch"]["status"] == 0 and job["counts"]["scanned"] == len(late), job

        page = Page(browser(os.path.join(work, "profile-2")), args.screenshots)
        try:
            page.d.get(base + "/?token=" + token + "#scan/late")
            page.visible_page("scan")
            expected_late = [{"sequence": n + 1, "student": s.student, "version": "A", "score": "100 / 100", "reasons": ""}
                             for n, s in enumerate(late)]
            page.until(lambda d: rows_match(page, expected_late), "every sheet of job late after the browser came back")
            page.shot("13-reopened-after-closing")
            assert PASSWORD not in page.d.page_source
        finally:
            page.d.quit()
        server.stdin.close()
        server.send_signal(signal.SIGTERM)
        assert server.wait(timeout=WAIT) == 0, p.errors("serve")
        assert PASSWORD not in p.output("serve") + p.errors("serve"), "the password is in the server's output"
    finally:
        p.stop_all()


def reader_pulled(page, p, reader, sheets):
    """A reader that hangs up after two sheets: the scan page says so, and Start goes on once it is back."""
    def wait_one_second():
        page.element("#new-timeout").clear()
        page.element("#new-timeout").send_keys("1")
    new_job(page, "pulled", 6, wait_one_second)
    page.visible_page("scan")
    page.until(lambda d: page.text("#scan-state") == "Batch ended (status 1).", "the batch to end with the reader gone")
    said = page.text("#scan-reader")
    assert said.startswith("Reader: the reader ") and said.endswith("press Start once it is back."), said
    assert [r["sequence"] for r in page.rows()] == [1, 2], page.rows()
    page.shot("12-reader-pulled")
    reader.stdin.write("replug\n")
    reader.stdin.flush()
    wait_for(lambda: "OK replug" in p.output("reader-com6"), "the reader to come back")
    page.element("#scan-timeout").clear()
    page.element("#scan-timeout").send_keys("5")
    page.element("#scan-start").click()
    # Plugged back, the reader feeds its whole batch again; the two sheets it had sent come back as repeats.
    page.until(lambda d: page.text("#scan-state") == "Batch ended (status 0)." and len(page.rows()) == 2 + len(sheets),
               "the batch to go on once the reader is back")
    assert page.text("#scan-reader") == "", page.text("#scan-reader")
    # Sheet 1 was shown before its student came again: its row changes too.
    reasons = lambda: [r["reasons"] for r in page.rows()]
    page.until(lambda d: reasons()[0] == "student 4711000200 is also on sheet 3" and reasons()[4:] == ["", ""],
               lambda: "the repeated students to be flagged: %r" % reasons())


def short_form():
    """A form that reads only answers 1 to 10 of the quiz's 25."""
    form = ("FRM=FS 1 sheet 25\nFRM=MC N N 1 0 6 2 15 11 C 10 10 0123456789\n##SID\n"
            "FRM=MC N N 1 0 6 12 15 12 C 1 10 ABCDEFGHIJ\n##Version\n")
    for k in range(1, 11):
        form += "FRM=MC N N 1 0 %d 2 %d 6 L 1 5 ABCDE\n##A%d\n" % (20 + k, 20 + k, k)
    return form


def first_browser(page, args, base, token, service, db, expected, sheets):
    from selenium.webdriver.common.keys import Keys
    d = page.d
    sign_in(page, base, token, service)
    page.shot("02-jobs-empty")

    # A second tab watches the job before it exists.
    first = d.current_window_handle
    d.switch_to.new_window("tab")
    second = d.current_window_handle
    d.get(base + "/#scan/web")
    page.visible_page("scan")
    page.js("window.sameDocument = true")
    d.switch_to.window(first)

    from selenium.webdriver.support.ui import Select

    def ports_listed():
        listed = page.text("#new-ports")
        assert re.search(r"COM3 \(ready\): \S+", listed), listed
        assert re.search(r"COM5 \(missing\): \S+no-such-reader", listed), listed
        courses = page.js("return [...document.querySelectorAll('#new-course option')].map((o) => o.textContent)")
        assert courses == ["BIO101 – Biology 101"], courses
        page.js("window.sameDocument = true")
        page.shot("03-new-job")
        # A form that cannot read the quiz says why before any job is made, and the job cannot be created.
        Select(page.element("#new-form-choice")).select_by_value("short.form")
        page.until(lambda d: "does not fit quiz 042" in (page.text("#new-output") or ""), "the form's misfits")
        assert "the form does not read question 11" in page.text("#new-output"), page.text("#new-output")
        assert page.js("return document.getElementById('new-submit').disabled")
        page.shot("03-new-job-misfit")
        Select(page.element("#new-form-choice")).select_by_value("")
        page.until(lambda d: "the form fits quiz 042" in (page.text("#new-output") or ""), "the fixed layout to fit")
        assert not page.js("return document.getElementById('new-submit').disabled")

    new_job(page, "web", 3, ports_listed)
    page.visible_page("scan")
    rows = page.until(lambda d: rows_match(page, expected), "30 graded sheets in the first tab")
    assert len(rows) == 30
    assert page.js("return window.sameDocument === true"), "the page was loaded again"
    page.until(lambda d: page.text("#scan-state") == "Batch ended (status 0).", "the batch to end")
    counts = lambda: {k: page.text("#count-" + k) for k in ("scanned", "graded", "review", "uploaded")}
    page.until(lambda d: counts() == {"scanned": "30", "graded": "25", "review": "5", "uploaded": "0"},
               lambda: "the counts of the batch (the page shows %r)" % counts())
    page.shot("04-scan")

    d.switch_to.window(second)
    page.until(lambda d: rows_match(page, expected), "30 graded sheets in the second tab")
    assert page.js("return window.sameDocument === true"), "the second tab was loaded again"
    page.shot("05-scan-second-tab")
    d.close()
    d.switch_to.window(first)

    # Sheet 28 has two marks on question 3: its picture, then the fix.
    page.press_enter("#sheet-row-28 a")
    page.visible_page("sheet")
    page.until(lambda d: page.js("return document.querySelector('#sheet-grid svg') !== null"), "the sheet's picture")
    grid = page.js("""const svg = document.querySelector('#sheet-grid svg');
        const at = (r) => [(+r.getAttribute('y') - 28) / 14 + 1, (+r.getAttribute('x') - 28) / 14 + 1];
        return {marks: [...svg.querySelectorAll('rect.mark')].map(at),
                cells: svg.querySelectorAll('rect.cell').length,
                regions: [...svg.querySelectorAll('g.region')].map((g) => {
                    const r = g.querySelector('rect');
                    return [g.querySelector('title').textContent, +r.getAttribute('x'), +r.getAttribute('y'),
                            +r.getAttribute('width'), +r.getAttribute('height')]; }),
                labels: [...svg.querySelectorAll('text.region')].map((t) => t.textContent)};""")
    assert sorted(map(tuple, grid["marks"])) == sorted(sheets[27].marks()), grid["marks"]
    assert len(grid["marks"]) + grid["cells"] == 45 * 12, grid
    regions = {r[0]: r[1:] for r in grid["regions"]}
    # The id is read from lines 6-15 of columns 2-11: its outline goes round exactly those cells.
    assert regions.get("student id") == [28 + 14 - 2, 28 + 5 * 14 - 2, 10 * 14 + 2, 10 * 14 + 2], grid["regions"]
    assert "student id" in grid["labels"] and "question 3 \u2192 master 23" in grid["labels"], grid["labels"]
    assert "Needs review: question 3 has more than one mark" in page.text("#sheet-summary")
    page.shot("06-sheet-needing-review")

    answer = page.element("#fix-answer-3")
    assert answer.get_attribute("value") == "AB"
    answer.clear()
    answer.send_keys("c")
    answer.send_keys(Keys.ENTER)  # submits the form from the keyboard
    page.until(lambda d: "sheet 28 corrected: answer 3 = C" in (page.text("#fix-output") or ""), "the correction")
    page.until(lambda d: (page.text("#sheet-summary") or "").startswith("Score 92 of 100."), "the new score")
    page.shot("07-sheet-fixed")

    # A wrong student is refused with the fix command's own words.
    page.d.get(base + "/#sheet/web/26")
    page.until(lambda d: page.text("#sheet-number") == "26" and page.js(
        "return document.querySelectorAll('#fix-student option').length > 200"), "sheet 26")
    page.until(lambda d: "not in the class list" in page.js(
        "const s = document.getElementById('fix-student'); return s.options[s.selectedIndex].textContent"), "the unknown id")

    # One student leaves the course after the job began: the service refuses that sheet.
    import sqlite3
    service_db = sqlite3.connect(db, timeout=WAIT)
    with service_db:
        service_db.execute("DELETE FROM students WHERE id = ?", (student_id(13),))
    service_db.close()

    # Upload from its page; the service confirms 25 sheets and refuses one, four stay.
    d.get(base + "/#scan/web")
    page.visible_page("scan")
    page.press_enter("#scan-upload")
    page.visible_page("upload")
    page.element("#upload-send").click()
    page.until(lambda d: page.text("#upload-confirmed-count") == "25", "25 sheets confirmed")
    assert page.text("#upload-refused-count") == "1" and page.text("#upload-waiting-count") == "4"
    assert "25 stored, 1 refused, 0 queued" in page.text("#upload-output"), page.text("#upload-output")
    refused = page.js("return [...document.querySelectorAll('#upload-refused tbody td')].map((td) => td.textContent)")
    assert refused[:2] == ["14", student_id(13)] and "Student %s not found in course BIO101" % student_id(13) in refused[2], refused
    page.shot("08-upload")

    # What the service holds: every uploaded sheet with its total and its answers by master question.
    held = list(csv.DictReader(io.StringIO(subprocess.run(
        [args.tsquizd, "export", "--db", db, "results", COURSE, QUIZ], capture_output=True, text=True,
        check=True, timeout=WAIT).stdout)))
    want = {}
    for i, s in enumerate(sheets):
        if i in (13, 25, 26, 28, 29):
            continue
        answers = list(s.answers)
        if i == 27:
            answers[2] = "C"
        by_master = {master_of(s.version, n): a for n, a in enumerate(answers, start=1)}
        want[s.student] = (str(100 - 4 * (i % 5)), [by_master[m] for m in range(1, 26)])
    got = {r["student_id"]: (r["total_points"], [r.get("answer %d" % m, "") for m in range(1, 26)]) for r in held}
    assert got == want, "the service holds %r" % got

    # The report: the histogram of the 26 totals and the item analysis.
    d.get(base + "/#report/web")
    page.visible_page("report")
    page.until(lambda d: page.js("const i = document.getElementById('report-picture'); return i.complete && i.naturalWidth > 0"),
               "the report's picture")
    page.until(lambda d: page.js("return document.querySelectorAll('#report-items tbody tr').length") == 25,
               "the item analysis table")
    summary = page.js("return Object.fromEntries([...document.querySelectorAll('#report-summary div')]"
                      ".map((p) => [p.firstChild.textContent, p.lastChild.textContent]))")
    assert summary["sheets"] == "26" and summary["mean"] == "92.00", summary
    svg = d.execute_async_script("const done = arguments[0]; fetch(document.getElementById('report-picture').src)"
                                 ".then((r) => r.text()).then(done, (e) => done(String(e)))")
    assert "Totals (26 sheets)" in svg, svg[:300]
    page.shot("09-report")
    page.js("document.getElementById('report-analysis').scrollIntoView()")
    page.shot("09-report-item-analysis")

    # Keyboard alone: from the jobs page, Tab reaches the job's link and Enter opens it.
    d.get(base + "/#jobs")
    page.visible_page("jobs")
    page.until(lambda d: page.js("return document.querySelector('#jobs-table a') !== null"), "the jobs table")
    body = d.switch_to.active_element
    for _ in range(30):
        body.send_keys(Keys.TAB)
        body = d.switch_to.active_element
        if body.get_attribute("href") and body.get_attribute("href").endswith("#scan/web"):
            break
    else:
        fail("Tab never reached the job's link")
    body.send_keys(Keys.ENTER)
    page.visible_page("scan")
    page.until(lambda d: len(page.rows()) == 30, "the job's sheets after Enter")

    # A phone-sized window: the scan and sheet pages in one column.
    d.set_window_size(390, 844)
    page.shot("10-phone-scan")
    assert not page.wider_than_window(), "wider than a phone's window: %s" % page.wider_than_window()
    d.get(base + "/#sheet/web/28")
    page.until(lambda d: page.text("#sheet-number") == "28" and page.js(
        "return document.querySelector('#sheet-grid svg') !== null"), "sheet 28 on a phone")
    page.shot("11-phone-sheet")
    assert not page.wider_than_window(), "wider than a phone's window: %s" % page.wider_than_window()
    d.set_window_size(1280, 800)
    assert PASSWORD not in d.page_source
    d.get(base + "/#jobs")
    page.visible_page("jobs")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_program_arguments(parser)
    parser.add_argument("--screenshots", required=True, help="the folder for the pages' pictures")
    args = parser.parse_args()
    require_browser()
    shutil.rmtree(args.screenshots, ignore_errors=True)
    work = tempfile.mkdtemp(prefix="tsstation-browser-")
    started = time.monotonic()
    try:
        run(args, work)
    except Exception:
        traceback.print_exc()
        print("the run's files are kept in " + work, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("passed in %.1f s; screenshots in %s" % (time.monotonic() - started, args.screenshots))
    return 0


if __name__ == "__main__":
    sys.exit(main())
