// The SIZE words of du's -B and -t: a whole number, a unit, or both
// ("512", "K", "4M", "1MB"). K, M, G, T, P and E (and KiB, MiB, ...) are
// powers of 1024; KB, MB, GB, ... powers of 1000; k is K. Nothing here
// prints; a refused word fills `reason`, which completes "-B 'WORD': ...".
#ifndef FERROW_DU_CLI_DU_SIZE_WORDS_H
#define FERROW_DU_CLI_DU_SIZE_WORDS_H

#include <cstdint>
#include <string>

#include "cli/du_command_line.h"

namespace ferrow_du {

// -B: the block size, and the unit written after each count when the word
// names a unit without a number, as du writes "-BM" sizes as "12M".
bool parseBlockSize(const std::string& word, SizeUnit& unit, std::string& reason);

// -t: a size, negative for "at most".
bool parseThreshold(const std::string& word, std::int64_t& threshold, std::string& reason);

}  // namespace ferrow_du

#endif  // FERROW_DU_CLI_DU_SIZE_WORDS_H
