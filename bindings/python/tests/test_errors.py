"""Errors: roots os.scandir would refuse, directories below that cannot be
read, and arguments the walk cannot use."""

import errno
import json
import os
import subprocess
import sys
import textwrap

import pytest

import ferrow
from conftest import make_tree


@pytest.mark.parametrize("entry", ["walk", "find"])
def test_a_missing_root_raises_file_not_found(tmp_path, entry):
    missing = str(tmp_path / "missing")
    with pytest.raises(FileNotFoundError) as raised:
        ferrow.walk(missing) if entry == "walk" else ferrow.find(str(tmp_path), missing)
    assert raised.value.filename == missing
    assert raised.value.errno == errno.ENOENT


@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
def test_a_file_root_raises_not_a_directory(tmp_path, as_bytes):
    (tmp_path / "file").write_text("x")
    root = os.fsencode(str(tmp_path / "file")) if as_bytes else str(tmp_path / "file")
    with pytest.raises(NotADirectoryError) as raised:
        ferrow.walk(root)
    assert raised.value.filename == root


def test_a_root_that_is_a_link_to_a_directory_is_searched(tmp_path):
    make_tree(str(tmp_path / "real"), {"a": "1"})
    os.symlink("real", tmp_path / "link")
    assert [e.path for e in ferrow.walk(str(tmp_path / "link"))] == [str(tmp_path / "link" / "a")]


def test_find_searches_every_root_in_turn(tmp_path):
    make_tree(str(tmp_path / "one"), {"a": "1", "d": {"b": "2"}})
    make_tree(str(tmp_path / "two"), {"c": "3"})
    found = sorted(e.path for e in ferrow.find(str(tmp_path / "one"), str(tmp_path / "two"), kinds="file"))
    assert found == [str(tmp_path / p) for p in ("one/a", "one/d/b", "two/c")]


def test_find_without_roots_searches_the_current_directory(tmp_path, monkeypatch):
    make_tree(str(tmp_path), {"a": "1"})
    monkeypatch.chdir(tmp_path)
    assert [e.path for e in ferrow.find()] == ["./a"]


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"threads": 0}, ValueError, "threads must be from 1 to 16"),
        ({"threads": 17}, ValueError, "threads must be from 1 to 16"),
        ({"threads": "4"}, TypeError, "threads must be an int"),
        ({"kinds": "files"}, ValueError, "unknown kind 'files'"),
        ({"kinds": 3}, TypeError, "kinds must be a str"),
        ({"details": ["size"]}, ValueError, "unknown detail 'size'"),
        ({"max_depth": -1}, ValueError, "max_depth must be from 0"),
        ({"min_size": 5, "max_size": 4}, ValueError, "min_size 5 is above max_size 4"),
        ({"min_size": -1}, ValueError, "min_size must be from 0"),
        ({"modified_after": "yesterday"}, TypeError, "modified_after must be a datetime or a timestamp"),
        ({"modified_after": float("nan")}, ValueError, "finite"),
        ({"glob": "src/*.py"}, ValueError, "globs match names, not paths"),
        ({"glob": ""}, ValueError, "empty glob"),
        ({"glob": b"*.py"}, TypeError, "glob must be str when the roots are str"),
        ({"ext": ""}, ValueError, "is not an extension"),
        ({"exclude": ["a/b"]}, ValueError, "exclude holds names, not paths"),
        ({"exclude": 5}, TypeError, "exclude must be a str or a collection"),
        ({"onerror": "print"}, TypeError, "onerror must be callable"),
        ({"hidden": 1}, TypeError, "hidden must be True or False"),
        ({"ignore_files": ["a b"]}, ValueError, "ignore_files holds names of files"),
        ({"directories_in_flight": 129}, ValueError, "directories_in_flight must be from 0 to 128"),
        ({"colour": True}, TypeError, "colour"),
    ],
)
def test_bad_arguments_raise_with_a_clear_message(tmp_path, arguments, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace("*", r"\*")):
        if "colour" in arguments:
            ferrow.find(str(tmp_path), **arguments)
        else:
            ferrow.walk(str(tmp_path), **arguments)


@pytest.mark.parametrize(
    "roots, error",
    [((b"a", "b"), TypeError), ((3,), TypeError), (("a\0b",), ValueError)],
)
def test_bad_roots(roots, error):
    with pytest.raises(error):
        ferrow.find(*roots)


def test_a_root_that_is_not_utf8_is_refused_clearly(tmp_path):
    root = os.fsencode(str(tmp_path)) + b"/\xff"
    os.mkdir(root)
    with pytest.raises(ValueError, match="valid UTF-8"):
        ferrow.walk(root)


# An unreadable directory: CI runs as root, which reads every directory, so
# the walk runs in a child that gives up root first. The child reaches the
# tree through its working directory, since it may not pass through the
# directories above tmp_path.
UNREADABLE_CHILD = textwrap.dedent(
    """
    import json, os, sys
    import ferrow
    os.chdir(sys.argv[1])
    if os.getuid() == 0:
        os.setgid(65534)
        os.setuid(65534)
    errors = []
    found = sorted(e.path for e in ferrow.walk(".", onerror=errors.append))
    walk = ferrow.walk(".")
    listed = sorted(e.path for e in walk)
    expected_errors = []
    expected = sorted(
        os.path.join(top, name)
        for top, dirs, files in os.walk(".", onerror=expected_errors.append)
        for name in dirs + files
    )
    print(json.dumps({
        "found": found, "expected": expected, "listed": listed,
        "errors": [[type(e).__name__, e.errno, e.filename] for e in errors],
        "kept": [[type(e).__name__, e.errno, e.filename] for e in walk.errors],
        "expected_errors": [[type(e).__name__, e.errno, e.filename] for e in expected_errors],
    }))
    """
)


def test_an_unreadable_directory_goes_to_onerror_or_the_errors_list(tmp_path):
    make_tree(str(tmp_path / "tree"), {"open": {"a": "1"}, "closed": {"secret": "2"}, "top": "3"})
    for directory in ("tree", "tree/open"):
        os.chmod(tmp_path / directory, 0o755)
    os.chmod(tmp_path / "tree" / "closed", 0)
    try:
        child = subprocess.run(
            [sys.executable, "-c", UNREADABLE_CHILD, str(tmp_path / "tree")],
            capture_output=True,
            text=True,
            timeout=60,
            env=dict(os.environ),
        )
    finally:
        os.chmod(tmp_path / "tree" / "closed", 0o755)
    assert child.returncode == 0, child.stderr
    result = json.loads(child.stdout)
    assert result["found"] == result["expected"] == result["listed"]
    assert result["errors"] == result["kept"] == result["expected_errors"]
    assert result["errors"] == [["PermissionError", errno.EACCES, "./closed"]]


def test_an_onerror_that_raises_stops_the_walk(tmp_path):
    make_tree(str(tmp_path), {"d": {"to_root": ("link", "..")}})

    def fail(error):
        raise RuntimeError("stop here") from error

    walk = ferrow.walk(str(tmp_path), follow_links=True, onerror=fail)
    with pytest.raises(RuntimeError, match="stop here"):
        list(walk)
    assert not walk.running
    assert list(walk) == []
