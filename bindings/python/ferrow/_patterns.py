"""fnmatch patterns compiled for the extension's matcher.

fnmatch reads a pattern as fnmatch.translate turns it into a regular
expression. Sets are the hard part, so they are taken apart here exactly as
translate takes them apart, and what translate would hand to the regular
expression engine is read back as ranges. The extension matches the result on
names as code points (str patterns) or bytes (bytes patterns), which is what
fnmatch.fnmatchcase does.

A compiled pattern is a list of ints: STAR; ANY; LITERAL unit; SET negated
count lo hi ... (count ranges, inclusive).
"""

STAR, ANY, LITERAL, SET = 0, 1, 2, 3

# What the library's glob syntax treats as special, so a literal needs a
# backslash in front of it.
_LIBRARY_SPECIAL = "\\[]*?"


def _set_body(pat, i, j):
    """The class body translate makes of pat[i:j], without the brackets."""
    stuff = pat[i:j]
    if "-" not in stuff:
        stuff = stuff.replace("\\", r"\\")
    else:
        chunks = []
        k = i + 2 if pat[i] == "!" else i + 1
        while True:
            k = pat.find("-", k, j)
            if k < 0:
                break
            chunks.append(pat[i:k])
            i = k + 1
            k = k + 3
        chunk = pat[i:j]
        if chunk:
            chunks.append(chunk)
        else:
            chunks[-1] += "-"
        for k in range(len(chunks) - 1, 0, -1):
            if chunks[k - 1][-1] > chunks[k][0]:
                chunks[k - 1] = chunks[k - 1][:-1] + chunks[k][1:]
                del chunks[k]
        stuff = "-".join(s.replace("\\", r"\\").replace("-", r"\-") for s in chunks)
    # translate escapes '&', '~' and '|'; they stay literal either way.
    return stuff


def _class_ranges(body):
    """The ranges a regular-expression class body holds, read as the engine
    reads it: an atom, then '-' and an atom for a range."""
    atoms = []
    at = 0
    while at < len(body):
        if body[at] == "\\":
            atoms.append((body[at + 1], True))
            at += 2
        else:
            atoms.append((body[at], False))
            at += 1
    ranges = []
    at = 0
    while at < len(atoms):
        low = ord(atoms[at][0])
        at += 1
        if at + 1 < len(atoms) and atoms[at] == ("-", False):
            ranges.append((low, ord(atoms[at + 1][0])))
            at += 2
        else:
            ranges.append((low, low))
    return ranges


def compile_pattern(pattern):
    """The operations of one fnmatch pattern (str, or bytes read as Latin-1,
    as fnmatch reads them)."""
    pat = pattern.decode("latin-1") if isinstance(pattern, bytes) else pattern
    operations = []
    i, n = 0, len(pat)
    after_star = False
    while i < n:
        c = pat[i]
        i += 1
        if c == "*":
            if not after_star:
                operations.append(STAR)
            after_star = True
            continue
        after_star = False
        if c == "?":
            operations.append(ANY)
        elif c == "[":
            j = i
            if j < n and pat[j] == "!":
                j += 1
            if j < n and pat[j] == "]":
                j += 1
            while j < n and pat[j] != "]":
                j += 1
            if j >= n:
                operations += [LITERAL, ord("[")]
                continue
            body = _set_body(pat, i, j)
            i = j + 1
            if not body:
                operations += [SET, 0, 0]  # matches nothing
            elif body == "!":
                operations.append(ANY)
            else:
                negated = body[0] == "!"
                if negated:
                    body = body[1:]
                elif body[0] in ("^", "["):
                    body = "\\" + body
                ranges = _class_ranges(body)
                operations += [SET, int(negated), len(ranges)]
                for low, high in ranges:
                    operations += [low, high]
        else:
            operations += [LITERAL, ord(c)]
    return operations


def _length(operations, at):
    op = operations[at]
    if op == LITERAL:
        return 2
    if op == SET:
        return 3 + 2 * operations[at + 2]
    return 1


def literal_pattern(text):
    """The operations that match names ending with `text` literally."""
    units = text.decode("latin-1") if isinstance(text, bytes) else text
    operations = [STAR]
    for c in units:
        operations += [LITERAL, ord(c)]
    return operations


def library_glob(operations, as_bytes):
    """A glob in the library's syntax that matches every name the operations
    match, and perhaps more: the library narrows the entries down on its
    workers, and the extension then matches exactly. '?' and sets become '*'
    because the library's '?' takes one byte, not one code point; so does
    any unit that is not valid UTF-8 on its own."""
    parts = []
    at = 0
    while at < len(operations):
        op = operations[at]
        length = _length(operations, at)
        if op == LITERAL:
            unit = operations[at + 1]
            if as_bytes:
                text = chr(unit) if unit < 0x80 else None
            else:
                text = chr(unit) if not 0xD800 <= unit <= 0xDFFF else None
            if text is None:
                parts.append("*")
            else:
                parts.append("\\" + text if text in _LIBRARY_SPECIAL else text)
        else:
            parts.append("*")
        at += length
    collapsed = []
    for part in parts:
        if part == "*" and collapsed and collapsed[-1] == "*":
            continue
        collapsed.append(part)
    return "".join(collapsed).encode("utf-8")
