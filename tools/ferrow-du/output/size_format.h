// Sizes written as du writes them, so that `sort -h` and `sort -n` read
// them: "4.0K", "12M" (-h, powers of 1024, rounded up as du rounds), "5.0k"
// (--si, powers of 1000), or a count of blocks, rounded up, with the unit
// written after it when -B named a unit without a number ("-BM": "12M").
#ifndef FERROW_DU_OUTPUT_SIZE_FORMAT_H
#define FERROW_DU_OUTPUT_SIZE_FORMAT_H

#include <cstdint>
#include <string>

#include "cli/du_command_line.h"

namespace ferrow_du {

std::string sizeText(std::uint64_t bytes, const SizeUnit& unit);

}  // namespace ferrow_du

#endif  // FERROW_DU_OUTPUT_SIZE_FORMAT_H
