/* A host written in C99 that uses only <ferrow/ferrow_c.h>: it makes a small
 * tree in the directory it is given (which must be empty), then walks it,
 * counts, stops after N entries, prunes a directory, pulls, and checks that
 * bad input gets its code. Prints what failed and exits 1, or exits 0. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <ferrow/ferrow_c.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <direct.h>
/* _mkdir takes no mode, unlike mkdir. Both return 0 on success, which add_directory relies on. */
#define make_directory(path) _mkdir(path)
/* A string literal and not a variable, so that the compiler joins it with its neighbours: "a"
   SEPARATOR "skip" becomes one path. */
#define SEPARATOR "\\"
#else
#include <sys/stat.h>
#define make_directory(path) mkdir(path, 0755)
#define SEPARATOR "/"
#endif

/* A failed check only counts and lets the program go on, so one run reports every failure it
   reaches; main turns the count into the exit code. */
static int failures = 0;

static void check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "c_host: failed: %s\n", what);
        ++failures;
    }
}

/* Filled by main before anything else uses it, and unchanged from then on. */
static char root[1024];

/* The root has at most 1023 characters, so a buffer of 1200 leaves room for the separator, a
   relative path of up to 175 characters and the terminator. Anything longer would be cut off. */
static void path_of(char* out, size_t size, const char* relative) {
    snprintf(out, size, "%s%s%s", root, SEPARATOR, relative);
}

static void add_directory(const char* relative) {
    char path[1200];
    path_of(path, sizeof path, relative);
    /* Creating a directory that already exists fails, which is why the host must be given an empty
       one. */
    check(make_directory(path) == 0, relative);
}

static void add_file(const char* relative) {
    char path[1200];
    FILE* file;
    path_of(path, sizeof path, relative);
    file = fopen(path, "w");
    check(file != NULL, relative);
    if (file) {
        /* Six bytes and no newline, so text mode does not change the length on any platform.
           count_entry expects exactly this size. */
        fputs("ferrow", file);
        fclose(file);
    }
}

/* Twenty files, three of them below a directory named "skip". */
static void make_tree(void) {
    char name[64];
    int index;
    /* Parents come before their children, since each call creates a single level. */
    add_directory("a");
    add_directory("b");
    add_directory("a" SEPARATOR "skip");
    add_directory("b" SEPARATOR "deep");
    /* 10 files here, then 5, 3 and 2 make the 20 that walk and pull expect; without the 3 below
       "skip" 17 remain. A change here must be carried over to those checks. */
    for (index = 0; index < 10; ++index) {
        snprintf(name, sizeof name, "a" SEPARATOR "f%d.txt", index);
        add_file(name);
    }
    for (index = 0; index < 5; ++index) {
        snprintf(name, sizeof name, "b" SEPARATOR "f%d.dat", index);
        add_file(name);
    }
    for (index = 0; index < 3; ++index) {
        snprintf(name, sizeof name, "a" SEPARATOR "skip" SEPARATOR "s%d.txt", index);
        add_file(name);
    }
    add_file("b" SEPARATOR "deep" SEPARATOR "d0.bin");
    add_file("b" SEPARATOR "deep" SEPARATOR "d1.bin");
}

struct counter {
    int entries;
    int stop_after; /* 0: never */
    int bad_entries;
};

/* Any nonzero result stops the run, and the entry that causes it is already counted: with
   stop_after 7 the first six calls return 0 and the seventh returns 1. */
static int count_entry(void* user, const ferrow_entry* entry) {
    struct counter* counter = (struct counter*)user;
    if (entry->name_length <= 0 || entry->size != 6 || entry->kind != FERROW_KIND_FILE ||
        memcmp(entry->path, root, strlen(root)) != 0)
        ++counter->bad_entries;
    ++counter->entries;
    return counter->stop_after != 0 && counter->entries == counter->stop_after;
}

/* The length is compared first, so memcmp never reads past a shorter name, and a longer one such
   as "skipped" does not match. */
static int prune_skip(void* user, const ferrow_directory* directory) {
    (void)user;
    return directory->name_length == 4 && memcmp(directory->name, "skip", 4) == 0 ? FERROW_PRUNE : FERROW_DESCEND;
}

/* Returns a search that has its options and the root but no callbacks. The caller must free it. */
static ferrow_search* new_search(unsigned workers) {
    ferrow_search* search = NULL;
    ferrow_options options;
    check(ferrow_search_new(&search) == FERROW_OK, "ferrow_search_new");
    check(ferrow_options_init(&options, FERROW_OPTIONS_VERSION) == FERROW_OK, "ferrow_options_init");
    options.workers = workers;
    check(ferrow_search_set_options(search, &options) == FERROW_OK, "ferrow_search_set_options");
    check(ferrow_search_add_root(search, root, -1) == FERROW_OK, "ferrow_search_add_root");
    return search;
}

/* Runs one search three times, which also checks that it can be reused after a stop. The entry
   callback is set once and stays in force; only the counter is reset between runs. */
static void walk(unsigned workers) {
    struct counter counter = {0, 0, 0};
    ferrow_search* search = new_search(workers);
    ferrow_search_set_entry_callback(search, count_entry, &counter);
    check(ferrow_search_run(search) == FERROW_OK, "a walk ends well");
    check(counter.entries == 20, "a walk counts 20 files");
    check(counter.bad_entries == 0, "every entry is a 6-byte file below the root");

    counter.entries = 0;
    counter.stop_after = 7;
    check(ferrow_search_run(search) == FERROW_ESTOPPED, "a stop from the callback ends the run");
    check(counter.entries == 7, "a stop after 7 entries delivers 7");

    counter.entries = 0;
    counter.stop_after = 0;
    /* Added only now, so the two runs before it see the whole tree. */
    ferrow_search_set_directory_filter(search, prune_skip, NULL);
    check(ferrow_search_run(search) == FERROW_OK, "a pruned walk ends well");
    check(counter.entries == 17, "a pruned walk counts 17 files");
    check(ferrow_search_free(search) == FERROW_OK, "ferrow_search_free");
}

/* Takes batches with no entry callback set. Any code but FERROW_OK ends the loop, so the check
   after it is what tells a proper end from an error or a timeout. */
static void pull(void) {
    ferrow_search* search = new_search(4);
    const ferrow_entry* entries = NULL;
    uint32_t count = 0;
    int total = 0;
    int code;
    check(ferrow_search_start(search) == FERROW_OK, "ferrow_search_start");
    while ((code = ferrow_search_next(search, &entries, &count, 5000)) == FERROW_OK) total += (int)count;
    check(code == FERROW_EITEROVER, "a pull ends with FERROW_EITEROVER");
    check(total == 20, "a pull takes 20 files");
    ferrow_search_free(search);
}

static void bad_input(void) {
    ferrow_search* search = new_search(2);
    ferrow_options options;
    char file_root[1200];
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.version = 99;
    check(ferrow_search_set_options(search, &options) == FERROW_EVERSION, "a wrong version");
    /* Initialised again to undo the wrong version, so that the size is the only thing left to
       refuse. */
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.size = 8;
    check(ferrow_search_set_options(search, &options) == FERROW_EINVAL, "a record too short");
    /* 0xC0 cannot occur in valid UTF-8; these two bytes are an overlong form of the slash. */
    check(ferrow_search_add_root(search, "\xC0\xAF", 2) == FERROW_EUTF8, "invalid UTF-8");
    check(ferrow_search_run(NULL) == FERROW_EINVAL, "a null search");
    check(strlen(ferrow_search_last_error(search)) > 0, "a last message");
    /* Drops the good root that new_search added, so that the file is the only root of the next
       run. */
    ferrow_search_clear_roots(search);
    path_of(file_root, sizeof file_root, "a" SEPARATOR "f0.txt");
    ferrow_search_add_root(search, file_root, -1);
    check(ferrow_search_run(search) == FERROW_ENOTDIR, "a root that is a file");
    ferrow_search_free(search);
}

int main(int argc, char** argv) {
    /* The length check keeps one byte for the terminator, which the strcpy below needs. Wrong
       usage exits with 2, apart from the 1 of a failed check. */
    if (argc != 2 || strlen(argv[1]) >= sizeof root) {
        fprintf(stderr, "usage: c_host EMPTY-DIRECTORY\n");
        return 2;
    }
    strcpy(root, argv[1]);
    check(ferrow_version() >= FERROW_C_VERSION, "the library serves this header");
    /* Must come before the walks, and bad_input also uses one of its files as a root. */
    make_tree();
    walk(1);
    walk(16);
    pull();
    bad_input();
    if (failures == 0) printf("c_host: ok\n");
    return failures == 0 ? 0 : 1;
}
