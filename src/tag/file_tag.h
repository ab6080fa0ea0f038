// The whole-tag test: the master switch, then the name tags, the last-write
// range, the creation range and the size range, stopping at the first test
// that fails.
#ifndef FERROW_TAG_FILE_TAG_H
#define FERROW_TAG_FILE_TAG_H

#include <ferrow/ferrow.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow {

bool matchesFileTag(const FileTag& tag, const std::string& name, std::int64_t size, const std::string& lastWriteTime,
                    const std::string& creationTime);

// The part of matchesFileTag that needs the name alone. The search asks it
// before it reads a file's times and size, which a refused name never needs.
bool fileTagAdmitsName(const FileTag& tag, std::string_view name);

// The rest of matchesFileTag, for a name that fileTagAdmitsName accepted.
bool matchesFileTagDetails(const FileTag& tag, std::int64_t size, std::string_view lastWriteTime,
                           std::string_view creationTime);

}  // namespace ferrow

#endif  // FERROW_TAG_FILE_TAG_H
