#!/usr/bin/python3
"""Lists the functions of src/ longer than a limit (default 80 lines), longest first, and the files over 800 lines.

usage: scripts/long-functions.py [LIMIT]
A function is a top-level or class-level brace block whose opening line ends a signature (a ')' before the '{',
possibly followed by const/override/noexcept or an initialiser list). Lambdas and blocks inside functions count
towards their function. A heuristic for keeping the house in order, not a parser.
"""
import pathlib
import re
import sys

LIMIT = int(sys.argv[1]) if len(sys.argv) > 1 else 80
ROOT = pathlib.Path(__file__).resolve().parent.parent / "src"
SIGNATURE = re.compile(r"\)\s*(const)?\s*(override|final|noexcept)?\s*(:.*)?$")


def strip(line):
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    return line.split("//")[0]


def functions(path):
    lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    depth = 0
    start = None
    header = ""
    pending = []
    for number, raw in enumerate(lines, 1):
        line = strip(raw)
        if depth == 0 or (start is None and depth <= 2):
            pending.append(line.strip())
            pending = pending[-4:]
        for ch in line:
            if ch == "{":
                if start is None and SIGNATURE.search(" ".join(pending).split("{")[0].strip() or ""):
                    start, header, base = number, " ".join(pending).strip()[:90], depth
                depth += 1
            elif ch == "}":
                depth -= 1
                if start is not None and depth == base:
                    yield number - start + 1, start, header
                    start = None
        if line.strip().endswith((";", "}")) and start is None:
            pending = []


found = []
big_files = []
for path in sorted(ROOT.rglob("*")):
    if path.suffix not in (".cpp", ".h"):
        continue
    count = len(path.read_text(encoding="utf-8", errors="replace").splitlines())
    if count > 800:
        big_files.append((count, path.relative_to(ROOT.parent)))
    for length, start, header in functions(path):
        if length > LIMIT:
            found.append((length, f"{path.relative_to(ROOT.parent)}:{start}", header))
for length, place, header in sorted(found, reverse=True):
    print(f"{length:5} {place}  {header}")
print(f"{len(found)} functions over {LIMIT} lines")
for count, path in sorted(big_files, reverse=True):
    print(f"{count:5} {path} (file over 800 lines)")
