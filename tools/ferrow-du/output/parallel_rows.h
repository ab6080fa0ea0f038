// The rows' texts of a summed tree made on several threads, for trees whose
// rows are many (-a on a large tree): the tree is cut, in the order shown,
// into parts of about a few thousand entries; each part's rows are made on
// whichever thread is free, and the texts are handed on in the parts' order,
// so the output is byte for byte what one thread makes. A few parts ahead
// of the writer are made at a time, which bounds the texts held.
//
// With a top count the rows come from one walk (the largest need the whole
// tree): there is nothing to cut.
#ifndef FERROW_DU_OUTPUT_PARALLEL_ROWS_H
#define FERROW_DU_OUTPUT_PARALLEL_ROWS_H

#include <functional>
#include <string>

#include "output/usage_rows.h"

namespace ferrow_du {

// Hands `write` the texts of every row (appendRowText), in the order shown,
// made on up to `threads` threads of its own while the caller's thread
// writes them; `write` is called on the caller's thread only.
void writeRowTexts(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice,
                   const RowStyle& style, unsigned threads, const std::function<void(std::string& text)>& write);

}  // namespace ferrow_du

#endif  // FERROW_DU_OUTPUT_PARALLEL_ROWS_H
