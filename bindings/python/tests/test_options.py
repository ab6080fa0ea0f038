"""Each option against the oracle narrowed down the same way."""

import datetime
import fnmatch
import os
import random
import stat
import subprocess

import pytest

import ferrow
from conftest import THREADS, as_oracle, kind_of, make_tree, oracle


def paths(walk):
    return set(as_oracle(walk))


@pytest.mark.parametrize("threads", THREADS)
@pytest.mark.parametrize(
    "kinds",
    [
        "file",
        "directory",
        "symlink",
        ["file", "symlink"],
        {"directory", "file"},
    ],
)
def test_kinds(links_tree, threads, kinds):
    wanted = {kinds} if isinstance(kinds, str) else set(kinds)
    expected = {p for p, s in oracle(links_tree).items() if kind_of(s.st_mode) in wanted}
    assert paths(ferrow.walk(links_tree, threads=threads, kinds=kinds)) == expected


@pytest.mark.parametrize("threads", THREADS)
@pytest.mark.parametrize("max_depth", [0, 1, 2, 5, 100])
def test_max_depth(deep_tree, threads, max_depth):
    expected = {p for p in oracle(deep_tree, max_depth=max_depth) if len(os.path.relpath(p, deep_tree).split("/")) <= max_depth}
    assert paths(ferrow.walk(deep_tree, threads=threads, max_depth=max_depth)) == expected


def test_hidden_false_leaves_dot_names_and_what_is_below_them(weird_tree):
    assert paths(ferrow.walk(weird_tree, hidden=False)) == set(oracle(weird_tree, hidden=False))


@pytest.mark.parametrize(
    "exclude",
    [{"sub"}, ["nested", ".config"], "empty", [b"sub"]],
)
def test_exclude_names_prune_directories(weird_tree, exclude):
    names = {os.fsdecode(n) for n in ([exclude] if isinstance(exclude, str) else exclude)}
    prune = lambda path: os.path.basename(path) in names  # noqa: E731
    assert paths(ferrow.walk(weird_tree, exclude=exclude)) == set(oracle(weird_tree, prune=prune))


@pytest.mark.parametrize("threads", THREADS)
@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
def test_exclude_callable_gets_paths_and_prunes(weird_tree, threads, as_bytes):
    root = os.fsencode(weird_tree) if as_bytes else weird_tree
    asked = []

    def exclude(path):
        asked.append(path)
        return os.path.basename(path) in (b"nested", b".config") if as_bytes else path.endswith(("nested", ".config"))

    expected = oracle(root, prune=exclude)
    asked.clear()
    assert paths(ferrow.walk(root, threads=threads, exclude=exclude)) == set(expected)
    directories = {p for p, s in expected.items() if stat.S_ISDIR(s.st_mode)}
    assert sorted(asked) == sorted(directories)


def test_exclude_callable_that_raises_stops_the_walk(deep_tree):
    def exclude(path):
        raise LookupError(path)

    walk = ferrow.walk(deep_tree, exclude=exclude, kinds="file")
    with pytest.raises(LookupError):
        list(walk)
    assert not walk.running


@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
@pytest.mark.parametrize(
    "ext, suffixes",
    [
        ("py", (".py",)),
        (".py", (".py",)),
        (["txt", "md"], (".txt", ".md")),
        ("PY", (".PY",)),
    ],
)
def test_ext_is_a_case_sensitive_ending(weird_tree, as_bytes, ext, suffixes):
    root = os.fsencode(weird_tree) if as_bytes else weird_tree
    if as_bytes:
        ext = [e.encode() for e in ([ext] if isinstance(ext, str) else ext)]
        suffixes = tuple(s.encode() for s in suffixes)
    expected = {p for p in oracle(root) if os.path.basename(p).endswith(suffixes)}
    assert paths(ferrow.walk(root, ext=ext)) == expected


def test_glob_and_ext_both_apply(weird_tree):
    expected = {p for p in oracle(weird_tree) if fnmatch.fnmatchcase(os.path.basename(p), "[a-c]*") and p.endswith(".py")}
    assert expected
    assert paths(ferrow.walk(weird_tree, glob="[a-c]*", ext="py")) == expected


# Patterns that fnmatch reads in ways a glob matcher easily gets wrong:
# sets with '!', ']' and '-' in every place, empty ranges, backslashes
# (literal in fnmatch), an unclosed '[', and '?' against multi-byte and
# undecodable names.
PATTERNS = [
    "*", "*.py", "?.py", "??", "a*b*c", "*[!a-z]*", "[]a]*", "[!]a]*", "[a-]*", "[-a]*", "[z-a]*", "[!z-a]*",
    "[a--]*", "[%--]*", "[\\]*", "*\\*", "[*", "*[", "[!]", "[]", "[^a]*", "*.[ch]", "é*", "?t?", "*?*?*?*?",
    "日*", "*\udcff*", "[\udc80-\udcff]*", "*[!\x00-\x7f]*", "x[!x]", "[a-c-e]*", "*&*", "[&~|]*",
]


def glob_names():
    """Names made to be matched: the fixed ones and a seeded random set."""
    alphabet = ["a", "b", "c", "z", "-", "]", "[", "!", "^", "\\", "*", "é", "日", "x", ".", "t", "&"]
    generator = random.Random(30)
    names = {"a.py", "ab.py", "b.PY", "x.c", "x.h", "é.py", "日本", "ttt", "aXbYc", "]", "-", "\\", "[x", "^z"}
    while len(names) < 120:
        name = "".join(generator.choice(alphabet) for _ in range(generator.randint(1, 6)))
        if name.strip("."):
            names.add(name)
    return sorted(names)


@pytest.fixture(scope="module")
def glob_tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("globs")
    for name in glob_names():
        (root / name).write_text("g")
    for name in (b"\xff\xfe", b"a\xe9b", b"\xe2\x82"):
        with open(os.fsencode(str(root)) + b"/" + name, "wb"):
            pass
    return str(root)


@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
@pytest.mark.parametrize("pattern", PATTERNS)
def test_glob_matches_as_fnmatch(glob_tree, as_bytes, pattern):
    root = os.fsencode(glob_tree) if as_bytes else glob_tree
    if as_bytes:
        pattern = os.fsencode(pattern)
    expected = {p for p in oracle(root) if fnmatch.fnmatchcase(os.path.basename(p), pattern)}
    assert paths(ferrow.walk(root, glob=pattern)) == expected


def test_several_globs_match_any(weird_tree):
    expected = {p for p in oracle(weird_tree) if p.endswith((".md", ".ini"))}
    assert paths(ferrow.walk(weird_tree, glob=["*.md", "*.ini"])) == expected


@pytest.mark.parametrize(
    "tags, accepts",
    [
        (".py", lambda name: name.lower().endswith(".py")),
        ("#s", lambda name: name.lower().startswith("s")),
        ("@te", lambda name: "te" in name.lower()),
        (["#a", ".txt"], lambda name: name.lower().startswith("a") or name.lower().endswith(".txt")),
    ],
)
def test_name_tags(weird_tree, tags, accepts):
    expected = {p for p in oracle(weird_tree) if accepts(os.path.basename(p))}
    assert paths(ferrow.walk(weird_tree, tags=tags)) == expected


@pytest.mark.parametrize("low, high", [(None, 2), (3, None), (2, 4), (0, 0), (5, 5)])
def test_size_bounds_are_inclusive(weird_tree, low, high):
    expected = {
        p
        for p, s in oracle(weird_tree).items()
        if (low is None or s.st_size >= low) and (high is None or s.st_size <= high)
    }
    assert paths(ferrow.walk(weird_tree, min_size=low, max_size=high)) == expected


@pytest.fixture
def dated_tree(tmp_path):
    root = tmp_path / "dated"
    make_tree(str(root), {f"f{day}": "" for day in range(1, 6)})
    for day in range(1, 6):
        stamp = datetime.datetime(2020, 1, day, 12, tzinfo=datetime.timezone.utc).timestamp()
        os.utime(root / f"f{day}", ns=(int(stamp) * 10**9 + 500, int(stamp) * 10**9 + 500))
    return str(root)


def noon(day, nanos=0):
    return datetime.datetime(2020, 1, day, 12, tzinfo=datetime.timezone.utc).timestamp() + nanos / 1e9


@pytest.mark.parametrize(
    "after, before, days",
    [
        (datetime.datetime(2020, 1, 2, 12, tzinfo=datetime.timezone.utc), None, {2, 3, 4, 5}),
        (None, datetime.datetime(2020, 1, 3, 12, tzinfo=datetime.timezone.utc), {1, 2}),
        (datetime.datetime(2020, 1, 2, 12, 0, 0, 1, tzinfo=datetime.timezone.utc), None, {3, 4, 5}),
        (int(noon(2)), int(noon(4)), {2, 3}),
        (noon(3), noon(3, 501), {3}),
        (noon(3, 501), noon(4), set()),
    ],
    ids=["after-datetime", "before-datetime", "after-microsecond", "int-seconds", "float-edge", "float-past"],
)
def test_modified_after_is_inclusive_and_before_exclusive(dated_tree, after, before, days):
    expected = {os.path.join(dated_tree, f"f{day}") for day in days}
    assert paths(ferrow.walk(dated_tree, modified_after=after, modified_before=before)) == expected


def test_a_naive_datetime_is_local_time(dated_tree):
    local = datetime.datetime.fromtimestamp(noon(4))
    expected = {os.path.join(dated_tree, f"f{day}") for day in (4, 5)}
    assert paths(ferrow.walk(dated_tree, modified_after=local)) == expected


@pytest.mark.parametrize("threads", THREADS)
def test_follow_links_enters_links_and_reports_loops(links_tree, threads):
    errors = []
    found = as_oracle(ferrow.walk(links_tree, threads=threads, follow_links=True, onerror=errors.append))
    expected = oracle(links_tree, follow_links=True)
    assert set(found) == set(expected)
    for path, entry in found.items():
        assert entry.kind == kind_of(expected[path].st_mode), path
        assert entry.size == expected[path].st_size, path
    # The two links that lead back up are reported, not entered.
    assert sorted(os.path.basename(e.filename) for e in errors) == ["to_root", "to_self"]
    assert all(isinstance(e, OSError) for e in errors)


@pytest.mark.parametrize("option", [{"breadth_first": True}, {"directories_in_flight": 8}, {"one_file_system": True}])
def test_switches_that_keep_the_same_entries(weird_tree, option):
    assert paths(ferrow.walk(weird_tree, **option)) == set(oracle(weird_tree))


@pytest.fixture
def git_tree(tmp_path):
    root = tmp_path / "repo"
    make_tree(
        str(root),
        {
            ".gitignore": "*.log\nbuild/\n!keep.log\n",
            "a.log": "",
            "keep.log": "",
            "src": {"main.c": "", "build": {"out.o": ""}, ".gitignore": "*.c\n", "x.h": ""},
            "notes.txt": "",
        },
    )
    subprocess.run(["git", "init", "-q", str(root)], check=True)
    return str(root)


def git_oracle(root):
    """What git calls untracked and not ignored, plus the ignore files."""
    listed = subprocess.run(
        ["git", "-C", root, "ls-files", "--others", "--exclude-standard", "-z"],
        check=True,
        capture_output=True,
    ).stdout.decode()
    return {os.path.join(root, p) for p in listed.split("\0") if p}


def test_ignore_files_follow_git(git_tree):
    found = paths(ferrow.walk(git_tree, ignore_files=True, kinds="file", exclude={".git"}))
    assert found == git_oracle(git_tree)


def test_ignore_rules_apply_over_the_tree(git_tree):
    found = paths(ferrow.walk(git_tree, ignore_rules="*.log\nsrc/\n", kinds="file", exclude={".git"}))
    expected = {p for p in oracle(git_tree, prune=lambda p: p.endswith((".git", "/src"))) if not p.endswith(".log")}
    expected = {p for p in expected if os.path.isfile(p)}
    assert found == expected


def test_ignore_files_by_name_are_read_outside_git_too(tmp_path):
    make_tree(str(tmp_path), {".ignore": "*.tmp\n", "a.tmp": "", "b.txt": "", "d": {"c.tmp": "", "e.txt": ""}})
    found = paths(ferrow.walk(str(tmp_path), ignore_files=[".ignore"], kinds="file"))
    assert found == {str(tmp_path / p) for p in (".ignore", "b.txt", "d/e.txt")}
