#!/usr/bin/env python3
"""Report on the language file: keys per language and the keys each one lacks.

Reads data/files/UtilityForLabelLanguage.ini (UTF-8, with or without BOM) and
the reference key list data/lang_keys.txt (one key per line).  The keys a
language should have are the union of the keys of every language section and
the reference list.  One summary line is printed per language section;
--verbose lists the missing keys.

Exit status 1 when any language the file lists (or any other language
section) lacks a key of the reference list or of the English (1033) and
Simplified Chinese (2052) sections, or when a listed language has no section
(with --strict also when a text of any language does not carry the same
placeholders as its English text), else 0.

--sync-prtdll writes data/prtdll/PrtLangTexts.ini: the sections of the four
languages that the language library serves, copied from the main file.
"""

import argparse
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_FILE = os.path.join(ROOT, "data", "files", "UtilityForLabelLanguage.ini")
DEFAULT_KEYS = os.path.join(ROOT, "data", "lang_keys.txt")
DEFAULT_PRTDLL = os.path.join(ROOT, "data", "prtdll", "PrtLangTexts.ini")

LANGUAGE_NAMES = {
    "2052": "Chinese (Simplified)",
    "1033": "English",
    "1028": "Chinese (Traditional)",
    "1041": "Japanese",
    "1049": "Russian",
    "1034": "Spanish",
    "1046": "Portuguese (Brazil)",
    "1042": "Korean",
    "7": "German",
    "1040": "Italian",
    "1036": "French",
}
# The complete languages: every other language must hold their keys too.
REFERENCE_LANGUAGES = ("1033", "2052")
LIBRARY_LANGUAGES = ("1042", "7", "1040", "1036")

# Placeholders the program replaces or formats: {0}, {1}, ..., %s, %d.
PLACEHOLDER = re.compile(r"\{\d+\}|%[sd]")


class IniFile:
    """An INI file read with the rules of the Windows profile functions:
    keys and values trimmed, the first occurrence of a key wins, keys and
    section names compared without regard to case."""

    def __init__(self):
        self.sections = {}  # section name -> {key: value}, in file order
        self.problems = []

    @classmethod
    def read(cls, path):
        ini = cls()
        with open(path, "rb") as f:
            raw = f.read()
        if raw.startswith(b"\xef\xbb\xbf"):
            raw = raw[3:]
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            raise SystemExit(f"{path}: not valid UTF-8 ({e})")
        current = None
        seen_lower = {}
        for number, line in enumerate(text.splitlines(), 1):
            stripped = line.strip()
            if not stripped or stripped.startswith(";"):
                continue
            if stripped.startswith("[") and stripped.endswith("]"):
                name = stripped[1:-1].strip()
                current = ini.sections.setdefault(name, {})
                seen_lower = {k.lower(): k for k in current}
                continue
            if "=" not in stripped:
                ini.problems.append(f"line {number}: not a key=value line")
                continue
            if current is None:
                ini.problems.append(f"line {number}: key outside a section")
                continue
            key, value = stripped.split("=", 1)
            key, value = key.strip(), value.strip()
            if key.lower() in seen_lower:
                ini.problems.append(
                    f"line {number}: duplicate key {key} (first one wins)")
                continue
            seen_lower[key.lower()] = key
            current[key] = value
        return ini

    def get(self, section, key, default=""):
        return self.sections.get(section, {}).get(key, default)


def language_sections(ini):
    listed = [s.strip() for s in ini.get("LanguageCollect", "List").split(",")
              if s.strip()]
    numeric = [s for s in ini.sections if s.isdigit() and s not in listed]
    return listed, listed + numeric


def read_reference(path):
    keys = []
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            key = line.strip()
            if key and not key.startswith("#"):
                keys.append(key)
    return keys


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def write_ini(path, sections):
    """Write sections ({name: {key: value}}) as UTF-8 without BOM, CRLF,
    replacing the file in one step."""
    lines = ["; Texts served by the language library (PrtLangDll).",
             "; Generated from files/UtilityForLabelLanguage.ini by "
             "tools/lang_report.py --sync-prtdll; do not edit by hand."]
    for name, keys in sections.items():
        lines.append("")
        lines.append(f"[{name}]")
        lines.extend(f"{k}={v}" for k, v in keys.items())
    data = ("\r\n".join(lines) + "\r\n").encode("utf-8")
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".lang", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        # A data file every user reads (mkstemp makes it private).
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def sync_prtdll(ini, path):
    missing = [s for s in LIBRARY_LANGUAGES if s not in ini.sections]
    if missing:
        print(f"error: the language file has no section {', '.join(missing)}",
              file=sys.stderr)
        return False
    write_ini(path, {s: ini.sections[s] for s in LIBRARY_LANGUAGES})
    print(f"wrote {path}")
    return True


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file", nargs="?", default=DEFAULT_FILE,
                        help="language file (default: %(default)s)")
    parser.add_argument("--keys", default=DEFAULT_KEYS,
                        help="reference key list (default: %(default)s)")
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="list the missing keys of every language")
    parser.add_argument("--strict", action="store_true",
                        help="also fail on placeholder mismatches and "
                             "file format problems")
    parser.add_argument("--sync-prtdll", nargs="?", const=DEFAULT_PRTDLL,
                        metavar="PATH",
                        help="write the language-library text file "
                             "(default: %(const)s)")
    args = parser.parse_args(argv)

    if not os.path.isfile(args.file):
        print(f"error: {args.file} not found", file=sys.stderr)
        return 2
    ini = IniFile.read(args.file)
    if args.sync_prtdll:
        return 0 if sync_prtdll(ini, args.sync_prtdll) else 2

    reference = read_reference(args.keys) if os.path.isfile(args.keys) else []
    if not reference:
        print(f"warning: no reference keys read from {args.keys}")
    listed, sections = language_sections(ini)

    failed = False
    for problem in ini.problems:
        print(f"format: {problem}")
        failed = failed or args.strict
    for s in listed:
        if s not in ini.sections:
            print(f"{s}: listed in LanguageCollect/List but has no section")
            failed = True

    union = set(reference)
    for s in sections:
        union.update(ini.sections.get(s, {}))
    reference_set = set(reference)
    english = ini.sections.get("1033", {})
    # What every language must hold: the reference list and every key of
    # the complete languages.
    required = set(reference_set)
    for s in REFERENCE_LANGUAGES:
        required.update(ini.sections.get(s, {}))

    print(f"{len(union)} keys in all "
          f"({len(reference_set)} in the reference list)")
    for s in sections:
        keys = ini.sections.get(s, {})
        missing = sorted(union - set(keys))
        name = LANGUAGE_NAMES.get(s, "unknown language")
        mismatched = sorted(
            k for k, v in keys.items()
            if k in english and placeholders(v) != placeholders(english[k]))
        empty = sorted(k for k, v in keys.items() if v == "")
        line = f"[{s}] {name}: {len(keys)} keys, {len(missing)} missing"
        if mismatched:
            line += f", {len(mismatched)} placeholder mismatches"
        if empty:
            line += f", {len(empty)} empty"
        print(line)
        if args.verbose:
            for k in missing:
                print(f"    missing: {k}")
        for k in mismatched:
            print(f"    placeholders differ from English: {k}")
        lacking = required - set(keys)
        if lacking or s not in ini.sections:
            failed = True
            if not args.verbose:
                for k in sorted(lacking):
                    print(f"    missing: {k}")
        if args.strict and mismatched:
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
