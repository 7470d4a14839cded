#!/usr/bin/env python3
"""Checks that a manual page keeps up with its program's --help: every option and every exit code
that --help prints must be in the page, as the page reads once formatted.

    check_manpages.py HELP_TEXT_FILE PAGE...

Prints what each page lacks and exits 1 if any page lacks something."""

import os
import re
import subprocess
import sys

# An option line of the help: two spaces, then the options ("-h, --help", "--csv <файл>").
OPTION_LINE = re.compile(r"^ {2}(-\S.*?)(?: {2,}|$)")
OPTION = re.compile(r"--?[A-Za-z][\w-]*")
# The exit codes in the help: "Коды возврата: 0 — готово, 1 — неверные параметры, ..."
EXIT_CODES = re.compile(r"(\d+) —")
# Headings of the exit status section, in English and Russian.
EXIT_HEADINGS = ("EXIT STATUS", "КОД ВОЗВРАТА")


def options_in_help(text):
    found = []
    for line in text.splitlines():
        m = OPTION_LINE.match(line)
        if m:
            found += OPTION.findall(m.group(1))
    return found


def exit_codes_in_help(text):
    for line in text.splitlines():
        if "возврата" in line:
            return EXIT_CODES.findall(line)
    return []


def formatted(page):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="200")
    out = subprocess.run(["man", "-l", page], env=env, check=True, stdout=subprocess.PIPE).stdout
    # Overstrike bold and underline, should the pager formatting stay in.
    return re.sub(r".\x08", "", out.decode())


def sections(text):
    """Maps each heading (a line that starts in the first column) to the lines under it."""
    result, current = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace():
            current = line.strip()
            result[current] = []
        elif current:
            result[current].append(line.strip())
    return result


def lacks(page, options, codes):
    text = formatted(page)
    missing = [o for o in options if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", text)]
    by_heading = sections(text)
    status = next((by_heading[h] for h in EXIT_HEADINGS if h in by_heading), None)
    if status is None:
        missing.append("the exit status section")
    else:
        listed = {line.split()[0] for line in status if line}  # "0      Done."
        missing += [f"exit code {c}" for c in codes if c not in listed]
    return missing


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        help_text = f.read()
    options, codes = options_in_help(help_text), exit_codes_in_help(help_text)
    if not options or not codes:
        print(f"{sys.argv[1]}: no options or no exit codes found in the help text")
        return 1
    failed = False
    for page in sys.argv[2:]:
        missing = lacks(page, options, codes)
        if missing:
            failed = True
            print(f"{page} lacks: {', '.join(missing)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
