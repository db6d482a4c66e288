#!/usr/bin/env python3
"""Fails when a label of a dialog resource shows a name of the command
language or of the code ("overlapMethod", "lhsTiltAboutHAxis (deg)",
"psWidth") and says nowhere what it means.

Many of those labels are the names the fields are known by in scripts, and
stay; a user who meets one must be able to read, by resting the pointer on
it, what it sets in plain words (and, where a message may name it, the
member behind it).  So every label of a static text, check box, radio button
or button whose text holds such a name carries a tooltip of its own, and so
does the control it labels (the next named control after a static text).
A name is a word with a lower-case letter directly before a capital
("maxNmodes", "psEtchDepth"); the physicist's "n_eff" is not one."""
import html
import pathlib
import re
import sys

CODE_WORD = re.compile(r"[a-z][A-Z]")
LABELLED = re.compile(
    r'<object class="(wxStaticText|wxCheckBox|wxButton|wxRadioButton)"(?: name="[^"]*")?>'
    r"((?:(?!<object |</object>).)*)</object>", re.S)
CONTROL = re.compile(
    r'<object class="(wxTextCtrl|zrChoice|wxChoice|wxComboBox|wxCheckBox|wxSpinCtrl|wxButton|wxRadioBox)"'
    r' name="([A-Za-z_0-9]+)">((?:(?!<object |</object>).)*)</object>', re.S)


def label_of(body):
    m = re.search(r"<label>([^<]*)</label>", body)
    return html.unescape(m.group(1)).replace("&", "") if m else None


def main(root):
    failures = []
    checked = 0
    for path in sorted(pathlib.Path(root).glob("*/*.xrc")):
        text = path.read_text(encoding="utf-8")
        for m in LABELLED.finditer(text):
            label = label_of(m.group(2))
            if label is None or not CODE_WORD.search(label.split("\t")[0]):
                continue
            checked += 1
            where = f"{path.name}: \"{label}\""
            if "<tooltip>" not in m.group(2):
                failures.append(f"{where} says nowhere what it means (no tooltip)")
                continue
            if m.group(1) == "wxStaticText":
                c = CONTROL.search(text, m.end())
                if c and "<tooltip>" not in c.group(3):
                    failures.append(f"{where}: the control it labels, {c.group(2)}, has no tooltip")
    for f in failures:
        print(f)
    print(f"{checked} labels in code names checked, {len(failures)} without words")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "resources"))
