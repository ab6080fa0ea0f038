#!/usr/bin/env python3
"""copy_tree_sparse.py SOURCE TARGET COPIES: COPIES copies of SOURCE under
TARGET/copyN, with a new inode for every entry.

Directories keep their names, modes and times; a regular file becomes a
sparse file of the same size (no data is read or written), a symbolic link a
link with the same target. Other kinds (FIFOs, sockets, devices) and entries
that cannot be read are left out. The copy stays on one file system, as the
source walk does not cross mount points.
"""
import os
import stat
import sys


def copy_tree(source, target):
    source_device = os.lstat(source).st_dev
    directories = []  # (target path, source details), times set last
    for directory, subdirectories, files in os.walk(source):
        relative = os.path.relpath(directory, source)
        destination = os.path.normpath(os.path.join(target, relative))
        try:
            details = os.lstat(directory)
        except OSError:
            subdirectories[:] = []
            continue
        os.makedirs(destination, exist_ok=True)
        directories.append((destination, details))
        kept = []
        for name in subdirectories:
            path = os.path.join(directory, name)
            try:
                child = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISLNK(child.st_mode):
                files.append(name)  # os.walk lists a link to a directory here
            elif child.st_dev == source_device:
                kept.append(name)
        subdirectories[:] = kept
        for name in files:
            path = os.path.join(directory, name)
            copy = os.path.join(destination, name)
            try:
                details = os.lstat(path)
                if stat.S_ISLNK(details.st_mode):
                    os.symlink(os.readlink(path), copy)
                    os.utime(copy, ns=(details.st_atime_ns, details.st_mtime_ns), follow_symlinks=False)
                elif stat.S_ISREG(details.st_mode):
                    descriptor = os.open(copy, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                    try:
                        os.ftruncate(descriptor, details.st_size)
                        os.utime(descriptor, ns=(details.st_atime_ns, details.st_mtime_ns))
                    finally:
                        os.close(descriptor)
            except OSError:
                continue
    for destination, details in reversed(directories):
        os.chmod(destination, stat.S_IMODE(details.st_mode) | stat.S_IRWXU)
        os.utime(destination, ns=(details.st_atime_ns, details.st_mtime_ns))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, target, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for number in range(1, copies + 1):
        print(f"copy_tree_sparse: copy {number} of {copies} of {source}", flush=True)
        copy_tree(source, os.path.join(target, f"copy{number}"))


if __name__ == "__main__":
    main()
