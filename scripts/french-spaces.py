#!/usr/bin/env python3
# Sets the French texts with a no-break space (U+00A0) where French typography puts one: before
# ":", ";", "?" and "!" when an ordinary space precedes them, and inside « ». The French text is
# the key of every translation, so the rewrite is made in the three places that hold it at once:
# the list of keys, the key of each pair of every language file, and the literals of the sources
# (src/ and tests/) whose text is one of the keys, split over adjacent literals or not. A literal
# that is not a key (a file's contents, a stored name) is left as it is.
#
#   scripts/french-spaces.py          rewrite in place and list what changed
#   scripts/french-spaces.py --check  only list; exits 1 when something is left to set
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRANSLATIONS = os.path.join(ROOT, "resources", "translations")
NBSP = "\u00a0"
LANGUAGES = ["en", "sr", "de", "es", "it", "pt", "ru"]


def french(text):
    text = re.sub(r" (?=[:;?!])", NBSP, text)
    text = text.replace("« ", "«" + NBSP)
    return text.replace(" »", NBSP + "»")


def dump_keys(path, keys):
    with open(path, "w", encoding="utf-8") as f:
        f.write("[\n" + ",\n".join(" " + json.dumps(k, ensure_ascii=False) for k in keys) + "\n]\n")


def dump_pairs(path, pairs):
    with open(path, "w", encoding="utf-8") as f:
        f.write("[\n" + ",\n".join(json.dumps(p, ensure_ascii=False) for p in pairs) + "\n]\n")


# --- C++ string literals -------------------------------------------------------------------------

LITERAL_START = re.compile(r'(?:u8|u|U|L)?R?"')


def literals(source):
    """The string literals of a C++ source: (start of its content, end of its content, raw)."""
    found = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
        elif source.startswith("/*", i):
            i = source.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c == "'":
            # A character literal, or a digit separator (1'000).
            word = re.search(r"\w*$", source[max(0, i - 64):i]).group(0)
            if word and word not in ("u8", "u", "U", "L"):
                i += 1
                continue
            j = i + 1
            while j < n and source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            raw = i > 0 and source[i - 1] == "R"
            if raw:
                close = source.index("(", i)
                delimiter = ")" + source[i + 1:close] + '"'
                end = source.index(delimiter, close)
                found.append((close + 1, end, True))
                i = end + len(delimiter)
            else:
                j = i + 1
                while source[j] != '"':
                    j += 2 if source[j] == "\\" else 1
                found.append((i + 1, j, False))
                i = j + 1
        else:
            i += 1
    return found


SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "'": "'", "\\": "\\", "?": "?", "0": "\0"}


def decode(source, start, end, raw):
    """The text of a literal, and for each of its characters the offset it was written at."""
    if raw:
        return source[start:end], list(range(start, end))
    text, where = [], []
    i = start
    while i < end:
        if source[i] == "\\":
            e = source[i + 1]
            if e in "uU":
                length = 4 if e == "u" else 8
                text.append(chr(int(source[i + 2:i + 2 + length], 16)))
                where.append(None)
                i += 2 + length
                continue
            if e == "x":
                m = re.match(r"[0-9a-fA-F]+", source[i + 2:end])
                text.append(chr(int(m.group(0), 16)))
                where.append(None)
                i += 2 + len(m.group(0))
                continue
            text.append(SIMPLE_ESCAPES.get(e, e))
            where.append(None)
            i += 2
        else:
            text.append(source[i])
            where.append(i)
            i += 1
    return "".join(text), where


def groups(source):
    """Runs of adjacent literals (only space or comments between them), as the compiler joins them."""
    run = []
    previous_end = None
    for start, end, raw in literals(source):
        between = source[previous_end + 1:start - 1] if previous_end is not None else None
        if run and between is not None:
            between = re.sub(r"//[^\n]*|/\*.*?\*/", "", between, flags=re.S)
            between = re.sub(r'(?:u8|u|U|L)?R?$', "", between.rstrip()) if between.strip() else between
        if run and between is not None and between.strip() == "":
            run.append((start, end, raw))
        else:
            if run:
                yield run
            run = [(start, end, raw)]
        previous_end = end
    if run:
        yield run


COLUMNS = 110


def reflow(source, run):
    """The literals of `run` split again at spaces so that none of their lines passes COLUMNS,
    the first where it was, the others under the second one's quote (or the first's); None when
    they already fit, are one literal (whose line the code around it makes long) or are not laid
    out one a line."""
    first_line = source.rfind("\n", 0, run[0][0]) + 1
    last_line_end = source.find("\n", run[-1][1])
    last_line_end = len(source) if last_line_end < 0 else last_line_end
    if all(len(line) <= COLUMNS for line in source[first_line:last_line_end].split("\n")):
        return None
    if len(run) < 2 or any(raw for _, _, raw in run):
        return None
    for start, _, _ in run[1:]:
        line_start = source.rfind("\n", 0, start) + 1
        if source[line_start:start - 1].strip():
            return None
    head = source[first_line:run[0][0] - 1]
    tail = source[run[-1][1] + 1:last_line_end]
    anchor = run[1][0] if len(run) > 1 else run[0][0]
    indent = " " * (anchor - 1 - (source.rfind("\n", 0, anchor) + 1))
    words = re.findall(r"\S+ *| +", "".join(source[a:b] for a, b, _ in run))
    lines, current = [], ""
    for word in words:
        room = COLUMNS - (len(head) if not lines else len(indent)) - 2
        if current and len(current + word) > room:
            lines.append(current)
            current = ""
        current += word
    if len(indent) + len(current) + 2 + len(tail) > COLUMNS and " " in current.rstrip():
        cut = current.rstrip().rfind(" ") + 1
        lines.append(current[:cut])
        current = current[cut:]
    lines.append(current)
    text = ("\n" + indent).join('"' + line + '"' for line in lines)
    return run[0][0] - 1, run[-1][1] + 1, text


def rewrite_source(path, changed, stats):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    edits = {}
    for run in groups(source):
        text, where = "", []
        for start, end, raw in run:
            t, w = decode(source, start, end, raw)
            text += t
            where += w
        if text not in changed:
            continue
        new = changed[text]
        assert len(new) == len(text)
        for k, (a, b) in enumerate(zip(text, new)):
            if a != b:
                if where[k] is None:
                    raise SystemExit(f"{path}: an escaped character would change in {text!r}")
                edits[where[k]] = "\\u00a0"
        stats.setdefault(text, []).append(os.path.relpath(path, ROOT))
    if not edits:
        return False
    source = "".join(edits.get(i, c) for i, c in enumerate(source))
    # Each text made longer is laid out again within the line length, from the end of the file so
    # that the offsets before stay right.
    set_texts = set(changed.values())
    for run in reversed(list(groups(source))):
        text = "".join(decode(source, *piece)[0] for piece in run)
        if text in set_texts:
            laid_out = reflow(source, run)
            if laid_out:
                start, end, replacement = laid_out
                source = source[:start] + replacement + source[end:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)
    return True


def main():
    check = "--check" in sys.argv[1:]
    keys_path = os.path.join(TRANSLATIONS, "fr-keys.json")
    with open(keys_path, encoding="utf-8") as f:
        keys = json.load(f)
    changed = {k: french(k) for k in keys if french(k) != k}
    print(f"{len(changed)} of {len(keys)} French texts to set")
    if check:
        for k in changed:
            print("  " + k)
        return 1 if changed else 0

    dump_keys(keys_path, [changed.get(k, k) for k in keys])
    for language in LANGUAGES:
        path = os.path.join(TRANSLATIONS, language + ".json")
        with open(path, encoding="utf-8") as f:
            pairs = json.load(f)
        dump_pairs(path, [[changed.get(k, k), v] for k, v in pairs])

    stats = {}
    for folder in ("src", "tests"):
        for base, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    rewrite_source(os.path.join(base, name), changed, stats)
    for k in changed:
        where = stats.get(k)
        print(("  " if where else "  NOT IN THE SOURCES: ") + repr(k) + (f"  {sorted(set(where))}" if where else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
