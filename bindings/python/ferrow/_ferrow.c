/* The compiled half of the ferrow package: the Entry type and the Walk
 * iterator, over the library's C interface (ferrow/ferrow_c.h) alone.
 *
 * Map:
 *   Entry            one delivered entry: its path bytes are copied inline and
 *                    the Python objects (path, name, times) made on demand
 *   pattern matching the fnmatch tokens that __init__.py compiles, matched on
 *                    names as code points (str) or bytes (bytes)
 *   worker callbacks the directory filter and the error callback, which run on
 *                    the library's threads
 *   Walk             the iterator: start, next, close, dealloc
 *
 * Threads. The library's workers never touch Python, with one exception the
 * host asks for: a callable `exclude`, which the directory filter calls with
 * the interpreter lock taken (PyGILState_Ensure). Everything else a worker
 * does here is plain C: the depth and name checks of the filter, and the
 * error callback, which only appends a copy of the error to a list under
 * errorLock. The host's thread takes entries with ferrow_search_next with the
 * interpreter lock released, wakes every kWaitMilliseconds to run Python's
 * signal handlers (so that Ctrl-C stops the walk), and turns the copied
 * errors into OSError objects there. Every call that may wait for the
 * library (next, free) releases the interpreter lock first, since a worker in
 * the filter may be waiting for it.
 *
 * One Walk is advanced by one thread at a time (`advancing`, read and written
 * with the interpreter lock held); close() from another thread only cancels,
 * and the advancing thread frees the search when its wait returns.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <ferrow/ferrow_c.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <structmember.h>
#include <unistd.h>

/* Whether the interpreter is shutting down; public from Python 3.13 on. */
#if PY_VERSION_HEX >= 0x030D0000
#define interpreterFinalizing() Py_IsFinalizing()
#else
#define interpreterFinalizing() _Py_IsFinalizing()
#endif

/* How long one wait for entries lasts before the signal handlers run. */
#define kWaitMilliseconds 20

/* The library hands kinds out as single bits; these are their names. */
static const struct {
    uint32_t bit;
    const char* name;
} kKindNames[] = {
    {FERROW_KIND_FILE, "file"},
    {FERROW_KIND_DIRECTORY, "directory"},
    {FERROW_KIND_LINK, "symlink"},
    {FERROW_KIND_FIFO, "fifo"},
    {FERROW_KIND_SOCKET, "socket"},
    {FERROW_KIND_BLOCK_DEVICE, "block_device"},
    {FERROW_KIND_CHARACTER_DEVICE, "char_device"},
    {FERROW_KIND_OTHER, "other"},
};
#define kKindCount (sizeof(kKindNames) / sizeof(kKindNames[0]))
static PyObject* kindStrings[kKindCount]; /* interned, made once at import */

static PyObject* kindString(uint32_t kind) {
    for (size_t index = 0; index < kKindCount; ++index)
        if (kKindNames[index].bit == kind) return kindStrings[index];
    return kindStrings[kKindCount - 1];
}

static PyObject* osStat; /* os.stat, for Entry.stat() */

/* ---- Entry ------------------------------------------------------------- */

typedef struct {
    PyObject_VAR_HEAD;
    PyObject* pathObject; /* made on first use */
    PyObject* linkTarget; /* os.readlink's text, read when the details ask for it; NULL otherwise */
    int64_t size;
    int64_t lastWriteSeconds;
    int64_t creationSeconds;
    uint64_t device;
    uint64_t inode;
    uint64_t linkCount;
    uint64_t allocatedSize;
    uint32_t lastWriteNanoseconds;
    uint32_t creationNanoseconds;
    uint32_t kind;
    uint32_t flags;
    uint32_t details;
    uint32_t mode;
    uint32_t ownerId;
    uint32_t groupId;
    uint32_t linkTargetKind;
    int32_t depth;
    int32_t nameOffset;
    int32_t folderLength;
    char asBytes; /* paths go out as bytes, not str */
    char path[1]; /* ob_size bytes and a NUL */
} EntryObject;

static PyTypeObject EntryType;

static PyObject* pathText(const char* bytes, Py_ssize_t length, int asBytes) {
    if (asBytes) return PyBytes_FromStringAndSize(bytes, length);
    return PyUnicode_DecodeFSDefaultAndSize(bytes, length);
}

static PyObject* entryPath(EntryObject* self, void* unused) {
    (void)unused;
    if (!self->pathObject) {
        self->pathObject = pathText(self->path, Py_SIZE(self), self->asBytes);
        if (!self->pathObject) return NULL;
    }
    Py_INCREF(self->pathObject);
    return self->pathObject;
}

static PyObject* entryName(EntryObject* self, void* unused) {
    (void)unused;
    return pathText(self->path + self->nameOffset, Py_SIZE(self) - self->nameOffset, self->asBytes);
}

/* As os.path.dirname: the folder without its trailing separators, unless it
 * is nothing but separators ("/"). */
static PyObject* entryParent(EntryObject* self, void* unused) {
    (void)unused;
    Py_ssize_t length = self->folderLength;
    Py_ssize_t trimmed = length;
    while (trimmed > 0 && self->path[trimmed - 1] == '/') --trimmed;
    if (trimmed > 0) length = trimmed;
    return pathText(self->path, length, self->asBytes);
}

static PyObject* nanoseconds(int64_t seconds, uint32_t nanos) {
    /* Exact in 64 bits until the year 2262; beyond that Python's integers. */
    if (seconds > -9000000000LL && seconds < 9000000000LL)
        return PyLong_FromLongLong(seconds * 1000000000LL + (int64_t)nanos);
    PyObject* whole = PyLong_FromLongLong(seconds);
    PyObject* scale = PyLong_FromLong(1000000000L);
    PyObject* part = PyLong_FromUnsignedLong(nanos);
    PyObject* product = whole && scale ? PyNumber_Multiply(whole, scale) : NULL;
    PyObject* sum = product && part ? PyNumber_Add(product, part) : NULL;
    Py_XDECREF(whole);
    Py_XDECREF(scale);
    Py_XDECREF(part);
    Py_XDECREF(product);
    return sum;
}

/* As os.stat_result's float times: seconds plus nanoseconds times 1e-9. */
static PyObject* entryMtime(EntryObject* self, void* unused) {
    (void)unused;
    if (!(self->flags & FERROW_ENTRY_HAS_LAST_WRITE_TIME)) Py_RETURN_NONE;
    return PyFloat_FromDouble((double)self->lastWriteSeconds + 1e-9 * self->lastWriteNanoseconds);
}

static PyObject* entryMtimeNs(EntryObject* self, void* unused) {
    (void)unused;
    if (!(self->flags & FERROW_ENTRY_HAS_LAST_WRITE_TIME)) Py_RETURN_NONE;
    return nanoseconds(self->lastWriteSeconds, self->lastWriteNanoseconds);
}

static PyObject* entryBtime(EntryObject* self, void* unused) {
    (void)unused;
    if (!(self->flags & FERROW_ENTRY_HAS_CREATION_TIME)) Py_RETURN_NONE;
    return PyFloat_FromDouble((double)self->creationSeconds + 1e-9 * self->creationNanoseconds);
}

static PyObject* entryBtimeNs(EntryObject* self, void* unused) {
    (void)unused;
    if (!(self->flags & FERROW_ENTRY_HAS_CREATION_TIME)) Py_RETURN_NONE;
    return nanoseconds(self->creationSeconds, self->creationNanoseconds);
}

/* The library's records carry no status-change time. */
static PyObject* entryNone(EntryObject* self, void* unused) {
    (void)self;
    (void)unused;
    Py_RETURN_NONE;
}

static PyObject* entryKind(EntryObject* self, void* unused) {
    (void)unused;
    PyObject* kind = kindString(self->kind);
    Py_INCREF(kind);
    return kind;
}

#define DETAIL_GETTER(function, detail, expression)              \
    static PyObject* function(EntryObject* self, void* unused) { \
        (void)unused;                                            \
        if (!(self->details & (detail))) Py_RETURN_NONE;         \
        return expression;                                       \
    }
DETAIL_GETTER(entryDevice, FERROW_DETAIL_IDENTITY, PyLong_FromUnsignedLongLong(self->device))
DETAIL_GETTER(entryInode, FERROW_DETAIL_IDENTITY, PyLong_FromUnsignedLongLong(self->inode))
DETAIL_GETTER(entryNlink, FERROW_DETAIL_LINK_COUNT, PyLong_FromUnsignedLongLong(self->linkCount))
DETAIL_GETTER(entryMode, FERROW_DETAIL_MODE, PyLong_FromUnsignedLong(self->mode))
DETAIL_GETTER(entryUid, FERROW_DETAIL_OWNER, PyLong_FromUnsignedLong(self->ownerId))
DETAIL_GETTER(entryGid, FERROW_DETAIL_OWNER, PyLong_FromUnsignedLong(self->groupId))
/* st_blocks counts 512-byte units whatever the device's block size. */
DETAIL_GETTER(entryBlocks, FERROW_DETAIL_ALLOCATED, PyLong_FromUnsignedLongLong(self->allocatedSize / 512))

static PyObject* entryLinkTarget(EntryObject* self, void* unused) {
    (void)unused;
    if (!self->linkTarget) Py_RETURN_NONE;
    Py_INCREF(self->linkTarget);
    return self->linkTarget;
}

static PyObject* entryLinkTargetKind(EntryObject* self, void* unused) {
    (void)unused;
    if (self->kind != FERROW_KIND_LINK || !(self->details & FERROW_DETAIL_LINK_TARGET) ||
        self->linkTargetKind == FERROW_KIND_LINK)
        Py_RETURN_NONE;
    PyObject* kind = kindString(self->linkTargetKind);
    Py_INCREF(kind);
    return kind;
}

static PyObject* entryIsKind(EntryObject* self, uint32_t kind) { return PyBool_FromLong(self->kind == kind); }
static PyObject* entryIsFile(EntryObject* self, PyObject* unused) {
    (void)unused;
    return entryIsKind(self, FERROW_KIND_FILE);
}
static PyObject* entryIsDir(EntryObject* self, PyObject* unused) {
    (void)unused;
    return entryIsKind(self, FERROW_KIND_DIRECTORY);
}
static PyObject* entryIsSymlink(EntryObject* self, PyObject* unused) {
    (void)unused;
    return entryIsKind(self, FERROW_KIND_LINK);
}

static PyObject* entryStat(EntryObject* self, PyObject* args, PyObject* keywords) {
    static char* names[] = {"follow_symlinks", NULL};
    int follow = 1;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|$p:stat", names, &follow)) return NULL;
    PyObject* path = entryPath(self, NULL);
    if (!path) return NULL;
    PyObject* callArguments = PyTuple_Pack(1, path);
    PyObject* callKeywords = Py_BuildValue("{s:O}", "follow_symlinks", follow ? Py_True : Py_False);
    PyObject* result = callArguments && callKeywords ? PyObject_Call(osStat, callArguments, callKeywords) : NULL;
    Py_DECREF(path);
    Py_XDECREF(callArguments);
    Py_XDECREF(callKeywords);
    return result;
}

static PyObject* entryRepr(EntryObject* self) {
    PyObject* path = entryPath(self, NULL);
    if (!path) return NULL;
    PyObject* text = PyUnicode_FromFormat("<ferrow.Entry %R>", path);
    Py_DECREF(path);
    return text;
}

static void entryDealloc(EntryObject* self) {
    Py_XDECREF(self->pathObject);
    Py_XDECREF(self->linkTarget);
    PyObject_Free(self);
}

static PyGetSetDef entryGetters[] = {
    {"path", (getter)entryPath, NULL, "The path: the root as given, joined with the names below it.", NULL},
    {"name", (getter)entryName, NULL, "The last component of the path.", NULL},
    {"parent", (getter)entryParent, NULL, "The directory that holds the entry, as os.path.dirname(path).", NULL},
    {"kind", (getter)entryKind, NULL,
     "'file', 'directory', 'symlink', 'fifo', 'socket', 'block_device', 'char_device' or 'other'.", NULL},
    {"mtime", (getter)entryMtime, NULL, "Last modification, in seconds since the epoch (float).", NULL},
    {"mtime_ns", (getter)entryMtimeNs, NULL, "Last modification, in nanoseconds since the epoch (int).", NULL},
    {"btime", (getter)entryBtime, NULL, "Birth time in seconds, or None where the file system keeps none.", NULL},
    {"btime_ns", (getter)entryBtimeNs, NULL, "Birth time in nanoseconds, or None.", NULL},
    {"ctime", (getter)entryNone, NULL, "Status change time: not reported by the library, always None.", NULL},
    {"ctime_ns", (getter)entryNone, NULL, "Status change time in nanoseconds: always None.", NULL},
    {"dev", (getter)entryDevice, NULL, "Device, with details={'inode'}; else None.", NULL},
    {"inode", (getter)entryInode, NULL, "Inode number, with details={'inode'}; else None.", NULL},
    {"nlink", (getter)entryNlink, NULL, "Number of hard links, with details={'nlink'}; else None.", NULL},
    {"mode", (getter)entryMode, NULL, "st_mode, with details={'mode'}; else None.", NULL},
    {"uid", (getter)entryUid, NULL, "Owner's user ID, with details={'uid'}; else None.", NULL},
    {"gid", (getter)entryGid, NULL, "Group ID, with details={'gid'}; else None.", NULL},
    {"blocks", (getter)entryBlocks, NULL, "512-byte blocks allocated, with details={'blocks'}; else None.", NULL},
    {"link_target", (getter)entryLinkTarget, NULL,
     "A symlink's own text, as os.readlink gives it, with details={'link_target'}; else None.", NULL},
    {"link_target_kind", (getter)entryLinkTargetKind, NULL,
     "The kind a symlink leads to, with details={'link_target'}; None when it leads nowhere.", NULL},
    {NULL},
};

static PyMemberDef entryMembers[] = {
    {"size", T_LONGLONG, offsetof(EntryObject, size), READONLY, "Size in bytes, as os.lstat's st_size."},
    {"depth", T_INT, offsetof(EntryObject, depth), READONLY, "1 for an entry of the root, 2 below it, and so on."},
    {NULL},
};

static PyMethodDef entryMethods[] = {
    {"__fspath__", (PyCFunction)entryPath, METH_NOARGS, "__fspath__($self, /)\n--\n\nThe path, for os.fspath."},
    {"is_file", (PyCFunction)entryIsFile, METH_NOARGS,
     "is_file($self, /)\n--\n\nWhether the entry is a regular file (links not followed)."},
    {"is_dir", (PyCFunction)entryIsDir, METH_NOARGS,
     "is_dir($self, /)\n--\n\nWhether the entry is a directory (links not followed)."},
    {"is_symlink", (PyCFunction)entryIsSymlink, METH_NOARGS,
     "is_symlink($self, /)\n--\n\nWhether the entry is a symbolic link."},
    {"stat", (PyCFunction)(void (*)(void))entryStat, METH_VARARGS | METH_KEYWORDS,
     "stat($self, /, *, follow_symlinks=True)\n--\n\nCalls os.stat on the path now, as os.DirEntry.stat does."},
    {NULL},
};

static PyTypeObject EntryType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "ferrow.Entry",
    .tp_basicsize = offsetof(EntryObject, path) + 1,
    .tp_itemsize = 1,
    .tp_dealloc = (destructor)entryDealloc,
    .tp_repr = (reprfunc)entryRepr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "One entry a walk found. Made by the walk only; os.fspath(entry) is its path.",
    .tp_methods = entryMethods,
    .tp_members = entryMembers,
    .tp_getset = entryGetters,
};

/* Returns the link's text, or NULL without an error when it cannot be read
 * (the link went away since it was listed). */
static PyObject* readLinkTarget(const char* path, int asBytes) {
    char stackBuffer[512];
    char* buffer = stackBuffer;
    size_t capacity = sizeof stackBuffer;
    PyObject* text = NULL;
    for (;;) {
        ssize_t length;
        PyThreadState* saved = PyEval_SaveThread();
        length = readlink(path, buffer, capacity);
        PyEval_RestoreThread(saved);
        if (length < 0) break;
        if ((size_t)length < capacity) {
            text = pathText(buffer, length, asBytes);
            break;
        }
        if (buffer != stackBuffer) PyMem_Free(buffer);
        capacity *= 4;
        buffer = PyMem_Malloc(capacity);
        if (!buffer) return PyErr_NoMemory();
    }
    if (buffer != stackBuffer) PyMem_Free(buffer);
    return text;
}

static EntryObject* makeEntry(const ferrow_entry* entry, int asBytes) {
    EntryObject* self = PyObject_NewVar(EntryObject, &EntryType, (Py_ssize_t)entry->path_length);
    if (!self) return NULL;
    memcpy(self->path, entry->path, (size_t)entry->path_length);
    self->path[entry->path_length] = '\0';
    self->pathObject = NULL;
    self->linkTarget = NULL;
    self->size = entry->size;
    self->lastWriteSeconds = entry->last_write_seconds;
    self->creationSeconds = entry->creation_seconds;
    self->device = entry->device;
    self->inode = entry->inode;
    self->linkCount = entry->link_count;
    self->allocatedSize = entry->allocated_size;
    self->lastWriteNanoseconds = entry->last_write_nanoseconds;
    self->creationNanoseconds = entry->creation_nanoseconds;
    self->kind = entry->kind;
    self->flags = entry->flags;
    self->details = entry->details;
    self->mode = entry->mode;
    self->ownerId = entry->owner_id;
    self->groupId = entry->group_id;
    self->linkTargetKind = entry->link_target_kind;
    self->depth = entry->depth;
    self->nameOffset = (int32_t)(entry->name - entry->path);
    self->folderLength = (int32_t)entry->folder_length;
    self->asBytes = (char)asBytes;
    if (entry->kind == FERROW_KIND_LINK && (entry->details & FERROW_DETAIL_LINK_TARGET)) {
        self->linkTarget = readLinkTarget(self->path, asBytes);
        if (!self->linkTarget && PyErr_Occurred()) {
            Py_DECREF(self);
            return NULL;
        }
    }
    return self;
}

/* ---- pattern matching -------------------------------------------------- */

/* A pattern is a run of uint32 operations that __init__.py compiles from an
 * fnmatch pattern: STAR; ANY; LITERAL unit; SET negated count lo hi ... with
 * `count` ranges. Units are code points for str patterns (a byte that is not
 * UTF-8 is U+DC80..U+DCFF, as surrogateescape decodes it) and bytes for bytes
 * patterns, so a name matches as fnmatch.fnmatchcase would match it. */
enum { kOpStar = 0, kOpAny = 1, kOpLiteral = 2, kOpSet = 3 };

typedef struct {
    uint32_t* operations;
    size_t length;
} Pattern;

typedef struct {
    Pattern* patterns;
    size_t count;
} PatternGroup; /* a name passes when any pattern of the group matches it */

static size_t operationLength(const uint32_t* operation) {
    switch (operation[0]) {
        case kOpLiteral:
            return 2;
        case kOpSet:
            return 3 + 2 * (size_t)operation[2];
        default:
            return 1;
    }
}

static int operationAccepts(const uint32_t* operation, uint32_t unit) {
    switch (operation[0]) {
        case kOpAny:
            return 1;
        case kOpLiteral:
            return operation[1] == unit;
        case kOpSet: {
            int inside = 0;
            for (uint32_t range = 0; range < operation[2] && !inside; ++range)
                inside = unit >= operation[3 + 2 * range] && unit <= operation[4 + 2 * range];
            return inside != (int)operation[1];
        }
        default:
            return 0;
    }
}

/* Greedy matching with one backtrack point at the last star: every other
 * operation takes exactly one unit, so this finds a match when one exists. */
static int patternMatches(const Pattern* pattern, const uint32_t* units, size_t unitCount) {
    const uint32_t* operations = pattern->operations;
    const size_t length = pattern->length;
    size_t at = 0, unit = 0, starAt = (size_t)-1, starUnit = 0;
    while (unit < unitCount) {
        if (at < length && operations[at] == kOpStar) {
            starAt = ++at;
            starUnit = unit;
        } else if (at < length && operationAccepts(operations + at, units[unit])) {
            at += operationLength(operations + at);
            ++unit;
        } else if (starAt != (size_t)-1) {
            at = starAt;
            unit = ++starUnit;
        } else {
            return 0;
        }
    }
    while (at < length && operations[at] == kOpStar) ++at;
    return at == length;
}

/* The code points of a UTF-8 name as Python's decoder with surrogateescape
 * gives them: each valid sequence one code point, each other byte 0xDC00 plus
 * the byte. */
static size_t decodeUnits(const unsigned char* bytes, size_t length, uint32_t* units) {
    size_t count = 0, at = 0;
    while (at < length) {
        const unsigned lead = bytes[at];
        size_t continuation = 0;
        uint32_t point = lead;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            point = lead & 0x07;
        } else if (lead >= 0x80) {
            units[count++] = 0xDC00 + lead;
            ++at;
            continue;
        }
        int valid = length - at > continuation;
        for (size_t next = 1; valid && next <= continuation; ++next) {
            const unsigned byte = bytes[at + next];
            valid = (byte & 0xC0) == 0x80;
            point = (point << 6) | (byte & 0x3F);
        }
        if (valid && continuation > 0) {
            const uint32_t smallest = continuation == 1 ? 0x80 : continuation == 2 ? 0x800 : 0x10000;
            valid = point >= smallest && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        }
        if (!valid) {
            units[count++] = 0xDC00 + lead;
            ++at;
            continue;
        }
        units[count++] = point;
        at += continuation + 1;
    }
    return count;
}

/* Whether a name passes every group; names on Linux are at most 255 bytes,
 * and a longer one is matched through the heap. */
static int namePasses(const PatternGroup* groups, size_t groupCount, const char* name, size_t length, int asBytes) {
    uint32_t stackUnits[256];
    uint32_t* units = length <= 256 ? stackUnits : PyMem_Malloc(length * sizeof(uint32_t));
    if (!units) return -1;
    size_t unitCount;
    if (asBytes) {
        for (size_t at = 0; at < length; ++at) units[at] = (unsigned char)name[at];
        unitCount = length;
    } else {
        unitCount = decodeUnits((const unsigned char*)name, length, units);
    }
    int passes = 1;
    for (size_t group = 0; group < groupCount && passes; ++group) {
        passes = 0;
        for (size_t index = 0; index < groups[group].count && !passes; ++index)
            passes = patternMatches(&groups[group].patterns[index], units, unitCount);
    }
    if (units != stackUnits) PyMem_Free(units);
    return passes;
}

static void freeGroup(PatternGroup* group) {
    for (size_t index = 0; index < group->count; ++index) PyMem_Free(group->patterns[index].operations);
    PyMem_Free(group->patterns);
    group->patterns = NULL;
    group->count = 0;
}

/* Reads a sequence of sequences of ints into `group`. */
static int readGroup(PyObject* source, PatternGroup* group) {
    PyObject* patterns = PySequence_Fast(source, "patterns must be a sequence");
    if (!patterns) return -1;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(patterns);
    group->patterns = PyMem_Calloc(count ? (size_t)count : 1, sizeof(Pattern));
    if (!group->patterns) {
        Py_DECREF(patterns);
        PyErr_NoMemory();
        return -1;
    }
    for (Py_ssize_t index = 0; index < count; ++index) {
        PyObject* operations = PySequence_Fast(PySequence_Fast_GET_ITEM(patterns, index), "a pattern must be ints");
        if (!operations) goto failed;
        const Py_ssize_t length = PySequence_Fast_GET_SIZE(operations);
        Pattern* pattern = &group->patterns[group->count++];
        pattern->operations = PyMem_Malloc((length ? (size_t)length : 1) * sizeof(uint32_t));
        pattern->length = (size_t)length;
        if (!pattern->operations) {
            Py_DECREF(operations);
            PyErr_NoMemory();
            goto failed;
        }
        for (Py_ssize_t at = 0; at < length; ++at) {
            const unsigned long value = PyLong_AsUnsignedLong(PySequence_Fast_GET_ITEM(operations, at));
            if (PyErr_Occurred()) {
                Py_DECREF(operations);
                goto failed;
            }
            pattern->operations[at] = (uint32_t)value;
        }
        Py_DECREF(operations);
    }
    Py_DECREF(patterns);
    return 0;
failed:
    Py_DECREF(patterns);
    freeGroup(group);
    return -1;
}

/* ---- worker callbacks -------------------------------------------------- */

/* A copy of one error the run went past, kept until the host's thread
 * reports it. */
typedef struct PendingError {
    struct PendingError* next;
    int32_t failure;
    int32_t code;
    int32_t systemError;
    Py_ssize_t pathLength;
    Py_ssize_t messageLength;
    char text[]; /* the path, then the message */
} PendingError;

/* What the callbacks on the workers read. The settings are written before
 * the run starts and only read while it runs; the error list and the
 * callable's failure have their own rules, given beside them. */
typedef struct {
    int32_t maxDepth; /* 0: no limit */
    int asBytes;
    char** excludedNames; /* names of directories not entered */
    size_t* excludedLengths;
    size_t excludedCount;
    PyObject* excludeCallable; /* called with the interpreter lock; NULL when none */
    /* The callable's exception, written with the interpreter lock held;
     * `callableFailed` lets a worker stop without taking the lock. */
    PyObject* callableException;
    int callableFailed;
    pthread_mutex_t errorLock;
    PendingError* errorsHead; /* with errorLock */
    PendingError** errorsTail;
    int errorsLost; /* with errorLock: an error could not be copied (memory ran out) */
} WorkerSettings;

/* The library's verdict that stops a run: neither DESCEND nor PRUNE. */
#define kStopRun 2

/* Set while this thread, one of the library's, runs the callable: a close()
 * from there may only cancel, since a search is not freed from its own
 * callback. */
static _Thread_local int inLibraryCallback;

static int directoryFilter(void* user, const ferrow_directory* directory) {
    WorkerSettings* settings = user;
    if (settings->maxDepth > 0 && directory->depth >= settings->maxDepth) return FERROW_PRUNE;
    for (size_t index = 0; index < settings->excludedCount; ++index)
        if (settings->excludedLengths[index] == (size_t)directory->name_length &&
            memcmp(settings->excludedNames[index], directory->name, (size_t)directory->name_length) == 0)
            return FERROW_PRUNE;
    if (!settings->excludeCallable) return FERROW_DESCEND;
    if (__atomic_load_n(&settings->callableFailed, __ATOMIC_ACQUIRE)) return kStopRun;
    /* A thread that takes the interpreter lock while the interpreter shuts
     * down is ended where it stands, which would unwind the library's
     * worker. The Walk is closed at exit before this can happen; this is a
     * second guard. */
    if (interpreterFinalizing()) return kStopRun;
    PyGILState_STATE state = PyGILState_Ensure();
    int verdict = kStopRun;
    if (!settings->callableFailed) {
        PyObject* path = pathText(directory->path, (Py_ssize_t)directory->path_length, settings->asBytes);
        inLibraryCallback = 1;
        PyObject* result = path ? PyObject_CallOneArg(settings->excludeCallable, path) : NULL;
        inLibraryCallback = 0;
        const int excluded = result ? PyObject_IsTrue(result) : -1;
        Py_XDECREF(path);
        Py_XDECREF(result);
        if (excluded < 0) {
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            PyErr_NormalizeException(&type, &value, &traceback);
            if (traceback) PyException_SetTraceback(value, traceback);
            Py_XDECREF(type);
            Py_XDECREF(traceback);
            settings->callableException = value;
            __atomic_store_n(&settings->callableFailed, 1, __ATOMIC_RELEASE);
        } else {
            verdict = excluded ? FERROW_PRUNE : FERROW_DESCEND;
        }
    }
    PyGILState_Release(state);
    return verdict;
}

static int errorCallback(void* user, const ferrow_error* error) {
    WorkerSettings* settings = user;
    const size_t textLength = (size_t)error->path_length + (size_t)error->message_length;
    PendingError* pending = malloc(sizeof(PendingError) + textLength);
    pthread_mutex_lock(&settings->errorLock);
    if (pending) {
        pending->next = NULL;
        pending->failure = error->failure;
        pending->code = error->code;
        pending->systemError = error->system_error;
        pending->pathLength = (Py_ssize_t)error->path_length;
        pending->messageLength = (Py_ssize_t)error->message_length;
        memcpy(pending->text, error->path, (size_t)error->path_length);
        memcpy(pending->text + error->path_length, error->message, (size_t)error->message_length);
        *settings->errorsTail = pending;
        settings->errorsTail = &pending->next;
    } else {
        settings->errorsLost = 1;
    }
    pthread_mutex_unlock(&settings->errorLock);
    return 0;
}

static PendingError* takeErrors(WorkerSettings* settings, int* lost) {
    pthread_mutex_lock(&settings->errorLock);
    PendingError* taken = settings->errorsHead;
    settings->errorsHead = NULL;
    settings->errorsTail = &settings->errorsHead;
    *lost = settings->errorsLost;
    settings->errorsLost = 0;
    pthread_mutex_unlock(&settings->errorLock);
    return taken;
}

/* ---- Walk -------------------------------------------------------------- */

typedef struct {
    PyObject_HEAD;
    ferrow_search* search; /* NULL once freed */
    const ferrow_entry* batch;
    uint32_t batchCount;
    uint32_t batchNext;
    uint32_t batchSize; /* the most entries one take brings */
    uint64_t taken;     /* entries taken so far */
    int advancing;      /* a thread is in __next__ */
    int closeRequested; /* close() came while another thread was advancing */
    WorkerSettings settings;
    PatternGroup groups[2]; /* the globs, then the extensions */
    size_t groupCount;
    PyObject* onerror; /* NULL: errors go to `errors` */
    PyObject* errors;  /* a list */
    PyObject* weakReferences;
} WalkObject;

static PyTypeObject WalkType;

static int codeIsRootFailure(int32_t failure) {
    return failure == FERROW_FAILURE_OPEN_ROOT || failure == FERROW_FAILURE_ROOT_NOT_DIRECTORY;
}

/* The errno of a failure, for OSError: the system's own where there is one. */
static int errnoOf(const PendingError* error) {
    if (error->systemError != 0) return error->systemError;
    switch (error->code) {
        case FERROW_ENOTFOUND:
            return ENOENT;
        case FERROW_ENOTDIR:
            return ENOTDIR;
        case FERROW_EACCES:
            return EACCES;
        default:
            return error->failure == FERROW_FAILURE_DIRECTORY_LOOP ? ELOOP : EIO;
    }
}

/* An OSError as os.scandir raises it: errno, strerror, filename. For a
 * failure with no path (a worker that did not start), the library's text is
 * the strerror. */
static PyObject* makeOSError(const PendingError* error, int asBytes) {
    const int number = errnoOf(error);
    PyObject* message = error->pathLength > 0 ? PyUnicode_FromString(strerror(number))
                                              : PyUnicode_FromStringAndSize(error->text, error->messageLength);
    PyObject* filename = error->pathLength > 0 ? pathText(error->text, error->pathLength, asBytes) : Py_None;
    if (filename == Py_None) Py_INCREF(filename);
    PyObject* exception =
        message && filename ? PyObject_CallFunction(PyExc_OSError, "iOO", number, message, filename) : NULL;
    Py_XDECREF(message);
    Py_XDECREF(filename);
    return exception;
}

/* Reports the errors the workers copied: a root's failure is raised, any
 * other goes to onerror or the list. -1 with an exception set when one is
 * raised. */
static int reportErrors(WalkObject* self) {
    int lost;
    PendingError* error = takeErrors(&self->settings, &lost);
    int status = 0;
    if (lost) {
        PyErr_SetString(PyExc_MemoryError, "an error of the walk could not be kept: memory ran out");
        status = -1;
    }
    while (error) {
        PendingError* next = error->next;
        if (status == 0) {
            PyObject* exception = makeOSError(error, self->settings.asBytes);
            if (!exception) {
                status = -1;
            } else if (codeIsRootFailure(error->failure)) {
                PyErr_SetObject((PyObject*)Py_TYPE(exception), exception);
                Py_DECREF(exception);
                status = -1;
            } else if (self->onerror) {
                PyObject* result = PyObject_CallOneArg(self->onerror, exception);
                Py_DECREF(exception);
                if (!result) status = -1;
                Py_XDECREF(result);
            } else {
                status = PyList_Append(self->errors, exception);
                Py_DECREF(exception);
            }
        }
        free(error);
        error = next;
    }
    return status;
}

/* Cancels and frees the search; the interpreter lock is released, since a
 * worker in the filter may be waiting for it. */
static void freeSearch(WalkObject* self) {
    ferrow_search* search = self->search;
    if (!search) return;
    self->search = NULL;
    self->batch = NULL;
    self->batchCount = self->batchNext = 0;
    PyThreadState* saved = PyEval_SaveThread();
    ferrow_search_free(search);
    PyEval_RestoreThread(saved);
}

static PyObject* raiseCode(WalkObject* self, int code, const char* what) {
    const char* detail = self->search ? ferrow_search_last_error(self->search) : "";
    PyErr_Format(code == FERROW_ENOMEM ? PyExc_MemoryError : PyExc_RuntimeError, "%s: %s%s%s", what,
                 ferrow_strerror(code), *detail ? ": " : "", detail);
    return NULL;
}

static void freeSettings(WalkObject* self) {
    WorkerSettings* settings = &self->settings;
    for (size_t index = 0; index < settings->excludedCount; ++index) PyMem_Free(settings->excludedNames[index]);
    PyMem_Free(settings->excludedNames);
    PyMem_Free(settings->excludedLengths);
    settings->excludedNames = NULL;
    settings->excludedLengths = NULL;
    settings->excludedCount = 0;
    int lost;
    for (PendingError* error = takeErrors(settings, &lost); error;) {
        PendingError* next = error->next;
        free(error);
        error = next;
    }
    for (size_t group = 0; group < self->groupCount; ++group) freeGroup(&self->groups[group]);
    self->groupCount = 0;
}

static int readExcludedNames(WalkObject* self, PyObject* names) {
    PyObject* sequence = PySequence_Fast(names, "exclude names must be a sequence of bytes");
    if (!sequence) return -1;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
    WorkerSettings* settings = &self->settings;
    settings->excludedNames = PyMem_Calloc(count ? (size_t)count : 1, sizeof(char*));
    settings->excludedLengths = PyMem_Calloc(count ? (size_t)count : 1, sizeof(size_t));
    if (!settings->excludedNames || !settings->excludedLengths) {
        Py_DECREF(sequence);
        PyErr_NoMemory();
        return -1;
    }
    for (Py_ssize_t index = 0; index < count; ++index) {
        char* bytes;
        Py_ssize_t length;
        if (PyBytes_AsStringAndSize(PySequence_Fast_GET_ITEM(sequence, index), &bytes, &length) < 0) {
            Py_DECREF(sequence);
            return -1;
        }
        char* copy = PyMem_Malloc(length ? (size_t)length : 1);
        if (!copy) {
            Py_DECREF(sequence);
            PyErr_NoMemory();
            return -1;
        }
        memcpy(copy, bytes, (size_t)length);
        settings->excludedNames[settings->excludedCount] = copy;
        settings->excludedLengths[settings->excludedCount++] = (size_t)length;
    }
    Py_DECREF(sequence);
    return 0;
}

/* Checks a configuring call; on failure raises ValueError with the
 * library's own explanation, which names what was wrong. */
static int configured(WalkObject* self, int code, const char* what) {
    if (code == FERROW_OK) return 0;
    const char* detail = ferrow_search_last_error(self->search);
    PyErr_Format(code == FERROW_ENOMEM ? PyExc_MemoryError : PyExc_ValueError, "%s: %s", what,
                 *detail ? detail : ferrow_strerror(code));
    return -1;
}

/* Walk(roots, as_bytes, options, ...): made by ferrow.walk and ferrow.find,
 * which check and convert the arguments; this only hands them on. */
static PyObject* walkNew(PyTypeObject* type, PyObject* args, PyObject* keywords) {
    static char* names[] = {"roots",
                            "as_bytes",
                            "workers",
                            "directories_in_flight",
                            "kinds",
                            "flags",
                            "details",
                            "batch_size",
                            "min_size",
                            "max_size",
                            "modified",
                            "created",
                            "name_tags",
                            "globs",
                            "library_globs",
                            "extensions",
                            "ignore_files",
                            "ignore_rules",
                            "max_depth",
                            "exclude_names",
                            "exclude_callable",
                            "onerror",
                            NULL};
    PyObject *roots, *modified, *created, *globs, *libraryGlobs, *extensions, *ignoreRules, *excludeNames;
    PyObject *excludeCallable, *onerror;
    int asBytes;
    unsigned int workers, inFlight, kinds, flags, details, batchSize;
    long long minSize, maxSize;
    const char *nameTags, *ignoreFiles;
    Py_ssize_t nameTagsLength, ignoreFilesLength;
    int maxDepth;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O!pIIIIIILLOOs#OOOs#OiOOO:Walk", names, &PyList_Type, &roots,
                                     &asBytes, &workers, &inFlight, &kinds, &flags, &details, &batchSize, &minSize,
                                     &maxSize, &modified, &created, &nameTags, &nameTagsLength, &globs, &libraryGlobs,
                                     &extensions, &ignoreFiles, &ignoreFilesLength, &ignoreRules, &maxDepth,
                                     &excludeNames, &excludeCallable, &onerror))
        return NULL;

    WalkObject* self = (WalkObject*)type->tp_alloc(type, 0);
    if (!self) return NULL;
    pthread_mutex_init(&self->settings.errorLock, NULL);
    self->settings.errorsTail = &self->settings.errorsHead;
    self->settings.asBytes = asBytes;
    self->settings.maxDepth = maxDepth;
    self->errors = PyList_New(0);
    if (!self->errors) goto failed;
    if (onerror != Py_None) {
        Py_INCREF(onerror);
        self->onerror = onerror;
    }
    if (excludeCallable != Py_None) {
        Py_INCREF(excludeCallable);
        self->settings.excludeCallable = excludeCallable;
    }
    if (readExcludedNames(self, excludeNames) < 0) goto failed;
    if (PySequence_Size(globs) > 0) {
        if (readGroup(globs, &self->groups[self->groupCount]) < 0) goto failed;
        ++self->groupCount;
    }
    if (PySequence_Size(extensions) > 0) {
        if (readGroup(extensions, &self->groups[self->groupCount]) < 0) goto failed;
        ++self->groupCount;
    }

    /* No root (max_depth=0): a walk that ends at once. */
    if (PyList_GET_SIZE(roots) == 0) return (PyObject*)self;
    int code = ferrow_search_new(&self->search);
    if (code != FERROW_OK) {
        self->search = NULL;
        raiseCode(self, code, "cannot make a search");
        goto failed;
    }
    ferrow_options options;
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.workers = workers;
    options.directories_in_flight = inFlight;
    options.kinds = kinds;
    options.flags = flags;
    options.details = details;
    options.batch_size = batchSize;
    self->batchSize = batchSize;
    options.min_size = minSize;
    options.max_size = maxSize;
    if (modified != Py_None) {
        if (!PyArg_ParseTuple(modified, "LILI", &options.last_write_range.from_seconds,
                              &options.last_write_range.from_nanoseconds, &options.last_write_range.until_seconds,
                              &options.last_write_range.until_nanoseconds))
            goto failed;
        options.flags |= FERROW_OPTION_LAST_WRITE_RANGE;
    }
    if (created != Py_None) {
        if (!PyArg_ParseTuple(created, "LILI", &options.creation_range.from_seconds,
                              &options.creation_range.from_nanoseconds, &options.creation_range.until_seconds,
                              &options.creation_range.until_nanoseconds))
            goto failed;
        options.flags |= FERROW_OPTION_CREATION_RANGE;
    }
    if (configured(self, ferrow_search_set_options(self->search, &options), "invalid options")) goto failed;
    for (Py_ssize_t index = 0; index < PyList_GET_SIZE(roots); ++index) {
        char* root;
        Py_ssize_t length;
        if (PyBytes_AsStringAndSize(PyList_GET_ITEM(roots, index), &root, &length) < 0) goto failed;
        code = ferrow_search_add_root(self->search, root, length);
        if (code == FERROW_EUTF8) {
            PyErr_Format(PyExc_ValueError, "cannot search %R: the library takes only roots that are valid UTF-8",
                         PyList_GET_ITEM(roots, index));
            goto failed;
        }
        if (configured(self, code, "invalid root")) goto failed;
    }
    if (configured(self, ferrow_search_set_name_tags(self->search, nameTags, nameTagsLength), "invalid tags"))
        goto failed;
    PyObject* librarySequence = PySequence_Fast(libraryGlobs, "library globs must be a sequence of bytes");
    if (!librarySequence) goto failed;
    for (Py_ssize_t index = 0; index < PySequence_Fast_GET_SIZE(librarySequence); ++index) {
        char* glob;
        Py_ssize_t length;
        if (PyBytes_AsStringAndSize(PySequence_Fast_GET_ITEM(librarySequence, index), &glob, &length) < 0 ||
            configured(self, ferrow_search_add_glob(self->search, glob, length), "invalid glob")) {
            Py_DECREF(librarySequence);
            goto failed;
        }
    }
    Py_DECREF(librarySequence);
    if (configured(self, ferrow_search_set_ignore_files(self->search, ignoreFiles, ignoreFilesLength),
                   "invalid ignore_files"))
        goto failed;
    PyObject* rulesSequence = PySequence_Fast(ignoreRules, "ignore rules must be a sequence of bytes");
    if (!rulesSequence) goto failed;
    for (Py_ssize_t index = 0; index < PySequence_Fast_GET_SIZE(rulesSequence); ++index) {
        char* rules;
        Py_ssize_t length;
        if (PyBytes_AsStringAndSize(PySequence_Fast_GET_ITEM(rulesSequence, index), &rules, &length) < 0 ||
            configured(self, ferrow_search_add_ignore_rules(self->search, rules, length), "invalid ignore_rules")) {
            Py_DECREF(rulesSequence);
            goto failed;
        }
    }
    Py_DECREF(rulesSequence);
    WorkerSettings* settings = &self->settings;
    if (settings->maxDepth > 0 || settings->excludedCount > 0 || settings->excludeCallable)
        if (configured(self, ferrow_search_set_directory_filter(self->search, directoryFilter, settings),
                       "cannot set the directory filter"))
            goto failed;
    if (configured(self, ferrow_search_set_error_callback(self->search, errorCallback, settings),
                   "cannot set the error callback"))
        goto failed;
    code = ferrow_search_start(self->search);
    if (code != FERROW_OK) {
        raiseCode(self, code, "cannot start the search");
        goto failed;
    }
    return (PyObject*)self;

failed:
    Py_DECREF(self);
    return NULL;
}

/* The entry passes the globs and extensions, which the library's globs only
 * narrowed down. */
static int entryPasses(WalkObject* self, const ferrow_entry* entry) {
    if (self->groupCount == 0) return 1;
    return namePasses(self->groups, self->groupCount, entry->name, (size_t)entry->name_length, self->settings.asBytes);
}

/* Ends the walk after a failure on the host's side: the exception that is
 * set stays set. */
static PyObject* abandon(WalkObject* self) {
    freeSearch(self);
    return NULL;
}

static PyObject* walkNext(WalkObject* self) {
    if (self->advancing) {
        PyErr_SetString(PyExc_ValueError, "the walk is already being advanced by another thread");
        return NULL;
    }
    for (;;) {
        while (self->batchNext < self->batchCount) {
            const ferrow_entry* entry = &self->batch[self->batchNext++];
            const int passes = entryPasses(self, entry);
            if (passes < 0) return PyErr_NoMemory();
            if (passes) return (PyObject*)makeEntry(entry, self->settings.asBytes);
        }
        if (!self->search) return NULL;

        const ferrow_entry* entries = NULL;
        uint32_t count = 0;
        int code;
        self->advancing = 1;
        for (;;) {
            ferrow_search* search = self->search;
            PyThreadState* saved = PyEval_SaveThread();
            code = ferrow_search_next(search, &entries, &count, kWaitMilliseconds);
            PyEval_RestoreThread(saved);
            /* The signal handlers run after every wait, the last one too: a
             * Ctrl-C that came before the run ended is never lost. */
            if (PyErr_CheckSignals() < 0 || reportErrors(self) < 0) {
                self->advancing = 0;
                return abandon(self);
            }
            if (code != FERROW_ETIMEDOUT || self->closeRequested) break;
        }
        if (code == FERROW_OK) {
            self->taken += count;
            self->batch = entries;
            self->batchCount = count;
            self->batchNext = 0;
        }
        self->advancing = 0;
        if (self->closeRequested) return abandon(self);
        if (code == FERROW_OK) continue;
        /* The run has ended: what it left is reported, then its result. */
        PyObject* callableException = self->settings.callableException;
        self->settings.callableException = NULL;
        if (callableException) {
            abandon(self);
            Py_INCREF(Py_TYPE(callableException));
            PyErr_Restore((PyObject*)Py_TYPE(callableException), callableException,
                          PyException_GetTraceback(callableException));
            return NULL;
        }
        if (code == FERROW_EITEROVER || code == FERROW_ECANCELED) return abandon(self);
        if (code == FERROW_ENOTFOUND || code == FERROW_ENOTDIR || code == FERROW_EACCES || code == FERROW_EIO) {
            /* A root's failure without its error record: not expected, but
             * still an OSError rather than a silent end. */
            const int number = code == FERROW_ENOTFOUND ? ENOENT
                               : code == FERROW_ENOTDIR ? ENOTDIR
                               : code == FERROW_EACCES  ? EACCES
                                                        : EIO;
            abandon(self);
            errno = number;
            return PyErr_SetFromErrno(PyExc_OSError);
        }
        raiseCode(self, code, "the search failed");
        return abandon(self);
    }
}

static PyObject* walkClose(WalkObject* self, PyObject* unused) {
    (void)unused;
    if (self->advancing || inLibraryCallback) {
        /* Another thread waits in ferrow_search_next with the interpreter
         * lock released, or this is the library's own thread: the search is
         * freed by the next __next__ or by dealloc. */
        self->closeRequested = 1;
        if (self->search) ferrow_search_cancel(self->search);
        Py_RETURN_NONE;
    }
    freeSearch(self);
    Py_RETURN_NONE;
}

static PyObject* walkEnter(WalkObject* self, PyObject* unused) {
    (void)unused;
    Py_INCREF(self);
    return (PyObject*)self;
}

static PyObject* walkExit(WalkObject* self, PyObject* args) {
    (void)args;
    PyObject* result = walkClose(self, NULL);
    if (!result) return NULL;
    Py_DECREF(result);
    Py_RETURN_FALSE;
}

static int walkTraverse(WalkObject* self, visitproc visit, void* arg) {
    Py_VISIT(self->onerror);
    Py_VISIT(self->errors);
    Py_VISIT(self->settings.excludeCallable);
    Py_VISIT(self->settings.callableException);
    return 0;
}

/* The search stops before the callable it may call goes. */
static int walkClear(WalkObject* self) {
    freeSearch(self);
    Py_CLEAR(self->onerror);
    Py_CLEAR(self->errors);
    Py_CLEAR(self->settings.excludeCallable);
    Py_CLEAR(self->settings.callableException);
    return 0;
}

static void walkDealloc(WalkObject* self) {
    PyObject_GC_UnTrack(self);
    if (self->weakReferences) PyObject_ClearWeakRefs((PyObject*)self);
    walkClear(self);
    freeSettings(self);
    pthread_mutex_destroy(&self->settings.errorLock);
    Py_TYPE(self)->tp_free((PyObject*)self);
}

static PyObject* walkIter(PyObject* self) {
    Py_INCREF(self);
    return self;
}

static PyObject* walkRunning(WalkObject* self, void* unused) {
    (void)unused;
    return PyBool_FromLong(self->search != NULL);
}

static PyMethodDef walkMethods[] = {
    {"close", (PyCFunction)walkClose, METH_NOARGS,
     "close($self, /)\n--\n\nStops the walk and joins its threads; the iterator then ends. Safe to call from any "
     "thread "
     "and more than once."},
    {"__enter__", (PyCFunction)walkEnter, METH_NOARGS, NULL},
    {"__exit__", (PyCFunction)walkExit, METH_VARARGS, NULL},
    {NULL},
};

static PyMemberDef walkMembers[] = {
    {"errors", T_OBJECT, offsetof(WalkObject, errors), READONLY,
     "The OSError of each directory that could not be read, when no onerror was given."},
    {NULL},
};

static PyGetSetDef walkGetters[] = {
    {"running", (getter)walkRunning, NULL, "Whether the search is still under way (threads alive).", NULL},
    {NULL},
};

static PyTypeObject WalkType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "ferrow.Walk",
    .tp_basicsize = sizeof(WalkObject),
    .tp_dealloc = (destructor)walkDealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .tp_doc = "An iterator over the entries of a running search; made by ferrow.walk and ferrow.find.",
    .tp_traverse = (traverseproc)walkTraverse,
    .tp_weaklistoffset = offsetof(WalkObject, weakReferences),
    .tp_clear = (inquiry)walkClear,
    .tp_iter = walkIter,
    .tp_iternext = (iternextfunc)walkNext,
    .tp_methods = walkMethods,
    .tp_members = walkMembers,
    .tp_getset = walkGetters,
    .tp_new = walkNew,
};

/* ---- module ------------------------------------------------------------ */

static PyObject* moduleLibraryVersion(PyObject* module, PyObject* unused) {
    (void)module;
    (void)unused;
    return PyLong_FromUnsignedLong(ferrow_version());
}

static PyMethodDef moduleMethods[] = {
    {"library_version", moduleLibraryVersion, METH_NOARGS, "The version of the library's C interface."},
    {NULL},
};

static struct PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT, "ferrow._ferrow", "The compiled part of ferrow; use the ferrow package.", -1, moduleMethods,
};

PyMODINIT_FUNC PyInit__ferrow(void) {
    if (ferrow_version() < FERROW_C_VERSION) {
        PyErr_Format(PyExc_ImportError, "libferrow's C interface is version %u; ferrow needs %d", ferrow_version(),
                     FERROW_C_VERSION);
        return NULL;
    }
    for (size_t index = 0; index < kKindCount; ++index) {
        kindStrings[index] = PyUnicode_InternFromString(kKindNames[index].name);
        if (!kindStrings[index]) return NULL;
    }
    PyObject* os = PyImport_ImportModule("os");
    if (!os) return NULL;
    osStat = PyObject_GetAttrString(os, "stat");
    Py_DECREF(os);
    if (!osStat) return NULL;
    if (PyType_Ready(&EntryType) < 0 || PyType_Ready(&WalkType) < 0) return NULL;
    PyObject* module = PyModule_Create(&moduleDefinition);
    if (!module) return NULL;
    if (PyModule_AddObjectRef(module, "Entry", (PyObject*)&EntryType) < 0 ||
        PyModule_AddObjectRef(module, "Walk", (PyObject*)&WalkType) < 0 ||
        PyModule_AddIntConstant(module, "MAX_DIRECTORIES_IN_FLIGHT", FERROW_MAX_DIRECTORIES_IN_FLIGHT) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
