#!/usr/bin/env python3
"""A results file as the pupil program writes it, for the tests and fixtures that are no C++ and
so cannot call the program's own writer. tests/report/writer_agreement_test.cpp holds this writer
to the program's, byte for byte, over a table of attempts.

As a library: results_bytes(), tasks_from_answers(), results_name(), mark_for().
As a program (what tests/report/fixtures/results_file.sh calls):

    results_writer.py FILE NAME SURNAME CLASS TIME TASKS MARK [lf]
    results_writer.py --marks     the mark for 0 to 25 right answers, one line

TASKS is 25 letters, R right, W wrong, N not answered; TIME is empty for a pupil who never
finished; "lf" ends the lines with LF alone, as an editor on another system may save the file.
"""

import sys

TASK_COUNT = 25
FIELD_WIDTH = 5  # a task line is three right-aligned fields of five


def mark_for(correct):
    """The mark for a number of right answers at the finish."""
    return 1 if correct <= 4 else 2 if correct <= 8 else 3 if correct <= 14 else 4 if correct <= 21 else 5


def tasks_from_answers(answers):
    """The 25 letters for a mapping of task number to right (True) or wrong (False)."""
    return "".join("N" if n not in answers else "R" if answers[n] else "W" for n in range(1, TASK_COUNT + 1))


def results_lines(name, surname, cls, tasks, elapsed="", mark=0):
    """The file's 31 lines as text."""
    if len(tasks) != TASK_COUNT or set(tasks) - set("RWN"):
        raise ValueError(f"tasks must be {TASK_COUNT} letters of R, W and N, not {tasks!r}")
    solved = sum(t != "N" for t in tasks)
    correct = tasks.count("R")
    lines = [f"{name} {surname} ;Класс - {cls}",
             f"Времени потрачено - {elapsed}",
             f"Решено задач - {solved}; Из них верно - {correct}",
             "Итоги:"]
    for n, t in enumerate(tasks, start=1):
        answered = "-" if t == "N" else "+"
        right = "+" if t == "R" else "-"
        lines.append(f"{n:{FIELD_WIDTH}}{answered:>{FIELD_WIDTH}}{right:>{FIELD_WIDTH}}")
    lines += ["", f"Оценка - {mark}"]
    return lines


def results_bytes(name, surname, cls, tasks, elapsed="", mark=0, eol="\r\n"):
    """The file's bytes in Windows-1251. tasks: the 25 letters, or a mapping as for
    tasks_from_answers."""
    if isinstance(tasks, dict):
        tasks = tasks_from_answers(tasks)
    return "".join(line + eol for line in results_lines(name, surname, cls, tasks, elapsed, mark)).encode("cp1251")


def results_name(name, surname, cls, copy=0):
    """The file's name; copy K > 0 is the K-th further file of one identity beside the first.
    A leading "." would hide the file, so it becomes "_"."""
    stem = f"{name}_{surname}_-_{cls}"
    if stem.startswith("."):
        stem = "_" + stem[1:]
    return stem + (f".{copy}" if copy else "") + ".txt"


def main(argv):
    if argv[1:] == ["--marks"]:
        print(" ".join(str(mark_for(n)) for n in range(TASK_COUNT + 1)))
        return 0
    if len(argv) not in (8, 9) or (len(argv) == 9 and argv[8] != "lf"):
        print("usage: results_writer.py FILE NAME SURNAME CLASS TIME TASKS MARK [lf]", file=sys.stderr)
        return 2
    path, name, surname, cls, elapsed, tasks, mark = argv[1:8]
    eol = "\n" if len(argv) == 9 else "\r\n"
    try:
        data = results_bytes(name, surname, cls, tasks, elapsed, mark, eol)
    except (ValueError, UnicodeEncodeError) as e:
        print(f"results_writer.py: {e}", file=sys.stderr)
        return 2
    try:
        with open(path, "wb") as f:
            f.write(data)
    except OSError as e:
        print(f"results_writer.py: {path}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
