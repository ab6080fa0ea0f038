import datetime
import os
from typing import AnyStr, Callable, Collection, Generic, Literal, Optional, Union

_Kind = Literal["file", "directory", "symlink", "fifo", "socket", "block_device", "char_device", "other"]
_Detail = Literal["inode", "dev", "nlink", "mode", "uid", "gid", "blocks", "link_target"]
_Time = Union[datetime.datetime, int, float]
_Names = Union[AnyStr, Collection[AnyStr]]

KINDS: frozenset[str]
DETAILS: frozenset[str]

class Entry(Generic[AnyStr]):
    """One entry a walk found; os.fspath(entry) is its path."""

    @property
    def path(self) -> AnyStr: ...
    @property
    def name(self) -> AnyStr: ...
    @property
    def parent(self) -> AnyStr: ...
    @property
    def kind(self) -> _Kind: ...
    @property
    def size(self) -> int: ...
    @property
    def depth(self) -> int: ...
    @property
    def mtime(self) -> Optional[float]: ...
    @property
    def mtime_ns(self) -> Optional[int]: ...
    @property
    def btime(self) -> Optional[float]: ...
    @property
    def btime_ns(self) -> Optional[int]: ...
    @property
    def ctime(self) -> None: ...
    @property
    def ctime_ns(self) -> None: ...
    @property
    def dev(self) -> Optional[int]: ...
    @property
    def inode(self) -> Optional[int]: ...
    @property
    def nlink(self) -> Optional[int]: ...
    @property
    def mode(self) -> Optional[int]: ...
    @property
    def uid(self) -> Optional[int]: ...
    @property
    def gid(self) -> Optional[int]: ...
    @property
    def blocks(self) -> Optional[int]: ...
    @property
    def link_target(self) -> Optional[AnyStr]: ...
    @property
    def link_target_kind(self) -> Optional[_Kind]: ...
    def is_file(self) -> bool: ...
    def is_dir(self) -> bool: ...
    def is_symlink(self) -> bool: ...
    def stat(self, *, follow_symlinks: bool = True) -> os.stat_result: ...
    def __fspath__(self) -> AnyStr: ...

class Walk(Generic[AnyStr]):
    """An iterator over the entries of a running search."""

    @property
    def errors(self) -> list[OSError]: ...
    @property
    def running(self) -> bool: ...
    def __iter__(self) -> Walk[AnyStr]: ...
    def __next__(self) -> Entry[AnyStr]: ...
    def close(self) -> None: ...
    def __enter__(self) -> Walk[AnyStr]: ...
    def __exit__(self, *exc_info: object) -> Literal[False]: ...

def walk(
    root: Union[AnyStr, os.PathLike[AnyStr]],
    *,
    threads: int = 16,
    kinds: Optional[Union[_Kind, Collection[_Kind]]] = None,
    tags: Optional[Union[str, Collection[str]]] = None,
    ext: Optional[_Names[AnyStr]] = None,
    glob: Optional[_Names[AnyStr]] = None,
    hidden: bool = True,
    ignore_files: Union[bool, str, Collection[str]] = False,
    ignore_rules: Optional[Union[str, Collection[str]]] = None,
    follow_links: bool = False,
    one_file_system: bool = False,
    max_depth: Optional[int] = None,
    min_size: Optional[int] = None,
    max_size: Optional[int] = None,
    modified_after: Optional[_Time] = None,
    modified_before: Optional[_Time] = None,
    created_after: Optional[_Time] = None,
    created_before: Optional[_Time] = None,
    exclude: Optional[Union[Collection[Union[str, bytes]], Callable[[AnyStr], object]]] = None,
    breadth_first: bool = False,
    directories_in_flight: int = 0,
    details: Union[bool, Collection[_Detail]] = (),
    onerror: Optional[Callable[[OSError], object]] = None,
) -> Walk[AnyStr]: ...
def find(
    *roots: Union[AnyStr, os.PathLike[AnyStr]],
    threads: int = 16,
    kinds: Optional[Union[_Kind, Collection[_Kind]]] = None,
    tags: Optional[Union[str, Collection[str]]] = None,
    ext: Optional[_Names[AnyStr]] = None,
    glob: Optional[_Names[AnyStr]] = None,
    hidden: bool = True,
    ignore_files: Union[bool, str, Collection[str]] = False,
    ignore_rules: Optional[Union[str, Collection[str]]] = None,
    follow_links: bool = False,
    one_file_system: bool = False,
    max_depth: Optional[int] = None,
    min_size: Optional[int] = None,
    max_size: Optional[int] = None,
    modified_after: Optional[_Time] = None,
    modified_before: Optional[_Time] = None,
    created_after: Optional[_Time] = None,
    created_before: Optional[_Time] = None,
    exclude: Optional[Union[Collection[Union[str, bytes]], Callable[[AnyStr], object]]] = None,
    breadth_first: bool = False,
    directories_in_flight: int = 0,
    details: Union[bool, Collection[_Detail]] = (),
    onerror: Optional[Callable[[OSError], object]] = None,
) -> Walk[AnyStr]: ...
