#!/usr/bin/env python3
"""The help blocks of docs/cli.md, made from vexa-cli's own help.

    make_cli_doc.py PROGRAM DOC            rewrite the blocks of DOC in place
    make_cli_doc.py PROGRAM DOC --check    exit 1 when DOC differs from the help

A block is the fenced text block right after a line "<!-- help: WORDS -->"
(WORDS empty for the main help): it holds exactly what "PROGRAM WORDS --help"
prints. Every command the program lists, to any depth, must have its block,
so a command added without its page fails the check. The prose between the
blocks (JSON documents, exit statuses) is written by hand and kept.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_program_docs import run_help, walk  # noqa: E402

MARKER = re.compile(r"^<!-- help:(.*?)-->$")


def blocks(lines):
    """(words, first line of the fence's body, line after its closing fence)."""
    i = 0
    while i < len(lines):
        m = MARKER.match(lines[i])
        if m and i + 1 < len(lines) and lines[i + 1].startswith("```"):
            start = i + 2
            end = start
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            yield m.group(1).split(), start, end
            i = end + 1
        else:
            i += 1


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("doc")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args(argv)
    with open(args.doc, encoding="utf-8") as f:
        lines = f.read().split("\n")
    problems = []
    documented = set()
    out = []
    last = 0
    for words, start, end in blocks(lines):
        documented.add(" ".join(words))
        help_lines = run_help(args.program, words).rstrip("\n").split("\n")
        if lines[start:end] != help_lines:
            problems.append("vexa-cli " + " ".join(words + ["--help"]) + ": the block differs")
        out += lines[last:start] + help_lines
        last = end
    out += lines[last:]
    for words, _ in walk(args.program):
        if " ".join(words) not in documented:
            problems.append("vexa-cli " + " ".join(words) + ": no help block")
    if args.check:
        for p in problems:
            print(f"{args.doc}: {p}", file=sys.stderr)
        if problems:
            print(f"run: python3 tools/make_cli_doc.py {args.program} {args.doc}", file=sys.stderr)
        return 1 if problems else 0
    with open(args.doc, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    for p in problems:
        if p.endswith("no help block"):
            print(f"{args.doc}: {p}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
