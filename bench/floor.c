/*
 * floor: the kernel's own cost of listing a tree, the figure every search is
 * measured against.
 *
 *   floor [-n] [-b] [-x] [-c] [-t THREADS] ROOT
 *
 * THREADS threads (default 16) share one last-in, first-out stack of
 * directory paths guarded by one mutex, as the library's workers do. A thread
 * takes a directory, opens it, reads it with getdents64 into a 64 KiB buffer,
 * pushes every subdirectory and calls fstatat once per file, relative to the
 * directory's descriptor (the size and times a search needs). Names that
 * begin with a dot are skipped, files and directories alike, as the library
 * skips them, so both do the same work. Nothing is printed, nothing is
 * allocated per file, no record is built: what is left is the system calls
 * and the shared stack, the least any search that reports sizes and times
 * must pay.
 *
 *   -n  no stat: only list (the floor for a search whose name test refuses
 *       most files, which then need no stat at all)
 *   -b  open each directory below the root as the library does, with openat2
 *       relative to the root's descriptor, refusing links in any component
 *       (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS): the price of that safety
 *   -x  statx for the type, size, last-write and birth times, as the library
 *       asks, instead of fstatat (which has no birth time): the kernel's
 *       share of the creation time the records carry
 *   -c  print the number of files and directories at the end (to check that
 *       the floor sees the same tree as the search it is compared with)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kBufferSize = 64 * 1024 };

static pthread_mutex_t stackLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t workAvailable = PTHREAD_COND_INITIALIZER;
static char** stack;
static size_t stackSize, stackCapacity;
static int busyThreads;
static int done;
static int statFiles = 1;
static int openBeneath = 0;
static int statxFiles = 0;
static int rootDirectory = -1;
static size_t rootPrefixLength;            /* the root and its separator */
static uint64_t fileCount, directoryCount; /* under stackLock */

/* Called with stackLock held. */
static void push(char* path) {
    if (stackSize == stackCapacity) {
        stackCapacity = stackCapacity ? 2 * stackCapacity : 1024;
        stack = realloc(stack, stackCapacity * sizeof *stack);
        if (!stack) abort();
    }
    stack[stackSize++] = path;
}

static char* joinPath(const char* directory, size_t directoryLength, const char* name) {
    const size_t nameLength = strlen(name);
    char* path = malloc(directoryLength + 1 + nameLength + 1);
    if (!path) abort();
    memcpy(path, directory, directoryLength);
    path[directoryLength] = '/';
    memcpy(path + directoryLength + 1, name, nameLength + 1);
    return path;
}

static int openDirectory(const char* path) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (!openBeneath || strlen(path) < rootPrefixLength) return open(path, flags);
    struct open_how how = {.flags = flags, .resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS};
    return (int)syscall(SYS_openat2, rootDirectory, path + rootPrefixLength, &how, sizeof how);
}

static void listDirectory(char* path, char* buffer) {
    const int fd = openDirectory(path);
    if (fd < 0) return;
    const size_t pathLength = strlen(path);
    uint64_t files = 0, directories = 0;
    long used;
    while ((used = syscall(SYS_getdents64, fd, buffer, kBufferSize)) > 0) {
        for (long offset = 0; offset < used;) {
            const struct dirent64* entry = (const struct dirent64*)(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;
            int isDirectory = entry->d_type == DT_DIR;
            struct stat details;
            if (entry->d_type == DT_UNKNOWN) {
                if (fstatat(fd, entry->d_name, &details, AT_SYMLINK_NOFOLLOW) != 0) continue;
                isDirectory = S_ISDIR(details.st_mode);
            } else if (!isDirectory && statFiles) {
                if (statxFiles) {
                    struct statx extended;
                    statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                          STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &extended);
                } else {
                    fstatat(fd, entry->d_name, &details, AT_SYMLINK_NOFOLLOW);
                }
            }
            if (isDirectory) {
                char* subdirectory = joinPath(path, pathLength, entry->d_name);
                pthread_mutex_lock(&stackLock);
                push(subdirectory);
                pthread_mutex_unlock(&stackLock);
                pthread_cond_signal(&workAvailable);
                ++directories;
            } else {
                ++files;
            }
        }
    }
    close(fd);
    pthread_mutex_lock(&stackLock);
    fileCount += files;
    directoryCount += directories;
    pthread_mutex_unlock(&stackLock);
}

static void* worker(void* unused) {
    (void)unused;
    char* buffer = malloc(kBufferSize);
    if (!buffer) abort();
    pthread_mutex_lock(&stackLock);
    for (;;) {
        if (done) break;
        if (stackSize == 0) {
            if (busyThreads == 0) {
                done = 1;
                pthread_cond_broadcast(&workAvailable);
                break;
            }
            pthread_cond_wait(&workAvailable, &stackLock);
            continue;
        }
        char* path = stack[--stackSize];
        ++busyThreads;
        pthread_mutex_unlock(&stackLock);
        listDirectory(path, buffer);
        free(path);
        pthread_mutex_lock(&stackLock);
        --busyThreads;
    }
    pthread_mutex_unlock(&stackLock);
    free(buffer);
    return NULL;
}

int main(int argc, char** argv) {
    int threads = 16, printCounts = 0, option;
    while ((option = getopt(argc, argv, "nbxct:")) != -1) {
        switch (option) {
            case 'n':
                statFiles = 0;
                break;
            case 'b':
                openBeneath = 1;
                break;
            case 'x':
                statxFiles = 1;
                break;
            case 'c':
                printCounts = 1;
                break;
            case 't':
                threads = atoi(optarg);
                break;
            default:
                goto usage;
        }
    }
    if (optind != argc - 1 || threads < 1 || threads > 256) goto usage;

    const char* root = argv[optind];
    size_t rootLength = strlen(root);
    while (rootLength > 1 && root[rootLength - 1] == '/') --rootLength;
    char* rootCopy = strndup(root, rootLength);
    if (!rootCopy) abort();
    push(rootCopy);
    rootDirectory = open(rootCopy, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    rootPrefixLength = rootLength + 1;

    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    if (!ids) abort();
    for (int i = 0; i < threads; ++i)
        if (pthread_create(&ids[i], NULL, worker, NULL) != 0) abort();
    for (int i = 0; i < threads; ++i) pthread_join(ids[i], NULL);
    if (printCounts)
        printf("%llu files, %llu directories\n", (unsigned long long)fileCount, (unsigned long long)directoryCount);
    free(ids);
    free(stack);
    return 0;
usage:
    fprintf(stderr, "usage: floor [-n] [-b] [-c] [-t THREADS] ROOT\n");
    return 2;
}
