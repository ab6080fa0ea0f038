"""The entries of a walk against os.walk plus os.lstat."""

import os
import stat

import pytest

import ferrow
from conftest import THREADS, as_oracle, kind_of, oracle


def check_entry(entry, status, root):
    assert entry.kind == kind_of(status.st_mode), entry.path
    assert entry.size == status.st_size, entry.path
    assert entry.mtime_ns == status.st_mtime_ns, entry.path
    assert entry.mtime == status.st_mtime, entry.path
    assert entry.name == os.path.basename(entry.path)
    assert entry.parent == os.path.dirname(entry.path)
    relative = os.path.relpath(entry.path, root)
    assert entry.depth == len(relative.split(os.sep if isinstance(relative, str) else os.fsencode(os.sep)))
    assert os.fspath(entry) == entry.path
    assert entry.is_file() == stat.S_ISREG(status.st_mode)
    assert entry.is_dir() == stat.S_ISDIR(status.st_mode)
    assert entry.is_symlink() == stat.S_ISLNK(status.st_mode)


@pytest.mark.parametrize("threads", THREADS)
@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
def test_weird_names_match_the_oracle(weird_tree, threads, as_bytes):
    root = os.fsencode(weird_tree) if as_bytes else weird_tree
    found = as_oracle(ferrow.walk(root, threads=threads))
    expected = oracle(root)
    assert set(found) == set(expected)
    for path, entry in found.items():
        assert isinstance(entry.path, bytes if as_bytes else str)
        check_entry(entry, expected[path], root)


def test_names_that_are_not_utf8_are_surrogateescaped(weird_tree):
    names = {entry.name for entry in ferrow.walk(weird_tree)}
    assert os.fsdecode(b"bad\xff\xfename") in names
    assert os.fsdecode(b"dir\xe9") in names
    # The escaped path names the same file for os.
    inside = next(e for e in ferrow.walk(weird_tree) if e.name == "inside")
    assert os.path.getsize(inside) == 1


@pytest.mark.parametrize("root_form", ["relative", "trailing slash", "dot", "empty"])
def test_paths_begin_with_the_root_as_given(weird_tree, monkeypatch, root_form):
    parent, base = os.path.split(weird_tree)
    monkeypatch.chdir(weird_tree if root_form in ("dot", "empty") else parent)
    root = {"relative": base, "trailing slash": base + "/", "dot": ".", "empty": ""}[root_form]
    found = as_oracle(ferrow.walk(root))
    assert set(found) == set(oracle(root))


def test_a_path_like_root_gives_str_paths(weird_tree):
    import pathlib

    found = as_oracle(ferrow.walk(pathlib.Path(weird_tree)))
    assert set(found) == set(oracle(weird_tree))


@pytest.mark.parametrize("threads", THREADS)
def test_details_match_lstat(links_tree, threads):
    found = as_oracle(ferrow.walk(links_tree, threads=threads, details=True))
    expected = oracle(links_tree)
    assert set(found) == set(expected)
    for path, entry in found.items():
        status = expected[path]
        assert (entry.dev, entry.inode) == (status.st_dev, status.st_ino), path
        assert entry.nlink == status.st_nlink, path
        assert entry.mode == status.st_mode, path
        assert (entry.uid, entry.gid) == (status.st_uid, status.st_gid), path
        assert entry.blocks == status.st_blocks, path
        if entry.is_symlink():
            assert entry.link_target == os.readlink(path)
            leads_to = os.stat(path).st_mode if os.path.exists(path) else None
            assert entry.link_target_kind == (kind_of(leads_to) if leads_to is not None else None), path
        else:
            assert entry.link_target is None and entry.link_target_kind is None


def test_details_not_asked_for_are_none(links_tree):
    entry = next(iter(ferrow.walk(links_tree, kinds="symlink")))
    for attribute in ("dev", "inode", "nlink", "mode", "uid", "gid", "blocks", "link_target", "link_target_kind"):
        assert getattr(entry, attribute) is None, attribute
    assert entry.ctime is None and entry.ctime_ns is None


def test_birth_time_is_lstats_where_the_file_system_keeps_one(weird_tree):
    for entry in ferrow.walk(weird_tree):
        if entry.btime_ns is not None:
            assert entry.btime == pytest.approx(entry.btime_ns / 1e9)
            assert entry.btime_ns <= entry.mtime_ns or entry.kind == "directory"


def test_stat_calls_os_stat(links_tree):
    entry = next(e for e in ferrow.walk(links_tree) if e.name == "to_file")
    assert entry.stat(follow_symlinks=False) == os.lstat(entry.path)
    assert entry.stat() == os.stat(entry.path)
    assert repr(entry) == f"<ferrow.Entry {entry.path!r}>"
