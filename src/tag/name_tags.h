// The name test of the file tag: extension (".txt"), prefix ("#read") and
// substring ("@port") tags, separated by spaces, compared without regard to
// ASCII case with the name trimmed of classic-locale whitespace.
#ifndef FERROW_TAG_NAME_TAGS_H
#define FERROW_TAG_NAME_TAGS_H

#include <ferrow/ferrow.h>

#include <string>
#include <string_view>

namespace ferrow {

// True when nameTagsEnabled is false, when the trimmed name is empty, or when
// any tag of nameTags accepts the name.
bool matchesNameTags(const FileTag& tag, const std::string& name);

// The same test on a bare tag list, for callers that hold the name as a view.
// Works in place: it neither copies nor allocates.
bool nameMatchesTagList(std::string_view tagList, std::string_view name);

}  // namespace ferrow

#endif  // FERROW_TAG_NAME_TAGS_H
