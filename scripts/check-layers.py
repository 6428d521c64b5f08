#!/usr/bin/env python3
"""Checks which folder of the project includes which.

Reads every source of the program (tests, fuzz targets and benchmarks left
out), resolves each #include "X.h" by its file name to the folder that holds
it, prints the folder dependency graph, one line `from -> to (n files)`, and
then every include that breaks a layer rule as `file -> header: rule`.
Exit status 0 when nothing breaks a rule, 1 when something does, 2 when the
tree cannot be read.

    scripts/check-layers.py [--root DIR] [--quiet] [--strict]
"""

import argparse
import os
import re
import sys

# Includes that still break a rule today and go with the step that makes the
# measurement session own the link and hands it what it needs. Each entry is
# (including file, included header), both relative to the project root.
# To be removed by the session step: the list must end empty.
ALLOWED_UNTIL_SESSION_STEP = [
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Not part of the program: their includes are not layers.
SKIPPED_TOP = {"tests", "fuzz", "bench", "build", "scripts", "packaging", "cmake", "docs"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# Headers of link/ that the front ends may use: the link's dialogs with their
# logic classes, and the protocol constants.
LINK_PUBLIC_FILES = {"LinkOptionsLogic.h", "ServiceParamsLogic.h"}
LINK_PUBLIC_DIRS = ("link/ui/", "link/protocol/")
LINK_USERS = {"link", "simulator", "acquisition"}


def unit(rel_dir):
    """The graph's node for a folder: its top-level folder, with app/ui (the
    window program) kept apart from app (the application object)."""
    parts = rel_dir.split("/")
    if parts[0] == "app" and len(parts) > 1 and parts[1] == "ui":
        return "app/ui"
    return parts[0]


def read_sources(root):
    files = []
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith(".") or top in SKIPPED_TOP or top.startswith("build") or not os.path.isdir(path):
            continue
        for d, subdirs, names in os.walk(path):
            subdirs[:] = sorted(s for s in subdirs if not s.startswith("."))
            for n in sorted(names):
                if n.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/"))
    return files


def includes_of(root, rel):
    out = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                out.append(m.group(1))
    return out


def resolve(name, includer, by_name):
    """The project file an include names, by its file name; None for a
    header from outside the project. Where several folders hold that name,
    the includer's own folder wins, then its top-level folder."""
    candidates = by_name.get(os.path.basename(name), [])
    if not candidates:
        return None
    if len(candidates) == 1:
        return candidates[0]
    own = os.path.dirname(includer)
    for c in candidates:
        if os.path.dirname(c) == own:
            return c
    for c in candidates:
        if c.split("/")[0] == includer.split("/")[0]:
            return c
    return sorted(candidates)[0]


def broken_rules(src, header, raw):
    """The rules the include src -> header breaks (both relative paths)."""
    rules = []
    if raw.startswith("../") or "/../" in raw:
        rules.append('no #include "../"')
    if header is None:
        return rules
    s_top, h_top = src.split("/")[0], header.split("/")[0]
    s_unit, h_unit = unit(os.path.dirname(src)), unit(os.path.dirname(header))
    if s_top == h_top and s_unit == h_unit:
        return rules
    if s_top == "core":
        rules.append("core/ includes no other folder")
    if s_top in ("positioning", "display") and h_top in ("acquisition", "app", "cli"):
        rules.append(s_top + "/ includes nothing of acquisition/, app/ or cli/")
    if h_top == "link" and s_top not in LINK_USERS:
        public = os.path.basename(header) in LINK_PUBLIC_FILES or header.startswith(LINK_PUBLIC_DIRS)
        if not public:
            rules.append("only link/, simulator/ and acquisition/ include the link")
    if s_top == "storage" and h_top in ("positioning", "acquisition", "app", "formats"):
        rules.append("storage/ includes nothing of positioning/, acquisition/, app/ or formats/")
    if s_top == "positioning" and h_top == "formats":
        rules.append("positioning/ includes nothing of formats/")
    if s_top == "acquisition" and h_top in ("app", "cli"):
        rules.append("the measurement session includes nothing of app/ or cli/")
    if h_unit in ("app/ui", "cli") and s_unit != h_unit:
        rules.append("nothing includes the front ends app/ui/ and cli/")
    return rules


def main():
    ap = argparse.ArgumentParser(description="Folder dependency graph and layer rules of the project.")
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--quiet", action="store_true", help="print only what breaks a rule")
    ap.add_argument("--strict", action="store_true",
                    help="ignore ALLOWED_UNTIL_SESSION_STEP: every include that breaks a rule fails")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    try:
        files = read_sources(root)
    except OSError as e:
        print("check-layers: cannot read " + root + ": " + str(e), file=sys.stderr)
        return 2
    if not files:
        print("check-layers: no sources under " + root, file=sys.stderr)
        return 2

    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)

    edges = {}  # (from, to) -> files of `from` that include `to`
    violations = []
    allowed = set() if args.strict else set(ALLOWED_UNTIL_SESSION_STEP)
    allowed_seen = set()
    for src in files:
        try:
            names = includes_of(root, src)
        except OSError as e:
            print("check-layers: cannot read " + src + ": " + str(e), file=sys.stderr)
            return 2
        for raw in names:
            header = resolve(raw, src, by_name)
            if header is not None:
                a, b = unit(os.path.dirname(src)), unit(os.path.dirname(header))
                if a != b:
                    edges.setdefault((a, b), set()).add(src)
            rules = broken_rules(src, header, raw)
            if not rules:
                continue
            shown = header if header is not None else raw
            if (src, shown) in allowed:
                allowed_seen.add((src, shown))
                continue
            for r in rules:
                violations.append(src + " -> " + shown + ": " + r)

    if not args.quiet:
        print("Folder dependencies (from -> to, files of `from` that include `to`):")
        for (a, b) in sorted(edges):
            print("  " + a + " -> " + b + " (" + str(len(edges[(a, b)])) + " files)")
    stale = sorted(allowed - allowed_seen)
    if stale:
        # An entry whose include is gone must leave the list with it.
        for src, header in stale:
            violations.append(src + " -> " + header + ": allowed above but no longer included; remove it from the list")
    if allowed_seen and not args.quiet:
        print(str(len(allowed_seen)) + " include(s) allowed until the session step (ALLOWED_UNTIL_SESSION_STEP).")
    if violations:
        print("Layer rules broken:")
        for v in violations:
            print("  " + v)
        return 1
    if not args.quiet:
        print("Layer rules hold.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
