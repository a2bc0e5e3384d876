#!/usr/bin/python3
"""What the station's browser test and its browser benchmark share: sheets of
the fixed 25-answer layout, the programs with a registry of the run's own
(tsquizd with a course and a quiz, tsreadersim readers, tsstation serve),
and headless Chromium through Selenium.

Runs under Debian's /usr/bin/python3, whose modules include Debian's
python3-selenium; Chromium and its driver are Debian's chromium and
chromium-driver (scripts/bootstrap installs all three).
"""
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request


PASSWORD = "secret"
COURSE, QUIZ = "BIO101", "042"
WAIT = 90  # seconds any one condition may take on a loaded machine


# ---------------------------------------------------------------- sheets

def student_id(i):
    return "4711000%03d" % i


def key_answers(version):
    """Question n of a version: master n on A, master 26 - n on B; master m's key is "EDCBA"[(m-1) % 5]."""
    return ["EDCBA"[((26 - n if version == "B" else n) - 1) % 5] for n in range(1, 26)]


def master_of(version, n):
    return 26 - n if version == "B" else n


class Sheet:
    """One sheet of the fixed 25-answer layout and what the station should make of it."""

    def __init__(self, student, version, answers):
        self.student, self.version, self.answers = student, version, answers

    def marks(self):
        """The marked cells as (line, column), lines and columns from 1."""
        cells = set()
        for i, digit in enumerate(self.student[:10]):
            column = 2 + i
            if digit == "?":
                cells |= {(7, column), (8, column)}
            else:
                cells.add((6 + int(digit), column))
        if self.version == "?":
            cells |= {(6, 12), (7, 12)}
        elif self.version:
            cells.add((6 + ord(self.version) - ord("A"), 12))
        for i, digit in enumerate(QUIZ):
            cells.add((17 + i, 3 + int(digit)))
        for k, letters in enumerate(self.answers, start=1):
            for letter in letters:
                cells.add((20 + k, 2 + ord(letter) - ord("A")))
        return cells

    def record(self):
        """The reader's record: 45 lines of two characters, the last line first."""
        cells = self.marks()
        text = ""
        for line in range(45, 0, -1):
            for half in range(2):
                bits = sum(1 << c for c in range(6) if (line, half * 6 + c + 1) in cells)
                text += chr(64 + bits)
        return text

    def sheet_file_line(self):
        return "".join("\\x%02X" % ord(c) if c in "\\#" or not 0x20 <= ord(c) < 0x7F else c for c in self.record())


# ---------------------------------------------------------------- processes

class Programs:
    """The programs under test, with the registry of this run."""

    def __init__(self, args, work):
        self.args, self.work = args, work
        self.env = dict(os.environ, TESSALY_REGISTRY=os.path.join(work, "registry.reg"),
                        TESSALY_SYSTEM_REGISTRY=os.path.join(work, "system.reg"))
        self.children = []

    def run(self, argv, stdin=""):
        r = subprocess.run(argv, input=stdin, capture_output=True, text=True, env=self.env, timeout=WAIT)
        if r.returncode != 0:
            raise AssertionError("%s failed (%d): %s%s" % (" ".join(argv), r.returncode, r.stdout, r.stderr))
        return r.stdout

    def start(self, argv, name, ready):
        """Starts a child whose output goes to files; answers it and its first line holding `ready`."""
        out = open(os.path.join(self.work, name + ".out"), "w")
        err = open(os.path.join(self.work, name + ".err"), "w")
        child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=out, stderr=err, env=self.env, text=True)
        child.name = name
        self.children.append(child)
        line = wait_for(lambda: next((l for l in self.output(name).splitlines() if ready in l), None)
                        or (child.poll() is not None and fail("%s ended: %s" % (name, self.errors(name)))),
                        "%s to print %r" % (name, ready))
        return child, line

    def output(self, name):
        with open(os.path.join(self.work, name + ".out")) as f:
            return f.read()

    def errors(self, name):
        with open(os.path.join(self.work, name + ".err")) as f:
            return f.read()

    def stop_all(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.stdin.close()
                child.send_signal(signal.SIGTERM)
                try:
                    child.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


def fail(message):
    raise AssertionError(message)


def wait_for(condition, what, timeout=WAIT):
    """Waits until condition() answers something true and answers it; fails naming `what` (or what it answers)."""
    end = time.monotonic() + timeout
    delay = 0.02
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(delay)
        delay = min(delay * 1.5, 0.25)


def set_up_service(p):
    a = p.args
    for module in a.module:
        p.run([a.tshost, "regsvr", module])
    db = os.path.join(p.work, "quiz.db")
    roster = "course_id,course_name,owner,student_id,first_name,last_name\n" + "".join(
        "%s,Biology 101,teacher,%s,First%d,Last%d\n" % (COURSE, student_id(i), i, i) for i in range(250))
    quiz = "course_id,quiz_id,quiz_name,versions,number,text,type,points,answer,penalty_points,automatic_credit,and_or,B\n" + "".join(
        "%s,%s,Cells and tissues,2,%d,Question %d,1,4,%s,,false,and,%d\n" % (COURSE, QUIZ, n, n, "EDCBA"[(n - 1) % 5], 26 - n)
        for n in range(1, 26))
    for kind, text in (("roster", roster), ("quiz", quiz)):
        path = os.path.join(p.work, kind + ".csv")
        with open(path, "w") as f:
            f.write(text)
        p.run([a.tsquizd, "import", "--db", db, kind, path])
    p.run([a.tsquizd, "user", "add", "--db", db, "teacher"], PASSWORD + "\n")
    _, line = p.start([a.tsquizd, "serve", "--db", db, "--listen", "127.0.0.1:0"], "tsquizd", "listening on ")
    return db, line.split("listening on ", 1)[1].strip()


def start_reader(p, com, sheets, baud, extra=()):
    name = "reader-com%d" % com
    path = os.path.join(p.work, name + ".txt")
    with open(path, "w") as f:
        f.write("".join(s.sheet_file_line() + "\n" for s in sheets))
    child, _ = p.start([p.args.tsreadersim, "--sheets", path, "--com", str(com), "--link", os.path.join(p.work, name),
                        "--baud", str(baud), *extra], name, "READY ")
    return child


# ---------------------------------------------------------------- browser

def browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless", "--no-sandbox", "--disable-background-networking", "--user-data-dir=" + profile,
                     "--window-size=1280,800", "--disable-dev-shm-usage", "--lang=en-US"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(WAIT)
    return driver


class Page:
    """One browser and what the test does with it."""

    def __init__(self, driver, shots):
        self.d, self.shots = driver, shots

    def until(self, condition, what):
        return wait_for(lambda: condition(self.d), what)

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def element(self, css):
        from selenium.webdriver.common.by import By
        return self.until(lambda d: next(iter(d.find_elements(By.CSS_SELECTOR, css)), None), css)

    def visible_page(self, name):
        self.until(lambda d: self.js("return !document.getElementById('page-' + arguments[0]).hidden", name),
                   "the %s page" % name)

    def text(self, css):
        return self.js("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", css)

    def shot(self, name):
        if not self.shots:
            return
        os.makedirs(self.shots, exist_ok=True)
        self.d.save_screenshot(os.path.join(self.shots, name + ".png"))

    def rows(self):
        """The sheets table as the page shows it."""
        return self.js("""return [...document.querySelectorAll('#sheets-table tbody tr')].map((r) => {
            const c = [...r.cells].map((td) => td.textContent);
            return {sequence: +c[0], student: c[1], version: c[3], score: c[4], reasons: c[5]}; });""")

    def wider_than_window(self):
        """The elements that stick out of the window sideways (a table or picture scrolling in its own box aside)."""
        return self.js("""const width = document.documentElement.clientWidth;
            return [...document.querySelectorAll('body *')]
                .filter((e) => !e.closest('.scroll *, figure *, pre') && e.getBoundingClientRect().right > width + 1)
                .map((e) => e.tagName + '#' + e.id + '.' + e.className + ' ' + Math.round(e.getBoundingClientRect().right));""")

    def press_enter(self, css):
        """Enter on an element; a live row drawn again in between is found again."""
        from selenium.common.exceptions import StaleElementReferenceException
        from selenium.webdriver.common.keys import Keys

        def pressed(d):
            try:
                self.element(css).send_keys(Keys.ENTER)
                return True
            except StaleElementReferenceException:
                return False
        self.until(pressed, "Enter on " + css)


def sign_in(page, base, token, service):
    page.d.get(base + "/?token=" + token)
    page.visible_page("signin")
    assert page.d.current_url == base + "/", "the token stays out of the address bar: " + page.d.current_url
    page.element("#signin-service").send_keys(service)
    page.element("#signin-user").send_keys("teacher")
    page.element("#signin-password").send_keys(PASSWORD)
    page.shot("01-sign-in")
    page.press_enter("#signin-password")  # the keyboard alone
    page.until(lambda d: "signed in as teacher" in (page.text("#who") or ""), "the page to say who is signed in")
    page.visible_page("jobs")


def new_job(page, name, com, after_fill=None):
    from selenium.webdriver.support.ui import Select
    page.element("#nav-new").click()
    page.visible_page("new")
    page.until(lambda d: page.js("return document.querySelectorAll('#new-course option').length"), "the course list")
    page.until(lambda d: page.js("return document.querySelectorAll('#new-quiz option').length"), "the quiz list")
    page.element("#new-name").clear()
    page.element("#new-name").send_keys(name)
    Select(page.element("#new-course")).select_by_value(COURSE)
    Select(page.element("#new-quiz")).select_by_value(QUIZ)
    Select(page.element("#new-com")).select_by_value(str(com))
    if after_fill:
        after_fill()
    page.element("#new-submit").click()
    page.until(lambda d: d.current_url.endswith("#scan/" + name) and page.text("#scan-name") == name,
               "the scan page of job " + name)


def api(base, token, path):
    request = urllib.request.Request(base + path, headers={"Cookie": "tsstation_token=" + token})
    with urllib.request.urlopen(request, timeout=WAIT) as reply:
        return json.loads(reply.read().decode())



# ---------------------------------------------------------------- the command line

def add_program_arguments(parser):
    """The programs and modules under test, as CMake passes them."""
    for program in ("tsstation", "tsreadersim", "tsquizd", "tshost"):
        parser.add_argument("--" + program, required=True)
    parser.add_argument("--module", action="append", required=True, help="a module to register")


def require_browser():
    for needed in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(needed):
            fail(needed + " is missing: scripts/bootstrap installs chromium and chromium-driver")
    try:
        import selenium  # noqa: F401
    except ImportError:
        fail("Selenium is missing from " + sys.executable + ": scripts/bootstrap installs python3-selenium")


def start_station(p, jobs):
    """tsstation serve on a free loopback port over the folder `jobs`: answers the child, its address and its token."""
    server, line = p.start([p.args.tsstation, "serve", "--journal-dir", jobs, "--listen", "127.0.0.1:0"], "serve", "open ")
    base, token = line.split("open ", 1)[1].strip().split("/?token=")
    return server, base, token


def post(base, token, path, body):
    """A change as the page makes it: the token's cookie and the station's own Origin."""
    request = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Cookie": "tsstation_token=" + token, "Origin": base,
                                              "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=WAIT) as reply:
        return json.loads(reply.read().decode())
