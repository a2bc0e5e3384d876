#!/usr/bin/env python3
"""Checks that every #include of the source tree points down the layers.

    check_layers.py SOURCE_DIR     report every include that crosses a layer
    check_layers.py --self-test    plant bad includes in scratch trees and
                                   make sure each one is reported

Each folder may include from the folders its rule names (and from itself);
the most specific folder of a file decides. Tests and benchmarks reach
everything and are not checked. A folder with C++ sources that has no rule
is an error too, so that a new folder says where it belongs.
"""
import os
import re
import sys
import tempfile

# Shared below everyone: the platform, and the interface definitions
# (typelib/ holds the .idl files; their generated headers carry the same name).
BASE = {"platform", "typelib"}
# Components: the platform, common/, and the folders of their own component.
# The quiz-service client is split into three folders that point down:
# service/ below records/ below automation/.
COMPONENT = BASE | {"common"}
# Hosts reach components only through the registry: the platform, and the
# formats of their own folders.
HOST = BASE | {"sheetfile"}

RULES = {
    "platform": {"typelib"},
    "typelib": {"platform"},
    "common": {"platform", "typelib"},
    "sheetfile": {"platform"},
    "service": COMPONENT,
    "records": COMPONENT | {"service"},
    "automation": COMPONENT | {"service", "records"},
    "scanner": COMPONENT,
    "omrcontrol": COMPONENT,
    "scripting": COMPONENT,
    # tsreadersim reads sheet files as tshost does.
    "omrcontrol/simulator": COMPONENT | {"sheetfile"},
    "quizservice": BASE | {"common"},
    "host": HOST,
    "station": HOST,
    "examples/cpp": HOST,
}
UNCHECKED = ("tests", "bench", "build", ".git")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)


def rule_for(relative_path):
    """The rule's folder and allowed folders for a file, or (None, None)."""
    parts = relative_path.split("/")[:-1]
    for depth in range(len(parts), 0, -1):
        folder = "/".join(parts[:depth])
        if folder in RULES:
            return folder, RULES[folder]
    return None, None


def top_folder(include, file_dir, root, project_folders):
    """The project folder an include reaches, or None for a system header."""
    if include.startswith("."):
        resolved = os.path.relpath(os.path.normpath(os.path.join(file_dir, include)), root)
        first = resolved.split(os.sep)[0]
    else:
        first = include.split("/")[0] if "/" in include else None
    return first if first in project_folders else None


def source_files(root):
    for directory, subdirs, files in os.walk(root):
        relative_dir = os.path.relpath(directory, root)
        if relative_dir == ".":
            subdirs[:] = [d for d in subdirs if not d.startswith(UNCHECKED) and not d.startswith(".")]
            continue
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(relative_dir, name).replace(os.sep, "/")


def check(root):
    """Every violation as a line of text."""
    project_folders = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}
    problems = []
    unruled = set()
    for relative in source_files(root):
        folder, allowed = rule_for(relative)
        if folder is None:
            unruled.add(relative.split("/")[0])
            continue
        own = folder.split("/")[0]
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            reached = top_folder(match.group(1), os.path.dirname(os.path.join(root, relative)), root,
                                 project_folders)
            if reached is None or reached == own or reached in allowed:
                continue
            line = text.count("\n", 0, match.start()) + 1
            problems.append(f"{relative}:{line}: {folder}/ may not include {reached}/ "
                            f"(\"{match.group(1)}\"); it may use: {', '.join(sorted(allowed))}")
    for folder in sorted(unruled):
        problems.append(f"{folder}/: C++ sources in a folder that has no layering rule; "
                        "give it one in tests/layering/check_layers.py")
    return problems


def self_test():
    """Each planted include must be reported, and a clean tree must pass."""
    planted = [
        ("host/Command.cpp", '#include "omrcontrol/port/CommPort.h"', "host/ may not include omrcontrol/"),
        ("omrcontrol/simulator/main.cpp", '#include "host/Commands.h"', "omrcontrol/simulator/ may not include host/"),
        ("omrcontrol/Control.cpp", '#include "sheetfile/SheetFile.h"', "omrcontrol/ may not include sheetfile/"),
        ("scanner/Grid.cpp", '#include "automation/ObjectConventions.h"', "scanner/ may not include automation/"),
        ("automation/Objects.cpp", '#include "scanner/core/Grid.h"', "automation/ may not include scanner/"),
        ("service/Pipeline.cpp", '#include "records/Course.h"', "service/ may not include records/"),
        ("common/Errors.h", '#  include <omrcontrol/ReaderLink.h>', "common/ may not include omrcontrol/"),
        ("station/Job.cpp", '#include "scanner/FormObject.h"', "station/ may not include scanner/"),
        ("examples/cpp/host.cpp", '#include "common/Pointers.h"', "examples/cpp/ may not include common/"),
        ("quizservice/Store.cpp", '#include "records/Quiz.h"', "quizservice/ may not include records/"),
        ("platform/com/Thing.cpp", '#include "common/Pointers.h"', "platform/ may not include common/"),
        ("host/script/Value.cpp", '#include "../../omrcontrol/ReaderLink.h"', "host/ may not include omrcontrol/"),
        ("newfolder/thing.cpp", '#include "platform/com/Guid.h"', "newfolder/: C++ sources in a folder that has no layering rule"),
    ]
    clean = [
        ("host/Command.cpp", '#include "platform/ports/PortNames.h"\n#include "sheetfile/SheetFile.h"\n#include <vector>'),
        ("omrcontrol/simulator/main.cpp", '#include "sheetfile/SheetFile.h"\n#include "omrcontrol/ReaderLink.h"'),
        ("automation/Objects.cpp", '#include "records/Course.h"\n#include "common/Pointers.h"\n#include "typelib/TessalyLib.h"'),
        ("tests/AnyTest.cpp", '#include "host/Commands.h"\n#include "omrcontrol/ReaderLink.h"'),
    ]
    folders = ["host", "omrcontrol", "sheetfile", "scanner", "automation", "records", "service", "common",
               "station", "examples", "quizservice", "platform", "typelib", "tests"]

    def make_tree(root, files):
        for folder in folders:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        for path, text in files:
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text + "\n")

    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "clean")
        make_tree(root, clean)
        if check(root):
            failures.append(f"a clean tree was reported: {check(root)}")
        for index, (path, include, expected) in enumerate(planted):
            root = os.path.join(scratch, str(index))
            make_tree(root, clean + [(path, "// planted\n" + include)])
            problems = check(root)
            if not any(expected in problem for problem in problems):
                failures.append(f"{path} with {include}: expected \"{expected}\", got {problems}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"every one of {len(planted)} planted includes was reported; the clean tree passed")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(os.path.abspath(argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layering (see DESIGN.md, \"Who may use whom\")")
        return 1
    print("every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
