#!/usr/bin/env python3
"""The command-line conventions, over every program of the package.

    check_cli.py VERSION NAME=BINARY:MANPAGE ...

For each program: --help and -h print the usage on standard output and exit
with 0; --version prints "NAME VERSION" and exits with 0; an unknown option
(and, for a program whose usage starts with a command, an unknown command) prints one line
saying what was wrong, then the usage, on standard error and exits with 2;
and the options the usage lists are those of the manual page.
"""
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")


def run(args, env):
    done = subprocess.run(args, capture_output=True, text=True, env=env, timeout=60, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def bold_segments(man_source):
    """The text a manual page sets in bold: where it writes options."""
    segments = []
    for line in man_source.splitlines():
        if line.startswith(".") and not line.startswith(".\\\""):
            macro, _, rest = line.partition(" ")
            words = re.findall(r'"[^"]*"|\S+', rest)
            if macro == ".B":
                segments.extend(words)
            elif macro in (".BR", ".BI"):
                segments.extend(words[0::2])
            elif macro in (".RB", ".IB"):
                segments.extend(words[1::2])
            line = rest
        segments.extend(re.findall(r"\\fB(.*?)(?=\\f[RIP]|$)", line))
    return [segment.replace("\\-", "-").strip('"') for segment in segments]


def man_options(path):
    with open(path, encoding="utf-8") as page:
        source = page.read()
    options = set()
    for segment in bold_segments(source):
        options.update(OPTION.findall(segment))
    return options


def help_options(text):
    return set(OPTION.findall(text))


class Checker:
    def __init__(self, version, env):
        self.version = version
        self.env = env
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def usage_error(self, name, binary, args, mentions, usage):
        status, out, err = run([binary] + args, self.env)
        shown = f"{name} {' '.join(args)}"
        self.expect(status == 2, f"{shown}: exit status {status}, expected 2")
        self.expect(out == "", f"{shown}: printed on standard output: {out!r}")
        first, _, rest = err.partition("\n")
        self.expect(first.startswith(name + ": ") and mentions in first,
                    f"{shown}: the first line should say what was wrong (naming {mentions!r}): {first!r}")
        self.expect(rest == usage, f"{shown}: the usage should follow the first line; got {rest!r}")

    def program(self, name, binary, man_page):
        status, usage, err = run([binary, "--help"], self.env)
        if not self.expect(status == 0 and err == "" and usage.startswith("usage: " + name),
                           f"{name} --help: status {status}, stdout {usage[:80]!r}, stderr {err!r}"):
            return
        self.expect(run([binary, "-h"], self.env) == (0, usage, ""), f"{name} -h differs from --help")
        self.expect(run([binary, "--version"], self.env) == (0, f"{name} {self.version}\n", ""),
                    f"{name} --version: {run([binary, '--version'], self.env)}")
        self.usage_error(name, binary, ["--no-such-option"], "--no-such-option", usage)
        # "usage: tshost regsvr ...": the program takes a command first.
        first_word = usage.split("\n", 1)[0].split()[2:3]
        if first_word and first_word[0][0].isalpha():
            self.usage_error(name, binary, ["no-such-command"], "no-such-command", usage)

        in_usage, in_man = help_options(usage), man_options(man_page)
        self.expect(in_usage == in_man,
                    f"{name}: options only in the usage: {sorted(in_usage - in_man)}; "
                    f"only in {os.path.basename(man_page)}: {sorted(in_man - in_usage)}")


def check_script_arguments(checker, binary, scratch):
    """After `tshost run FILE` every argument is the script's, options too."""
    script = os.path.join(scratch, "echo.vbs")
    with open(script, "w", encoding="utf-8") as out:
        out.write('Dim a, all\nFor Each a In WScript.Arguments\n  all = all & "[" & a & "]"\nNext\nWScript.Echo all\n')
    args = ["--help", "-h", "--version", "--no-such-option", "--design"]
    result = run([binary, "run", script] + args, checker.env)
    checker.expect(result == (0, "".join(f"[{a}]" for a in args) + "\n", ""),
                   f"tshost run FILE {' '.join(args)}: {result}")


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        # Nothing from the machine's or the user's registry.
        env = dict(os.environ, HOME=scratch, TESSALY_REGISTRY=os.path.join(scratch, "user.reg"),
                   TESSALY_SYSTEM_REGISTRY=os.path.join(scratch, "system.reg"))
        checker = Checker(argv[1], env)
        for row in argv[2:]:
            name, _, rest = row.partition("=")
            binary, man_page = rest.split(":")
            checker.program(name, binary, man_page)
            if name == "tshost":
                check_script_arguments(checker, binary, scratch)
    for failure in checker.failures:
        print("FAIL:", failure)
    if checker.failures:
        return 1
    print(f"{len(argv) - 2} programs follow the command-line conventions")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
