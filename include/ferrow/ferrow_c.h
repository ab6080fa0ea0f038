/* ferrow: a multi-threaded directory tree search, as a C interface.
 *
 * Any compiler and any language with a foreign-function interface can use
 * this header: it is C99 (and C++), and no C++ type crosses it. A search is a
 * handle the library makes and frees; what is set on one search never
 * reaches another, and any number of searches run at once.
 *
 *   ferrow_search* search;
 *   ferrow_options options;
 *   ferrow_search_new(&search);
 *   ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
 *   options.workers = 4;
 *   ferrow_search_set_options(search, &options);
 *   ferrow_search_add_root(search, "/srv/data", -1);
 *   ferrow_search_set_entry_callback(search, on_entry, &my_state);
 *   int code = ferrow_search_run(search);    (blocks; FERROW_OK at the end)
 *   ferrow_search_free(search);
 *
 * Rules of the whole interface:
 * - Every function returns FERROW_OK (0) or a negative FERROW_E... code;
 *   ferrow_strerror names a code, ferrow_search_last_error tells what went
 *   wrong in the last failed call on a handle. Nothing unwinds across this
 *   interface: a failure inside the library becomes a code.
 * - Strings are UTF-8 with an explicit length in bytes; a negative length
 *   means the string ends at its first NUL. Text the library hands out is not
 *   NUL-terminated: use its length.
 * - On Windows too, whatever the process's code page: roots are read as
 *   UTF-8, and every path and name is the UTF-8 form of the file system's
 *   own UTF-16 name, exact (never an 8.3 short name; trailing dots and
 *   spaces kept, so open it through the "\\?\" form of its absolute path).
 *   A name that is not valid UTF-16 (an unpaired surrogate) is WTF-8: each
 *   such surrogate is the three-byte form of its value, and the entry has
 *   FERROW_ENTRY_PATH_WTF8. Such a path given back as a root opens the same
 *   directory. On Linux a name is the file system's bytes, unchanged.
 * - Records hold fixed-width fields only and are passed by pointer. The
 *   options record begins with its version and size and only grows at its
 *   end; records the library hands out only grow at their end.
 * - Every callback takes the user pointer given with it. Entries, batches,
 *   directories and errors handed to a callback are borrowed: valid during
 *   the call only (copy what you keep).
 * - A search's entry, batch and error callbacks run on the library's worker
 *   threads (the error callback also on the thread in ferrow_search_run),
 *   one call at a time for that search; callbacks of different searches may
 *   run at the same time. The directory filter runs on the workers too, and
 *   its calls overlap.
 * - From inside its own callbacks a search may be cancelled; running,
 *   starting, freeing or configuring it from there returns FERROW_EBUSY.
 *
 * Each function says from which threads it may be called.
 */
#ifndef FERROW_FERROW_C_H
#define FERROW_FERROW_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(FERROW_BUILDING_LIBRARY)
#define FERROW_C_EXPORT __declspec(dllexport)
#elif defined(FERROW_STATIC)
#define FERROW_C_EXPORT
#else
#define FERROW_C_EXPORT __declspec(dllimport)
#endif
#else
#define FERROW_C_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface the header describes; ferrow_version gives
 * the library's, which is at least this for a library that serves the
 * header. */
#define FERROW_C_VERSION 1
FERROW_C_EXPORT uint32_t ferrow_version(void); /* any thread */

/* Result codes. */
#define FERROW_OK 0
#define FERROW_EINVAL (-1)     /* a null handle or pointer, or a value out of range */
#define FERROW_EBUSY (-2)      /* a run is under way, or the call came from the search's own callback */
#define FERROW_ENOMEM (-3)     /* memory ran out */
#define FERROW_ENOTFOUND (-4)  /* the root does not exist */
#define FERROW_ENOTDIR (-5)    /* the root is not a directory */
#define FERROW_EACCES (-6)     /* the root may not be listed */
#define FERROW_EIO (-7)        /* the root cannot be listed for another reason */
#define FERROW_ECANCELED (-8)  /* ferrow_search_cancel stopped the run */
#define FERROW_ESTOPPED (-9)   /* a callback returned non-zero and stopped the run */
#define FERROW_ETIMEDOUT (-10) /* ferrow_search_next: no entry came in time */
#define FERROW_EITEROVER (-11) /* ferrow_search_next: the run ended and every entry was taken */
#define FERROW_EVERSION (-12)  /* a record's version is not one this library knows */
#define FERROW_EUTF8 (-13)     /* a string is not valid UTF-8 */
#define FERROW_EINTERNAL (-14) /* an unexpected failure inside the library */

/* The text of a code, such as "invalid argument"; never null, static. Any
 * thread. */
FERROW_C_EXPORT const char* ferrow_strerror(int code);

/* The kind of an entry, one bit each, for ferrow_options.kinds. */
#define FERROW_KIND_FILE 0x01u
#define FERROW_KIND_DIRECTORY 0x02u
#define FERROW_KIND_LINK 0x04u /* on Windows also a junction */
#define FERROW_KIND_FIFO 0x08u
#define FERROW_KIND_SOCKET 0x10u
#define FERROW_KIND_BLOCK_DEVICE 0x20u
#define FERROW_KIND_CHARACTER_DEVICE 0x40u
#define FERROW_KIND_OTHER 0x80u
#define FERROW_KIND_ALL 0xFFu
#define FERROW_KIND_ALL_BUT_DIRECTORIES (FERROW_KIND_ALL & ~FERROW_KIND_DIRECTORY)

/* Entry details to read, for ferrow_options.details (ferrow_entry.details
 * says which were read). */
#define FERROW_DETAIL_IDENTITY 0x01u    /* device and inode (volume serial and file ID) */
#define FERROW_DETAIL_LINK_COUNT 0x02u  /* hard links */
#define FERROW_DETAIL_MODE 0x04u        /* st_mode (Linux) */
#define FERROW_DETAIL_OWNER 0x08u       /* owner and group IDs (Linux) */
#define FERROW_DETAIL_ALLOCATED 0x10u   /* bytes allocated on the device */
#define FERROW_DETAIL_LINK_TARGET 0x20u /* the kind a link points to */
#define FERROW_DETAIL_ALL 0x3Fu

/* Switches, for ferrow_options.flags. */
#define FERROW_OPTION_SHOW_HIDDEN 0x01u                  /* list names that begin with a dot */
#define FERROW_OPTION_ONE_FILE_SYSTEM 0x02u              /* do not descend into another file system */
#define FERROW_OPTION_FOLLOW_LINKS 0x04u                 /* follow links; a loop is reported, not descended */
#define FERROW_OPTION_BREADTH_FIRST 0x08u                /* with several workers, the oldest directory first */
#define FERROW_OPTION_GIT_IGNORE_ONLY_IN_WORK_TREE 0x10u /* read .gitignore only inside a git work tree */
#define FERROW_OPTION_LAST_WRITE_RANGE 0x20u             /* apply last_write_range */
#define FERROW_OPTION_CREATION_RANGE 0x40u               /* apply creation_range */
#define FERROW_OPTION_IGNORE_CASE 0x80u /* ignore rules match either letter case (git's core.ignorecase) */

/* A time range: from `from` (inclusive) until `until` (exclusive), each in
 * seconds since 1970-01-01 00:00:00 UTC and nanoseconds. An entry without
 * that time fails the range. */
typedef struct ferrow_time_range {
    int64_t from_seconds;
    int64_t until_seconds;
    uint32_t from_nanoseconds;
    uint32_t until_nanoseconds;
} ferrow_time_range;

#define FERROW_OPTIONS_VERSION 1

/* The most directories_in_flight a search takes. */
#define FERROW_MAX_DIRECTORIES_IN_FLIGHT 128u

/* The settings of a search. Make it with ferrow_options_init, change the
 * fields you want, and pass it to ferrow_search_set_options. */
typedef struct ferrow_options {
    uint32_t version; /* FERROW_OPTIONS_VERSION of the header the host was built with */
    uint32_t size;    /* sizeof(ferrow_options) of that header; set by ferrow_options_init */
    uint32_t workers; /* worker threads, 1..16; default 16 */
    /* Directories listed at once on a cold tree, 0 to
     * FERROW_MAX_DIRECTORIES_IN_FLIGHT: the run uses
     * max(workers, directories_in_flight) threads while reading is slow.
     * Default 0. */
    uint32_t directories_in_flight;
    uint32_t kinds;      /* FERROW_KIND_ bits delivered; default FERROW_KIND_ALL_BUT_DIRECTORIES */
    uint32_t flags;      /* FERROW_OPTION_ bits; default 0 */
    uint32_t details;    /* FERROW_DETAIL_ bits; default 0 */
    uint32_t batch_size; /* entries per batch (batch callback, ferrow_search_next), 1..65536; default 256 */
    int64_t min_size;    /* bytes, inclusive; default 0 */
    int64_t max_size;    /* bytes, inclusive; default INT64_MAX */
    ferrow_time_range last_write_range;
    ferrow_time_range creation_range;
} ferrow_options;

/* Fills `options` with the defaults of `version` (FERROW_OPTIONS_VERSION).
 * FERROW_EVERSION for a version this library does not know. Any thread. */
FERROW_C_EXPORT int ferrow_options_init(ferrow_options* options, uint32_t version);

/* Flags of an entry, in ferrow_entry.flags. */
#define FERROW_ENTRY_HAS_LAST_WRITE_TIME 0x01u
#define FERROW_ENTRY_HAS_CREATION_TIME 0x02u
/* The path is not valid UTF-8: on Linux a name is whatever bytes the file
 * system holds, and they are passed on unchanged. */
#define FERROW_ENTRY_PATH_NOT_UTF8 0x04u
/* Windows: the path is WTF-8, not UTF-8: a name in it holds an unpaired
 * surrogate, written as the three bytes of its value (U+D800 is ED A0 80);
 * converted back to UTF-16 so, it is the file system's exact name. Never
 * set together with FERROW_ENTRY_PATH_NOT_UTF8. */
#define FERROW_ENTRY_PATH_WTF8 0x08u

/* One delivered entry; borrowed. */
typedef struct ferrow_entry {
    const char* path;      /* folder followed by name */
    const char* name;      /* the last name of path (points into it) */
    int64_t path_length;   /* bytes */
    int64_t name_length;   /* bytes */
    int64_t folder_length; /* path[0 .. folder_length) is the folder, with its separator */
    int64_t size;          /* bytes */
    int64_t last_write_seconds;
    int64_t creation_seconds;
    uint64_t device;         /* with FERROW_DETAIL_IDENTITY */
    uint64_t inode;          /* with FERROW_DETAIL_IDENTITY */
    uint64_t link_count;     /* with FERROW_DETAIL_LINK_COUNT */
    uint64_t allocated_size; /* with FERROW_DETAIL_ALLOCATED */
    uint32_t last_write_nanoseconds;
    uint32_t creation_nanoseconds;
    uint32_t kind;    /* one FERROW_KIND_ bit */
    uint32_t flags;   /* FERROW_ENTRY_ bits */
    int32_t depth;    /* 1 for an entry of the root */
    uint32_t details; /* FERROW_DETAIL_ bits read */
    uint32_t mode;    /* with FERROW_DETAIL_MODE */
    uint32_t owner_id;
    uint32_t group_id;
    uint32_t link_target_kind; /* with FERROW_DETAIL_LINK_TARGET; FERROW_KIND_LINK when it points nowhere */
} ferrow_entry;

/* A subdirectory offered to the directory filter; borrowed. */
typedef struct ferrow_directory {
    const char* path;
    const char* name;
    int64_t path_length;
    int64_t name_length;
    int32_t depth;  /* 1 for a subdirectory of the root */
    uint32_t flags; /* FERROW_ENTRY_PATH_NOT_UTF8 or FERROW_ENTRY_PATH_WTF8 */
} ferrow_directory;

/* What a failure was about, in ferrow_error.failure. */
#define FERROW_FAILURE_OPEN_ROOT 1
#define FERROW_FAILURE_ROOT_NOT_DIRECTORY 2
#define FERROW_FAILURE_OPEN_DIRECTORY 3 /* its subtree is skipped */
#define FERROW_FAILURE_READ_DIRECTORY 4 /* the rest of it is skipped */
#define FERROW_FAILURE_READ_DETAILS 5   /* the entry is skipped */
#define FERROW_FAILURE_START_WORKER 6   /* the run goes on with the other workers */
#define FERROW_FAILURE_DIRECTORY_LOOP 7 /* a followed link leads above itself */
#define FERROW_FAILURE_READ_IGNORE_FILE 8

/* A failure the run met and went past; borrowed. */
typedef struct ferrow_error {
    const char* path; /* empty for FERROW_FAILURE_START_WORKER */
    const char* message;
    int64_t path_length;
    int64_t message_length;
    int32_t failure;      /* FERROW_FAILURE_ */
    int32_t code;         /* the failure as a FERROW_E code, such as FERROW_EACCES */
    int32_t system_error; /* errno, or the Win32 error code */
    uint32_t flags;       /* FERROW_ENTRY_PATH_NOT_UTF8 or FERROW_ENTRY_PATH_WTF8 */
} ferrow_error;

/* Callbacks. A non-zero return stops the run: no further entry, batch or
 * error reaches the host, and the run returns FERROW_ESTOPPED. */
typedef int (*ferrow_entry_callback)(void* user, const ferrow_entry* entry);
typedef int (*ferrow_batch_callback)(void* user, const ferrow_entry* entries, uint32_t count);
typedef int (*ferrow_error_callback)(void* user, const ferrow_error* error);
/* Returns FERROW_DESCEND or FERROW_PRUNE (the directory is not opened, and
 * still delivered when directories are asked for); any other value stops
 * the run. */
#define FERROW_DESCEND 0
#define FERROW_PRUNE 1
typedef int (*ferrow_directory_filter)(void* user, const ferrow_directory* directory);

typedef struct ferrow_search ferrow_search;

/* Makes a search with the default options, no root and no callback. Any
 * thread. */
FERROW_C_EXPORT int ferrow_search_new(ferrow_search** out);

/* Cancels a run under way, waits until it has ended (no callback runs
 * after this returns) and frees the search. A null search is FERROW_OK.
 * Any thread but the search's own callbacks (FERROW_EBUSY); the handle is
 * gone once it returns, so no other call on it may race with it. */
FERROW_C_EXPORT int ferrow_search_free(ferrow_search* search);

/* The configuring calls: each replaces its setting for every later run.
 * FERROW_EBUSY while a run is under way. One thread at a time. */
FERROW_C_EXPORT int ferrow_search_set_options(ferrow_search* search, const ferrow_options* options);
/* Adds a root; the roots are searched one after the other. An empty root
 * is the current directory. On Windows the root may be WTF-8, as a path the
 * search handed out with FERROW_ENTRY_PATH_WTF8. */
FERROW_C_EXPORT int ferrow_search_add_root(ferrow_search* search, const char* path, int64_t length);
FERROW_C_EXPORT int ferrow_search_clear_roots(ferrow_search* search);
/* Space-separated name tags: ".ext" (name ends with it), "#text" (begins
 * with it), "@text" (contains it), ASCII case ignored; empty passes every
 * name. */
FERROW_C_EXPORT int ferrow_search_set_name_tags(ferrow_search* search, const char* tags, int64_t length);
/* Adds a glob on the name ('*', '?', [a-z], backslash escapes); with globs,
 * an entry is delivered when its name matches any of them. FERROW_EINVAL
 * for a glob that can never match. */
FERROW_C_EXPORT int ferrow_search_add_glob(ferrow_search* search, const char* glob, int64_t length);
FERROW_C_EXPORT int ferrow_search_clear_globs(ferrow_search* search);
/* Ignore files read in every directory, names separated by spaces (such as
 * ".gitignore .ignore"); git's rules. Empty reads none. */
FERROW_C_EXPORT int ferrow_search_set_ignore_files(ferrow_search* search, const char* names, int64_t length);
/* Adds rules, written as an ignore file is, over the whole tree. */
FERROW_C_EXPORT int ferrow_search_add_ignore_rules(ferrow_search* search, const char* rules, int64_t length);
FERROW_C_EXPORT int ferrow_search_clear_ignore_rules(ferrow_search* search);
/* With `apply` non-zero, each git repository the run meets (the work tree a
 * root lies in, and each one found below it) also gets its own
 * .git/info/exclude and `global_rules` (the text of git's global excludes
 * file), both below its .gitignore files as git ranks them; below a nested
 * repository its own replace the outer one's. 0 turns it off (the default). */
FERROW_C_EXPORT int ferrow_search_set_repository_excludes(ferrow_search* search, int32_t apply,
                                                          const char* global_rules, int64_t length);

/* Delivery: an entry callback or a batch callback (setting one clears the
 * other); a null callback clears it. A run without either, and not started
 * with ferrow_search_start, only counts nothing. */
FERROW_C_EXPORT int ferrow_search_set_entry_callback(ferrow_search* search, ferrow_entry_callback callback, void* user);
FERROW_C_EXPORT int ferrow_search_set_batch_callback(ferrow_search* search, ferrow_batch_callback callback, void* user);
FERROW_C_EXPORT int ferrow_search_set_directory_filter(ferrow_search* search, ferrow_directory_filter filter,
                                                       void* user);
FERROW_C_EXPORT int ferrow_search_set_error_callback(ferrow_search* search, ferrow_error_callback callback, void* user);

/* Runs the search over every root and returns when it has ended: FERROW_OK,
 * FERROW_ECANCELED, FERROW_ESTOPPED, or the first root's own failure
 * (FERROW_ENOTFOUND, FERROW_ENOTDIR, ...; the other roots are still
 * searched). No callback runs after it returns. FERROW_EBUSY while another
 * run is under way. Any thread but the search's own callbacks. */
FERROW_C_EXPORT int ferrow_search_run(ferrow_search* search);

/* The pull form, for a host that iterates instead of being called:
 * ferrow_search_start begins the run on a thread of the library and
 * returns at once; ferrow_search_next then hands over the entries gathered
 * since the last call, at most batch_size of them, waiting up to
 * `timeout_ms` milliseconds (negative: as long as it takes) for one. It
 * returns FERROW_OK with *count > 0, FERROW_ETIMEDOUT, or at the end the
 * run's result: FERROW_EITEROVER for a run that ended well, else its code.
 * The entries are valid until the next call of ferrow_search_next,
 * ferrow_search_start or ferrow_search_free. The entry and batch callbacks
 * are not called; the filter and the error callback are, if set. The run
 * waits for the host while batch_size entries wait for it. Call both from
 * one host thread at a time, never from the search's callbacks. */
FERROW_C_EXPORT int ferrow_search_start(ferrow_search* search);
FERROW_C_EXPORT int ferrow_search_next(ferrow_search* search, const ferrow_entry** entries, uint32_t* count,
                                       int32_t timeout_ms);

/* Stops the run under way, or the next one when none is: the cancel is
 * kept until the run it stopped returns FERROW_ECANCELED. No new callback
 * call begins after it returns. Any thread, including the search's own
 * callbacks. */
FERROW_C_EXPORT int ferrow_search_cancel(ferrow_search* search);

/* What went wrong in the last failed call on `search`, or "" after none;
 * the text stays valid until this thread calls ferrow_search_last_error
 * again. Any thread. */
FERROW_C_EXPORT const char* ferrow_search_last_error(const ferrow_search* search);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* FERROW_FERROW_C_H */
