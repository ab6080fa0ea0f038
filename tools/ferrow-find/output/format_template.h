// The TEMPLATE of --format: text with placeholders, each replaced by a
// value of the result, and the line written as it is. The line only ever
// goes to the output; nothing of it reaches a shell or a command.
//
//   {}  {/}  {//}  {.}  {/.}   the path and its pieces, as -x has them
//   {size} {time} {kind} {mode} {owner} {group} {depth}
//   {{  }}                     a brace
//
// {time} is the last-write time in UTC ("YYYY-MM-DD HH:MM:SS", "-" when
// unknown), {mode} the ten characters of ls -l, {owner} and {group} names
// ("-" where the platform has none), {size} bytes (or as ls -h with --human).
#ifndef FERROW_FIND_OUTPUT_FORMAT_TEMPLATE_H
#define FERROW_FIND_OUTPUT_FORMAT_TEMPLATE_H

#include <string>

#include "output/owner_names.h"
#include "output/result_record.h"

namespace ferrow_find {

// False, with `reason`, for an unknown placeholder or a lone brace.
bool checkFormatTemplate(const std::string& formatTemplate, std::string& reason);

struct FormatSettings {
    bool toTerminal = false;  // the path pieces and names as a terminal may show them
    bool human = false;
};

// Appends `formatTemplate` (already checked) filled in for `record`, without
// a line end.
void appendFormatted(std::string& out, const std::string& formatTemplate, const ResultRecord& record,
                     const FormatSettings& settings, OwnerNames& owners);

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_FORMAT_TEMPLATE_H
