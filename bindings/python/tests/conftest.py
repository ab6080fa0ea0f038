"""Fixture trees built in tmp_path, and the oracle: os.walk with os.lstat."""

import os
import stat

import pytest

# The suite runs again at these worker counts, as the library's own does.
THREADS = [1, 2, 16]


def kind_of(mode):
    for test, kind in (
        (stat.S_ISREG, "file"),
        (stat.S_ISDIR, "directory"),
        (stat.S_ISLNK, "symlink"),
        (stat.S_ISFIFO, "fifo"),
        (stat.S_ISSOCK, "socket"),
        (stat.S_ISBLK, "block_device"),
        (stat.S_ISCHR, "char_device"),
    ):
        if test(mode):
            return kind
    return "other"


def oracle(root, *, follow_links=False, max_depth=None, prune=lambda path: False, hidden=True):
    """{path: os.lstat(path)} for every entry below root, as the walk should
    find them. With follow_links, a link to a directory is entered unless it
    leads to one of its own ancestors (the library reports that as a loop),
    and its entry then is what the link leads to, as os.stat gives it."""
    found = {}
    dot = b"." if isinstance(root, bytes) else "."

    def visit(directory, depth, ancestors):
        try:
            names = os.listdir(directory or dot)
        except OSError:
            return
        for name in names:
            if not hidden and name.startswith(dot):
                continue
            path = os.path.join(directory, name)
            status = os.lstat(path)
            if follow_links and stat.S_ISLNK(status.st_mode):
                try:
                    status = os.stat(path)
                except OSError:
                    pass
            found[path] = status
            if stat.S_ISDIR(status.st_mode) and (max_depth is None or depth < max_depth) and not prune(path):
                identity = (status.st_dev, status.st_ino)
                if identity not in ancestors:
                    visit(path, depth + 1, ancestors | {identity})

    top = os.stat(root or dot)
    visit(root, 1, frozenset({(top.st_dev, top.st_ino)}))
    return found


def as_oracle(entries):
    """{path: entry}, failing on a path met twice."""
    seen = {}
    for entry in entries:
        assert entry.path not in seen, f"{entry.path!r} came twice"
        seen[entry.path] = entry
    return seen


def make_tree(root, layout):
    """Builds a tree from a dict: a str value is a file's text, bytes its
    contents, a dict a directory, ('link', target) a symbolic link."""
    os.makedirs(root, exist_ok=True)
    for name, value in layout.items():
        path = os.path.join(root, name)
        if isinstance(value, dict):
            make_tree(path, value)
        elif isinstance(value, tuple) and value[0] == "link":
            os.symlink(value[1], path)
        else:
            with open(path, "wb") as f:
                f.write(value.encode() if isinstance(value, str) else value)


# Names that trip naive code: spaces, a newline, quotes, a leading dash, a
# dot file and a dot directory, non-ASCII and bytes that are not UTF-8.
WEIRD = {
    "plain.txt": "abc",
    "with space.py": "x" * 10,
    "new\nline": "",
    "quo'te\"s": "q",
    "-dash": "d",
    ".hidden": "h",
    "été.md": "accents",
    "日本語": {"ファイル.txt": "j"},
    ".config": {"settings.ini": "s", "deep": {"deeper": {"leaf.py": "leaf"}}},
    "empty": {},
    "sub": {"a.py": "a", "b.PY": "bb", "c.txt": "ccc", "nested": {"d.py": "dddd", "e": ""}},
}


@pytest.fixture
def weird_tree(tmp_path):
    root = tmp_path / "weird"
    make_tree(str(root), WEIRD)
    # A name that is not UTF-8 can only be made through bytes.
    bad = os.fsencode(str(root)) + b"/bad\xff\xfename"
    with open(bad, "wb") as f:
        f.write(b"12345")
    os.mkdir(os.fsencode(str(root)) + b"/dir\xe9")
    with open(os.fsencode(str(root)) + b"/dir\xe9/inside", "wb") as f:
        f.write(b"1")
    return str(root)


@pytest.fixture
def links_tree(tmp_path):
    """Links to a file, to a directory, dangling, and two loops: one to the
    root and one to the link's own directory."""
    root = tmp_path / "links"
    make_tree(
        str(root),
        {
            "data": {"one.txt": "1", "two.txt": "22", "inner": {"three.txt": "333"}},
            "to_file": ("link", "data/one.txt"),
            "to_dir": ("link", "data"),
            "dangling": ("link", "no/such/place"),
            "loop": {"to_root": ("link", ".."), "to_self": ("link", "."), "f": "f"},
        },
    )
    return str(root)


@pytest.fixture
def deep_tree(tmp_path):
    """Eight levels, each with a file and a directory."""
    root = tmp_path / "deep"
    level = str(root)
    for depth in range(1, 9):
        os.makedirs(level, exist_ok=True)
        with open(os.path.join(level, f"file{depth}.txt"), "w") as f:
            f.write("x" * depth)
        level = os.path.join(level, f"d{depth}")
    os.makedirs(level)
    return str(root)


def thread_count():
    """Threads of this process, from the kernel's view."""
    return len(os.listdir("/proc/self/task"))


def descriptor_count():
    return len(os.listdir("/proc/self/fd"))
