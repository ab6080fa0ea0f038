/* c_interface_host pull|batch ROOT [WORKERS [BATCH]]: counts the files below
 * ROOT and sums their sizes through the C interface, either in its pull form
 * (ferrow_search_start and ferrow_search_next, as the Python package takes
 * its entries) or through a batch callback on the workers. It is the C
 * baseline of bench/python_compare.py; it prints "FILES BYTES". */
#include <ferrow/ferrow_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    uint64_t files;
    int64_t bytes;
} Tally;

static int countBatch(void* user, const ferrow_entry* entries, uint32_t count) {
    Tally* tally = user;
    for (uint32_t index = 0; index < count; ++index) tally->bytes += entries[index].size;
    tally->files += count;
    return 0;
}

static int pull(ferrow_search* search, Tally* tally) {
    int code = ferrow_search_start(search);
    if (code != FERROW_OK) return code;
    for (;;) {
        const ferrow_entry* entries;
        uint32_t count;
        code = ferrow_search_next(search, &entries, &count, 20);
        if (code == FERROW_ETIMEDOUT) continue;
        if (code != FERROW_OK) break;
        countBatch(tally, entries, count);
    }
    return code == FERROW_EITEROVER ? FERROW_OK : code;
}

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "pull") != 0 && strcmp(argv[1], "batch") != 0)) {
        fprintf(stderr, "usage: c_interface_host pull|batch ROOT [WORKERS [BATCH]]\n");
        return 2;
    }
    ferrow_search* search;
    ferrow_options options;
    Tally tally = {0, 0};
    if (ferrow_search_new(&search) != FERROW_OK) return 1;
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.workers = argc > 3 ? (uint32_t)atoi(argv[3]) : 16;
    options.batch_size = argc > 4 ? (uint32_t)atoi(argv[4]) : 4096;
    options.kinds = FERROW_KIND_FILE;
    options.flags = FERROW_OPTION_SHOW_HIDDEN;
    int code = ferrow_search_set_options(search, &options);
    if (code == FERROW_OK) code = ferrow_search_add_root(search, argv[2], -1);
    if (code == FERROW_OK && strcmp(argv[1], "batch") == 0) {
        code = ferrow_search_set_batch_callback(search, countBatch, &tally);
        if (code == FERROW_OK) code = ferrow_search_run(search);
    } else if (code == FERROW_OK) {
        code = pull(search, &tally);
    }
    ferrow_search_free(search);
    if (code != FERROW_OK) {
        fprintf(stderr, "c_interface_host: %s\n", ferrow_strerror(code));
        return 1;
    }
    printf("%llu %lld\n", (unsigned long long)tally.files, (long long)tally.bytes);
    return 0;
}
