#!/usr/bin/env python3
"""Manual pages and shell completion made from the programs' own help texts.

    make_program_docs.py man PROGRAM OUT.1[.gz] [--version V] [--date YYYY-MM-DD]
    make_program_docs.py bash PROGRAM OUT
    make_program_docs.py zsh PROGRAM OUT

PROGRAM is run with --help (and, for every command it lists, with
"COMMAND --help", to any depth), so the page and the completion say exactly
what the program says. The help is in CLI11's layout: description lines,
"Usage: ...", sections "Name:" with "  term   text" items, then free text.
A ".gz" output is compressed without a time stamp (reproducible).
"""

import argparse
import gzip
import os
import re
import subprocess
import sys

TERM_COLUMN = 30  # where CLI11 starts the text of an item


class Help:
    def __init__(self):
        self.description = []
        self.usage = ""
        self.sections = []  # (title, [(term, text)])
        self.footer = []  # lines after the sections


def run_help(program, words):
    out = subprocess.run([program] + words + ["--help"], capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if out.returncode != 0:
        raise SystemExit(f"{program} {' '.join(words)} --help: exit {out.returncode}\n{out.stderr}")
    return out.stdout


def parse(text):
    h = Help()
    lines = text.rstrip("\n").split("\n")
    i = 0
    while i < len(lines) and not lines[i].startswith("Usage:"):
        if lines[i].strip():
            h.description.append(lines[i].strip())
        i += 1
    if i < len(lines):
        h.usage = lines[i][len("Usage:"):].strip()
        i += 1
    section = None
    while i < len(lines):
        line = lines[i]
        header = re.fullmatch(r"([A-Z][^:]*):", line)
        if header and i + 1 < len(lines) and lines[i + 1].startswith("  "):
            section = (header.group(1), [])
            h.sections.append(section)
            i += 1
            continue
        if section is not None and line.startswith("  ") and line.strip():
            item = re.match(r"  (\S.*?) {2,}(\S.*)$", line)
            if item and item.start(2) == TERM_COLUMN:
                section[1].append([item.group(1), item.group(2).strip()])
            elif line.startswith(" " * TERM_COLUMN) and section[1]:
                item = section[1][-1]
                item[1] = (item[1] + " " + line.strip()).strip()
            else:
                section[1].append([line.strip(), ""])
            i += 1
            continue
        if not line.strip():
            section = None
            i += 1
            continue
        h.footer = lines[i:]
        break
    while h.footer and not h.footer[0].strip():
        h.footer.pop(0)
    return h


def commands_of(h):
    for title, items in h.sections:
        if title == "Subcommands":
            return [t for t, _ in items]
    return []


def walk(program, words=()):
    """(words, Help) of the program and every command below it."""
    h = parse(run_help(program, list(words)))
    yield list(words), h
    for name in commands_of(h):
        yield from walk(program, tuple(words) + (name,))


# ---- manual page ----

def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def paragraphs(lines):
    block = []
    for line in lines + [""]:
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []


def footer_roff(lines, out):
    for block in paragraphs(lines):
        if any(line.startswith(" ") for line in block):
            out.append(".PP")
            out.append(".nf")
            out.extend(roff(line) for line in block)
            out.append(".fi")
        else:
            out.append(".PP")
            out.append(roff(" ".join(line.strip() for line in block)))


def item_roff(term, text, out):
    out.append(".TP")
    out.append("\\fB" + roff(term) + "\\fR")
    out.append(roff(text) if text else "")


def common_footer(help_texts):
    """Free text every command's help repeats (CLI11 footers are inherited)."""
    footers = [tuple(h.footer) for _, h in help_texts[1:] if h.footer]
    return set(footers[0]) if footers else set()


def man_page(program, version, date):
    name = os.path.basename(program)
    pages = list(walk(program))
    top = pages[0][1]
    repeated = common_footer(pages)
    summary = top.description[0] if top.description else name
    if summary.startswith(name + ": "):
        summary = summary[len(name) + 2:]
    out = [f'.TH {roff(name.upper())} 1 "{date}" "Vexa Label Utility {roff(version)}" '
           '"User Commands"',
           ".SH NAME",
           f"{roff(name)} \\- {roff(summary)}",
           ".SH SYNOPSIS",
           f"\\fB{roff(name)}\\fR {roff(top.usage.split(' ', 1)[1] if ' ' in top.usage else '')}"]
    if len(top.description) > 1:
        out.append(".SH DESCRIPTION")
        out.append(roff(" ".join(top.description[1:])))
    for title, items in top.sections:
        if title == "Subcommands":
            continue
        # "Language (only the first argument is looked at)": the note below the heading.
        name, _, note = title.partition(" (")
        out.append(".SH " + roff(name.upper()))
        if note:
            out.append(roff(note.rstrip(")")[:1].upper() + note.rstrip(")")[1:] + "."))
        for term, text in items:
            item_roff(term, text, out)
    if len(pages) > 1:
        out.append(".SH COMMANDS")
        for words, h in pages[1:]:
            out.append(".SS " + roff(h.usage))
            if h.description:
                out.append(roff(" ".join(h.description)))
            for title, items in h.sections:
                if title == "Options":
                    items = [i for i in items if not i[0].startswith("-h,")]
                if title == "Subcommands" or not items:
                    continue
                out.append(".TP")
                out.append(f"\\fI{roff(title)}\\fR")
                out.append(".RS")
                for term, text in items:
                    item_roff(term, text, out)
                out.append(".RE")
            extra = [line for line in h.footer if line not in repeated]
            if extra:
                footer_roff(extra, out)
    if top.footer:
        out.append(".SH NOTES")
        footer_roff(top.footer, out)
    others = [p for p in ("vexa-utility", "vexa-cli", "vexa-sim") if p != name]
    out.append(".SH SEE ALSO")
    out.append(", ".join(f"\\fB{roff(p)}\\fR(1)" for p in others))
    return "\n".join(out) + "\n"


# ---- completion ----

def options_of(h):
    """[(option names, takes a value, text)] of the Options section."""
    found = []
    for title, items in h.sections:
        if title != "Options":
            continue
        for term, text in items:
            head = term.split(" ", 1)
            names = [n for n in head[0].split(",") if n.startswith("-")]
            found.append((names, len(head) > 1, text))
    return found


def positionals_of(h):
    for title, items in h.sections:
        if title == "Positionals":
            return [t.split(" ", 1)[0] for t, _ in items]
    return []


def choices_of(h):
    """The values a positional takes from a fixed set ("TEXT:{a,b,c}")."""
    values = []
    for title, items in h.sections:
        if title == "Positionals":
            for term, _ in items:
                m = re.search(r"\{([^}]*)\}", term)
                if m:
                    values += [v for v in m.group(1).split(",") if v]
    return values


def tree(program):
    """Every command: its commands, options, positionals and fixed values.
    The program's own options are accepted after any command as well."""
    nodes = {}
    for words, h in walk(program):
        options = options_of(h)
        if words:
            own = {n for names, _, _ in options for n in names}
            options += [o for o in nodes[""]["options"] if not own & set(o[0])]
        nodes[" ".join(words)] = {
            "commands": [(c, t) for title, items in h.sections if title == "Subcommands"
                         for c, t in items],
            "options": options,
            "positionals": positionals_of(h),
            "choices": choices_of(h),
        }
    return nodes


# Values the shell can offer for some options and arguments.
VALUE_HINTS = {
    "--files": "dir", "--spool": "dir", "--profile": "file", "--log": "file",
    "FILE": "file", "--lang": "2052 1033 1028 1041 1049 1034 1046 1042 7 1040 1036",
    "--port": "USB NET,",
}
DESKTOP_ARGUMENTS = ["-CN", "-EN", "-TW", "-JP", "-RU", "-PT", "-ES", "-SwitchDealer",
                     "-SwitchTechnical", "-SwitchCustomerServicePeople", "-SwitchProgrammer"]


def shell_word(text):
    return "'" + text.replace("'", "'\\''") + "'"


def bash_completion(program):
    name = os.path.basename(program)
    func = "_" + re.sub(r"\W", "_", name)
    nodes = tree(program)
    out = [f"# bash completion for {name}; made from its help by tools/make_program_docs.py",
           f"{func}() {{",
           "    local cur prev node word i",
           "    cur=${COMP_WORDS[COMP_CWORD]}",
           "    prev=${COMP_WORDS[COMP_CWORD-1]}",
           "    node=",
           "    # The command the words so far name; options and their values skipped.",
           "    for ((i = 1; i < COMP_CWORD; i++)); do",
           "        word=${COMP_WORDS[i]}",
           "        case \"$node|$word\" in"]
    for key, node in nodes.items():
        for command, _ in node["commands"]:
            child = (key + " " + command).strip()
            out.append(f"            {shell_word(key + '|' + command)}) node={shell_word(child)} ;;")
    out += ["        esac",
            "    done",
            "    case \"$prev\" in"]
    valued = sorted({n for node in nodes.values() for names, value, _ in node["options"]
                     if value for n in names})
    for option in valued:
        hint = VALUE_HINTS.get(option)
        if hint == "dir":
            out.append(f"        {option}) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;")
        elif hint == "file":
            out.append(f"        {option}) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;")
        elif hint:
            out.append(f"        {option}) COMPREPLY=($(compgen -W {shell_word(hint)} -- \"$cur\")); "
                       "return ;;")
        else:
            out.append(f"        {option}) return ;;")
    out += ["    esac",
            "    case \"$node\" in"]
    for key, node in nodes.items():
        words = [c for c, _ in node["commands"]] + node["choices"]
        words += [n for names, _, _ in node["options"] for n in names]
        if key == "":
            words += DESKTOP_ARGUMENTS
        files = any(VALUE_HINTS.get(p) == "file" for p in node["positionals"])
        line = f"        {shell_word(key)}) COMPREPLY=($(compgen -W {shell_word(' '.join(words))} -- \"$cur\"))"
        if files:
            line += "; [[ $cur != -* ]] && COMPREPLY+=($(compgen -f -- \"$cur\"))"
        out.append(line + " ;;")
    out += ["    esac",
            "}",
            f"complete -o filenames -F {func} {name}"]
    return "\n".join(out) + "\n"


def zsh_quote(text):
    return text.replace("\\", "\\\\").replace(":", "\\:").replace("'", "'\\''")


def zsh_completion(program):
    name = os.path.basename(program)
    func = "_" + re.sub(r"\W", "_", name)
    nodes = tree(program)
    out = [f"#compdef {name}",
           f"# zsh completion for {name}; made from its help by tools/make_program_docs.py",
           "",
           f"{func}() {{",
           "  local node= word i",
           "  local -a commands opts",
           "  for ((i = 2; i < CURRENT; i++)); do",
           "    word=${words[i]}",
           "    case \"$node|$word\" in"]
    for key, node in nodes.items():
        for command, _ in node["commands"]:
            child = (key + " " + command).strip()
            out.append(f"      {shell_word(key + '|' + command)}) node={shell_word(child)} ;;")
    out += ["    esac",
            "  done",
            "  case \"${words[CURRENT-1]}\" in"]
    valued = sorted({n for node in nodes.values() for names, value, _ in node["options"]
                     if value for n in names})
    for option in valued:
        hint = VALUE_HINTS.get(option)
        if hint == "dir":
            out.append(f"    {option}) _files -/; return ;;")
        elif hint == "file":
            out.append(f"    {option}) _files; return ;;")
        elif hint:
            out.append(f"    {option}) compadd -- {hint}; return ;;")
        else:
            out.append(f"    {option}) return ;;")
    out += ["  esac",
            "  case \"$node\" in"]
    for key, node in nodes.items():
        commands = " ".join([shell_word(f"{zsh_quote(c)}:{zsh_quote(t)}")
                             for c, t in node["commands"]] +
                            [shell_word(zsh_quote(v)) for v in node["choices"]])
        opts = " ".join(shell_word(f"{zsh_quote(n)}:{zsh_quote(t)}")
                        for names, _, t in node["options"] for n in names)
        if key == "":
            opts += " " + " ".join(DESKTOP_ARGUMENTS)
        files = any(VALUE_HINTS.get(p) == "file" for p in node["positionals"])
        body = f"commands=({commands}); opts=({opts})"
        if files:
            body += "; _files"
        out.append(f"    {shell_word(key)}) {body} ;;")
    out += ["  esac",
            "  if [[ ${words[CURRENT]} == -* ]]; then",
            "    _describe -t options option opts",
            "  else",
            "    (( ${#commands} )) && _describe -t commands command commands",
            "  fi",
            "}",
            "",
            f"{func} \"$@\""]
    return "\n".join(out) + "\n"


def write(path, text):
    data = text.encode("utf-8")
    tmp = path + ".tmp"
    if path.endswith(".gz"):
        with open(tmp, "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
                f.write(data)
    else:
        with open(tmp, "wb") as f:
            f.write(data)
    os.replace(tmp, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kind", choices=["man", "bash", "zsh"])
    parser.add_argument("program")
    parser.add_argument("out")
    parser.add_argument("--version", default="")
    parser.add_argument("--date", default="")
    args = parser.parse_args(argv)
    if args.kind == "man":
        text = man_page(args.program, args.version, args.date)
    elif args.kind == "bash":
        text = bash_completion(args.program)
    else:
        text = zsh_completion(args.program)
    write(args.out, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
