"""Stopping, abandoning and sharing walks: nothing may be left running."""

import gc
import os
import subprocess
import sys
import textwrap
import threading

import pytest

import ferrow
from conftest import THREADS, descriptor_count, make_tree, oracle, thread_count


@pytest.fixture(scope="module")
def wide_tree(tmp_path_factory):
    """Enough entries that a walk is still running after its first batch, and
    more than one batch of the package's (4,096), so that takes after the
    first are paced as on a large tree."""
    root = tmp_path_factory.mktemp("wide")
    make_tree(str(root), {f"d{i}": {f"f{j}.txt": "x" * j for j in range(150)} for i in range(40)})
    return str(root)


@pytest.mark.parametrize("threads", THREADS)
@pytest.mark.parametrize("how", ["close", "break and drop", "context manager"])
def test_stopping_early_joins_the_threads(wide_tree, threads, how):
    before = thread_count(), descriptor_count()
    walk = ferrow.walk(wide_tree, threads=threads)
    if how == "close":
        next(walk)
        walk.close()
        assert not walk.running
        assert list(walk) == []
        walk.close()
    elif how == "break and drop":
        for _ in walk:
            break
        del walk
    else:
        with ferrow.walk(wide_tree, threads=threads) as inner:
            next(inner)
        assert not inner.running
        walk.close()
    assert (thread_count(), descriptor_count()) == before


def test_ten_thousand_abandoned_walks_leave_nothing_behind(wide_tree):
    before = thread_count(), descriptor_count()
    for index in range(10_000):
        walk = ferrow.walk(wide_tree, threads=1 + index % 4)
        if index % 2:
            next(walk)
    del walk
    gc.collect()
    assert (thread_count(), descriptor_count()) == before


def test_a_walk_in_a_reference_cycle_is_stopped_by_the_collector(wide_tree):
    before = thread_count()
    holder = {}
    holder["walk"] = ferrow.walk(wide_tree, onerror=lambda error: holder)
    next(holder["walk"])
    del holder
    gc.collect()
    assert thread_count() == before


def test_two_walks_consumed_in_turn(wide_tree, links_tree):
    first, second = ferrow.walk(wide_tree, threads=4), ferrow.walk(links_tree, threads=4)
    found = {wide_tree: set(), links_tree: set()}
    running = [(wide_tree, first), (links_tree, second)]
    while running:
        for item in list(running):
            root, walk = item
            entry = next(walk, None)
            if entry is None:
                running.remove(item)
            else:
                found[root].add(entry.path)
    assert found[wide_tree] == set(oracle(wide_tree))
    assert found[links_tree] == set(oracle(links_tree))


def test_walks_consumed_on_several_threads(wide_tree, weird_tree):
    roots = [wide_tree, weird_tree] * 3
    results = [None] * len(roots)

    def consume(index):
        results[index] = {entry.path for entry in ferrow.walk(roots[index], threads=3)}

    workers = [threading.Thread(target=consume, args=(index,)) for index in range(len(roots))]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(timeout=60)
    assert all(not worker.is_alive() for worker in workers)
    for root, found in zip(roots, results):
        assert found == set(oracle(root))


def test_close_from_another_thread_ends_the_walk(tmp_path):
    """The consumer waits in the walk while its only directory filter call is
    held; another thread closes the walk as the call is let go. close() waits
    for the search's threads, so it runs on a thread of its own here: the
    held call is the test's, not the walk's."""
    make_tree(str(tmp_path / "tree"), {"only": {f"f{i}": "" for i in range(50)}})
    before = thread_count()
    in_filter, release = threading.Event(), threading.Event()

    def exclude(path):
        in_filter.set()
        release.wait(timeout=60)
        return False

    walk = ferrow.walk(str(tmp_path / "tree"), threads=1, exclude=exclude, kinds="file")

    def closer():
        in_filter.wait(timeout=60)
        closing = threading.Thread(target=walk.close)
        closing.start()
        release.set()
        closing.join(timeout=60)

    closing = threading.Thread(target=closer)
    closing.start()
    found = list(walk)
    closing.join(timeout=60)
    assert not closing.is_alive()
    assert not walk.running and list(walk) == []
    assert len(found) <= 50
    assert thread_count() == before


def test_close_from_the_exclude_callable_ends_the_walk(wide_tree):
    def exclude(path):
        walk.close()
        return False

    walk = ferrow.walk(wide_tree, exclude=exclude, kinds="file")
    found = list(walk)
    assert not walk.running
    assert len(found) < 6000


def test_advancing_a_walk_from_inside_its_own_advance_is_refused(tmp_path):
    make_tree(str(tmp_path), {"d": {"up": ("link", "..")}})
    walk = ferrow.walk(str(tmp_path), follow_links=True, onerror=lambda error: next(walk))
    with pytest.raises(ValueError, match="already being advanced"):
        list(walk)


# The child makes the walk wait for its only directory filter call, which
# sends SIGINT to the process: the KeyboardInterrupt must come out of the
# loop, in which the consumer waits in the library, not run Python code.
# A second walk is interrupted while the consumer's own code runs.
INTERRUPTED_CHILD = textwrap.dedent(
    """
    import os, signal, sys
    import ferrow

    def count_threads():
        return len(os.listdir("/proc/self/task"))

    # A shell's background job starts with SIGINT ignored, and Python then
    # leaves it so.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    before = count_threads()
    def interrupt(path):
        os.kill(os.getpid(), signal.SIGINT)
        return True

    outcomes = []
    try:
        for entry in ferrow.walk(sys.argv[1], kinds="file", exclude=interrupt):
            pass
        outcomes.append("finished")
    except KeyboardInterrupt:
        outcomes.append("interrupted while waiting")
    outcomes.append(count_threads() == before)
    try:
        for entry in ferrow.walk(sys.argv[1]):
            os.kill(os.getpid(), signal.SIGINT)
        outcomes.append("finished")
    except KeyboardInterrupt:
        outcomes.append("interrupted in the loop")
    outcomes.append(count_threads() == before)
    print(outcomes)
    """
)


def test_keyboard_interrupt_stops_the_walk_and_joins_its_threads(tmp_path):
    make_tree(str(tmp_path / "tree"), {"only": {f"f{i}": "" for i in range(50)}})
    child = subprocess.run(
        [sys.executable, "-c", INTERRUPTED_CHILD, str(tmp_path / "tree")],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == str(["interrupted while waiting", True, "interrupted in the loop", True])


EXIT_CHILD = textwrap.dedent(
    """
    import sys, threading
    import ferrow
    # A walk left running at exit, with a callable its threads call.
    walk = ferrow.walk(sys.argv[1], exclude=lambda path: False)
    next(walk)
    print("exiting")
    """
)


def test_exit_with_a_walk_running_a_callable(wide_tree):
    child = subprocess.run(
        [sys.executable, "-c", EXIT_CHILD, wide_tree], capture_output=True, text=True, timeout=60
    )
    assert (child.returncode, child.stdout.strip(), child.stderr) == (0, "exiting", "")
