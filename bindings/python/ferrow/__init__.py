"""Search directory trees on several threads.

ferrow lists a tree with up to 16 threads and hands each entry it finds to
Python as an Entry, which carries what os.lstat would say about it::

    import ferrow

    total = sum(entry.size for entry in ferrow.walk("/srv/data", kinds="file"))
    for entry in ferrow.walk("src", glob="*.py", exclude={".git", "__pycache__"}):
        print(entry.path, entry.size, entry.mtime)

walk(root) searches one tree and find(*roots) several. Both return a Walk,
an iterator that owns a running search: breaking out of the loop, dropping the
iterator or calling close() stops the search and joins its threads, and
Ctrl-C stops it too. Entries come in the order the threads find them, not
sorted.
"""

import atexit as _atexit
import datetime as _datetime
import errno as _errno
import os as _os
import stat as _stat
import weakref as _weakref

from . import _ferrow, _patterns
from ._ferrow import Entry, Walk

__all__ = ["walk", "find", "Entry", "Walk", "KINDS", "DETAILS"]

# The library's kind bits by the names Entry.kind gives.
_KIND_BITS = {
    "file": 0x01,
    "directory": 0x02,
    "symlink": 0x04,
    "fifo": 0x08,
    "socket": 0x10,
    "block_device": 0x20,
    "char_device": 0x40,
    "other": 0x80,
}
KINDS = frozenset(_KIND_BITS)

# The library's detail bits by the Entry attributes they fill.
_DETAIL_BITS = {
    "inode": 0x01,
    "dev": 0x01,
    "nlink": 0x02,
    "mode": 0x04,
    "uid": 0x08,
    "gid": 0x08,
    "blocks": 0x10,
    "link_target": 0x20,
}
DETAILS = frozenset(_DETAIL_BITS)

_FLAG_SHOW_HIDDEN = 0x01
_FLAG_ONE_FILE_SYSTEM = 0x02
_FLAG_FOLLOW_LINKS = 0x04
_FLAG_BREADTH_FIRST = 0x08
_FLAG_GIT_IGNORE_ONLY_IN_WORK_TREE = 0x10
_INT64_MAX = 2**63 - 1
# Entries per take: with 4,096 a host that is slow for a moment does not
# hold the workers up (they wait only for a full batch), and the batches
# held stay near a megabyte.
_BATCH_SIZE = 4096

# Walks that call a Python exclude from the library's threads are closed at
# exit, while those threads may still take the interpreter lock.
_walks_with_callables = _weakref.WeakSet()


@_atexit.register
def _close_walks_with_callables():
    for running in list(_walks_with_callables):
        running.close()


def walk(
    root,
    *,
    threads=16,
    kinds=None,
    tags=None,
    ext=None,
    glob=None,
    hidden=True,
    ignore_files=False,
    ignore_rules=None,
    follow_links=False,
    one_file_system=False,
    max_depth=None,
    min_size=None,
    max_size=None,
    modified_after=None,
    modified_before=None,
    created_after=None,
    created_before=None,
    exclude=None,
    breadth_first=False,
    directories_in_flight=0,
    details=(),
    onerror=None,
):
    """Iterate over the entries of the tree at root, on several threads.

    root is a str, bytes or os.PathLike naming a directory. Each entry below
    it comes out once as an Entry (the root itself does not); paths begin
    with root as given, so a relative root gives relative paths, and bytes
    give bytes paths while str paths decode names that are not UTF-8 with
    surrogateescape, as os does. The order is the order the threads find the
    entries in.

    By default every entry is yielded, hidden ones too, and links are not
    followed: the entries of os.walk(root), files and directories alike.

    Keyword arguments:

    threads -- worker threads, 1 to 16.
    kinds -- a kind or a collection of kinds to yield, from KINDS: 'file',
        'directory', 'symlink', 'fifo', 'socket', 'block_device',
        'char_device', 'other'. Default: all of them.
    glob -- a shell pattern or a collection of them, matched on the name as
        fnmatch.fnmatchcase matches it; an entry is yielded when any matches.
    ext -- an extension ('py' or '.py') or a collection of them; an entry is
        yielded when its name ends with one, case-sensitively.
    tags -- the library's name tags, a str of space-separated tags: '.ext'
        (the name ends with it), '#text' (begins with it), '@text'
        (contains it), ASCII case ignored.
    hidden -- whether names that begin with a dot are yielded and entered.
    ignore_files -- True reads .gitignore files as git does: with git's
        rules, and only inside a git work tree. A str or a collection of
        names reads those files instead, in every directory. Default: none.
    ignore_rules -- rules written as in an ignore file (a str, or a
        collection of str), applied over the whole tree.
    follow_links -- follow symbolic links to directories; a link that leads
        back above itself is reported to onerror, not entered.
    one_file_system -- do not enter directories on another file system.
    max_depth -- yield entries at most this deep: 1 is the root's own
        entries; 0 yields nothing. Default: no limit.
    min_size, max_size -- bounds on Entry.size in bytes, both inclusive.
    modified_after, modified_before -- bounds on the modification time, a
        datetime or a timestamp in seconds: after is inclusive, before
        exclusive.
    created_after, created_before -- the same for the birth time; entries
        without one are left out.
    exclude -- directory names not to enter (a collection of str or bytes),
        or a callable that takes a directory's path and returns true to
        leave it out. The directory itself is still yielded when its kind
        is asked for; its contents are not. A callable runs on the
        search's threads with the interpreter lock held, once per
        directory, and is much slower than names; an exception it raises
        stops the walk and comes out of the loop.
    breadth_first -- with several threads, take the oldest directory first.
    directories_in_flight -- directories listed at once on a slow (cold or
        network) tree, 0 to 128; 0 leaves it to the thread count.
    details -- what to read besides size and times, from DETAILS: 'inode'
        (with 'dev'), 'nlink', 'mode', 'uid', 'gid', 'blocks',
        'link_target'; True reads all of them. An attribute not asked for
        is None.
    onerror -- called with an OSError for each directory that cannot be
        read, as os.walk calls it; what it raises stops the walk. Without
        it the errors are kept in the iterator's errors list.

    Raises FileNotFoundError when root does not exist and NotADirectoryError
    when it is not a directory, as os.scandir does; TypeError and ValueError
    for arguments it cannot use.
    """
    options = dict(locals())
    del options["root"]
    return _start([root], **options)


def find(*roots, **options):
    """Iterate over the entries of several trees, one root after the other.

    find(*roots, **options) takes the keyword arguments of walk() and
    searches each root in turn, '.' when none is given. The roots must be
    all str or all bytes. A root that does not exist or is not a directory
    raises before any is searched.
    """
    unknown = set(options) - _OPTION_NAMES
    if unknown:
        raise TypeError(f"find() got an unexpected keyword argument {sorted(unknown)[0]!r}")
    return _start(list(roots) or ["."], **options)


_OPTION_NAMES = frozenset(walk.__kwdefaults__)


def _start(roots, **options):
    paths, as_bytes = _roots(roots)
    o = _Options(options, as_bytes)
    for root in roots:
        _check_root(root)
    if o.max_depth == 0:
        paths = []
    running = Walk(
        roots=paths,
        as_bytes=as_bytes,
        workers=o.threads,
        directories_in_flight=o.directories_in_flight,
        kinds=o.kinds,
        flags=o.flags,
        details=o.details,
        batch_size=_BATCH_SIZE,
        min_size=o.min_size,
        max_size=o.max_size,
        modified=o.modified,
        created=o.created,
        name_tags=o.tags,
        globs=o.globs,
        library_globs=o.library_globs,
        extensions=o.extensions,
        ignore_files=o.ignore_files,
        ignore_rules=o.ignore_rules,
        max_depth=o.max_depth or 0,
        exclude_names=o.exclude_names,
        exclude_callable=o.exclude_callable,
        onerror=o.onerror,
    )
    if o.exclude_callable is not None:
        _walks_with_callables.add(running)
    return running


def _roots(roots):
    paths = []
    kinds = set()
    for root in roots:
        try:
            path = _os.fspath(root)
        except TypeError:
            raise TypeError(f"a root must be str, bytes or os.PathLike, not {type(root).__name__}") from None
        kinds.add(type(path))
        paths.append(_os.fsencode(path))
    if len(kinds) > 1:
        raise TypeError("the roots must be all str or all bytes")
    for path in paths:
        if b"\0" in path:
            raise ValueError("embedded null byte in a root")
    return paths, kinds == {bytes}


def _check_root(root):
    """Raises as os.scandir would for a root it cannot list: the library
    would only tell once the walk is under way."""
    path = _os.fspath(root)
    # An empty root is the current directory to the library.
    if not _stat.S_ISDIR(_os.stat(path or ".").st_mode):
        raise NotADirectoryError(_errno.ENOTDIR, _os.strerror(_errno.ENOTDIR), path)


def _flag(value, name):
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False, not {type(value).__name__}")
    return value


def _whole(value, name, low, high):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {value}")
    return value


def _names(value, name):
    """A str or bytes, or a collection of them, as a list."""
    if isinstance(value, (str, bytes)):
        return [value]
    try:
        items = list(value)
    except TypeError:
        raise TypeError(f"{name} must be a str or a collection of str, not {type(value).__name__}") from None
    for item in items:
        if not isinstance(item, (str, bytes)):
            raise TypeError(f"{name} must hold str or bytes, not {type(item).__name__}")
    return items


def _nanoseconds(value, name):
    """A datetime or a timestamp as (seconds, nanoseconds) since the epoch."""
    if isinstance(value, _datetime.datetime):
        if value.tzinfo is None:
            whole = int(value.replace(microsecond=0).timestamp())
        else:
            epoch = _datetime.datetime(1970, 1, 1, tzinfo=_datetime.timezone.utc)
            delta = value.replace(microsecond=0) - epoch
            whole = delta.days * 86400 + delta.seconds
        return whole, value.microsecond * 1000
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be a datetime or a timestamp, not {type(value).__name__}")
    if isinstance(value, int):
        return value, 0
    if value != value or value in (float("inf"), float("-inf")):
        raise ValueError(f"{name} must be a finite timestamp")
    total = round(value * 1_000_000_000)
    return total // 1_000_000_000, total % 1_000_000_000


def _range(after, before, after_name, before_name):
    if after is None and before is None:
        return None
    low = _nanoseconds(after, after_name) if after is not None else (-(2**63), 0)
    high = _nanoseconds(before, before_name) if before is not None else (_INT64_MAX, 999_999_999)
    for seconds, _ in (low, high):
        if not -(2**63) <= seconds <= _INT64_MAX:
            raise ValueError(f"{after_name}/{before_name} out of range")
    return (low[0], low[1], high[0], high[1])


class _Options:
    """The keyword arguments of walk(), checked and in the extension's terms."""

    def __init__(self, options, as_bytes):
        get = options.get
        self.threads = _whole(get("threads", 16), "threads", 1, 16)
        self.directories_in_flight = _whole(get("directories_in_flight", 0), "directories_in_flight", 0, _ferrow.MAX_DIRECTORIES_IN_FLIGHT)
        kinds = get("kinds")
        self.kinds = 0xFF if kinds is None else _bits(kinds, _KIND_BITS, "kind")
        flags = 0
        if _flag(get("hidden", True), "hidden"):
            flags |= _FLAG_SHOW_HIDDEN
        if _flag(get("one_file_system", False), "one_file_system"):
            flags |= _FLAG_ONE_FILE_SYSTEM
        if _flag(get("follow_links", False), "follow_links"):
            flags |= _FLAG_FOLLOW_LINKS
        if _flag(get("breadth_first", False), "breadth_first"):
            flags |= _FLAG_BREADTH_FIRST
        self.flags = flags
        details = get("details", ())
        if details is True:
            self.details = 0x3F
        elif details is False or details is None:
            self.details = 0
        else:
            self.details = _bits(details, _DETAIL_BITS, "detail")
        min_size, max_size = get("min_size"), get("max_size")
        self.min_size = 0 if min_size is None else _whole(min_size, "min_size", 0, _INT64_MAX)
        self.max_size = _INT64_MAX if max_size is None else _whole(max_size, "max_size", 0, _INT64_MAX)
        if self.min_size > self.max_size:
            raise ValueError(f"min_size {self.min_size} is above max_size {self.max_size}")
        self.modified = _range(get("modified_after"), get("modified_before"), "modified_after", "modified_before")
        self.created = _range(get("created_after"), get("created_before"), "created_after", "created_before")
        max_depth = get("max_depth")
        self.max_depth = None if max_depth is None else _whole(max_depth, "max_depth", 0, 2**31 - 1)
        tags = get("tags")
        if tags is None:
            self.tags = b""
        elif isinstance(tags, str):
            self.tags = tags.encode("utf-8")
        else:
            self.tags = " ".join(_text_list(tags, "tags")).encode("utf-8")
        self._patterns(get("glob"), get("ext"), as_bytes)
        ignore_files = get("ignore_files", False)
        if ignore_files is True:
            # As git reads them: only inside a work tree.
            self.ignore_files = b".gitignore"
            self.flags |= _FLAG_GIT_IGNORE_ONLY_IN_WORK_TREE
        elif ignore_files is False or ignore_files is None:
            self.ignore_files = b""
        else:
            names = _text_list(ignore_files, "ignore_files")
            for name in names:
                if " " in name or "/" in name or not name:
                    raise ValueError(f"ignore_files holds names of files, not {name!r}")
            self.ignore_files = " ".join(names).encode("utf-8")
        rules = get("ignore_rules")
        self.ignore_rules = [] if rules is None else [r.encode("utf-8") for r in _text_list(rules, "ignore_rules")]
        self._exclude(get("exclude"), as_bytes)
        onerror = get("onerror")
        if onerror is not None and not callable(onerror):
            raise TypeError(f"onerror must be callable, not {type(onerror).__name__}")
        self.onerror = onerror

    def _patterns(self, glob, ext, as_bytes):
        self.globs = []
        self.extensions = []
        if glob is not None:
            for pattern in _names(glob, "glob"):
                _same_type(pattern, as_bytes, "glob")
                if not pattern:
                    raise ValueError("an empty glob matches no name")
                if (b"/" if isinstance(pattern, bytes) else "/") in pattern:
                    raise ValueError(f"glob {pattern!r} holds '/': globs match names, not paths")
                self.globs.append(_patterns.compile_pattern(pattern))
        if ext is not None:
            for extension in _names(ext, "ext"):
                _same_type(extension, as_bytes, "ext")
                dot, slash = (b".", b"/") if isinstance(extension, bytes) else (".", "/")
                if extension.startswith(dot):
                    extension = extension[1:]
                if not extension or slash in extension:
                    raise ValueError(f"ext {extension!r} is not an extension")
                self.extensions.append(_patterns.literal_pattern(dot + extension))
        # The library narrows down by one group on its threads; the
        # extension matches every group exactly.
        narrowing = self.globs or self.extensions
        self.library_globs = [_patterns.library_glob(operations, as_bytes) for operations in narrowing]

    def _exclude(self, exclude, as_bytes):
        self.exclude_names = []
        self.exclude_callable = None
        if exclude is None:
            return
        if callable(exclude) and not isinstance(exclude, (str, bytes)):
            self.exclude_callable = exclude
            return
        for name in _names(exclude, "exclude"):
            encoded = _os.fsencode(name)
            if not encoded or b"/" in encoded:
                raise ValueError(f"exclude holds names, not paths: {name!r}")
            self.exclude_names.append(encoded)


def _bits(value, bits, what):
    """The bits of a name or a collection of names from `bits`."""
    total = 0
    for name in _names(value, what + "s"):
        if name not in bits:
            raise ValueError(f"unknown {what} {name!r}; the {what}s are {', '.join(sorted(bits))}")
        total |= bits[name]
    return total


def _same_type(value, as_bytes, name):
    if isinstance(value, bytes) != as_bytes:
        wanted = "bytes" if as_bytes else "str"
        raise TypeError(f"{name} must be {wanted} when the roots are {wanted}")


def _text_list(value, name):
    items = _names(value, name)
    for item in items:
        if not isinstance(item, str):
            raise TypeError(f"{name} must hold str, not {type(item).__name__}")
    return items
