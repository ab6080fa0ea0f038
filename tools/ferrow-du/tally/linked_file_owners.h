// Which path a file with several hard links counts under: of all the links
// one walk meets, the first in name order (paths compared name by name,
// each name by its bytes, as a walk that reads every directory sorted would
// meet them first). The threads decide only the order in which the links
// arrive, never the owner, so every run attributes the file the same way.
//
// Each file waits here until its owner is known: when all its links have
// been met (where no link can be met twice, see InodeSet), or at the end of
// the walk. The candidates held are those of files met in part, which a
// breadth-first walk of copied trees keeps few.
//
// Where the walk does not read link counts (Windows, where each count costs
// an open of the file), any file may have other links: each path waits until
// the end of the walk, about 90 bytes a file and its name, and the paths are
// then sorted by identity once. Only the paths of an identity met more than
// once have their counts read, and only those that have other links share
// it: under Wine a link to a file is listed as the file itself, and a
// volume may give two files one identity. A walk meets its files either all
// with their counts or all without.
//
// Not thread-safe: used under the library's delivery lock.
#ifndef FERROW_DU_TALLY_LINKED_FILE_OWNERS_H
#define FERROW_DU_TALLY_LINKED_FILE_OWNERS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tally/file_store.h"
#include "tally/inode_set.h"

namespace ferrow_du {

struct DirectoryUsage;

// Where one link of a file was met, and what the file counts.
struct LinkPlace {
    DirectoryUsage* folder = nullptr;
    KeptFile kept;  // its record in folder->files, when files are kept
    std::uint64_t apparentBytes = 0;
    std::uint64_t diskBytes = 0;
    std::int64_t lastWriteSeconds = 0;
};

// Whether `a` comes before `b` name by name: a separator sorts before every
// byte of a name, so "a/z" comes before "a-b".
bool comesFirstInNameOrder(std::string_view a, std::string_view b);
// The same of the paths folderA + nameA and folderB + nameB, unjoined.
bool comesFirstInNameOrder(std::string_view folderA, std::string_view nameA, std::string_view folderB,
                           std::string_view nameB);

class LinkedFileOwners {
public:
    using Settle = std::function<void(const InodeKey& key, std::uint64_t linkCount, const LinkPlace& owner)>;
    // Files met without their link counts: the links of the file at the
    // path `folder` + `name`, 0 when they cannot be read; and the paths that
    // share a file with others, each with the file's number of links.
    struct UncountedLinks {
        std::function<std::uint64_t(std::string_view folder, std::string_view name)> read;
        std::function<void(const LinkPlace& path, std::uint64_t linkCount)> shared;
    };

    // `forgetsFilesMetWhole`: a file's links can each be met once only, so
    // its owner is known when the last is met. `settle` hears each owner.
    // Without `uncounted.read`, the paths of one identity are taken for the
    // links of one file, whose link count is then the number of them.
    LinkedFileOwners(bool forgetsFilesMetWhole, Settle settle, UncountedLinks uncounted = {})
        : forgets_(forgetsFilesMetWhole), settle_(std::move(settle)), uncounted_(std::move(uncounted)) {}

    // One link, at the path `folder` + `name`; `folder` (the directory's path
    // and a separator) must live as long as this set, since a candidate keeps
    // it instead of a copy of its path.
    void meet(const InodeKey& key, std::uint64_t linkCount, std::string_view folder, std::string_view name,
              const LinkPlace& place);
    // One path of a file whose link count is unknown: settled at the end of
    // the walk. `folder` and `name` must both live as long as this set.
    void meetUncounted(const InodeKey& key, std::string_view folder, std::string_view name, const LinkPlace& place);
    // At the end of the walk: the owners of the files not yet settled.
    void settleAll();

private:
    struct Candidate {
        InodeKey key;
        std::string_view folder;
        std::string name;  // kept when the candidate is freed, so that its room is reused
        LinkPlace place;
        std::uint64_t linkCount = 0;
        std::uint64_t linksLeft = 0;
    };
    // The files of one directory mostly have neighbouring inodes and come
    // together, so candidates are found through blocks of 64 consecutive
    // inodes, as InodeSet finds its files: one lookup in the map for a run
    // of files, where a key per file would miss the cache for nearly every
    // one.
    static constexpr unsigned kBlockBits = 6;
    struct BlockKey {
        std::uint64_t device = 0;
        std::uint64_t firstInode = 0;
        bool operator==(const BlockKey& other) const {
            return device == other.device && firstInode == other.firstInode;
        }
    };
    struct BlockHash {
        std::size_t operator()(const BlockKey& key) const { return InodeKeyHash()({key.device, key.firstInode}); }
    };
    struct Block {
        std::uint32_t candidates[1u << kBlockBits] = {};  // an index into candidates_ and 1; 0: none
        std::uint32_t held = 0;
    };
    void settle(Block& block, unsigned index, std::uint32_t candidate);
    void settleUncounted();
    // The paths [first, end) of one identity, each a link of one file.
    void settleLinks(std::size_t first, std::size_t end, std::uint64_t linkCount);

    // A path met by meetUncounted: no lookup per file, since none can be
    // settled before the end. A deque, so that growing never holds two
    // copies of a list as long as the walk's files.
    struct UncountedPath {
        InodeKey key;
        std::string_view folder;
        std::string_view name;
        LinkPlace place;
    };

    const bool forgets_;
    const Settle settle_;
    const UncountedLinks uncounted_;
    std::unordered_map<BlockKey, Block, BlockHash> blocks_;
    std::vector<Candidate> candidates_;
    std::vector<std::uint32_t> freeCandidates_;
    std::deque<UncountedPath> uncountedPaths_;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_LINKED_FILE_OWNERS_H
