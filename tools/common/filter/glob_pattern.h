// Shell patterns on bare names, by fnmatch's rules without its flags for
// paths: '*' matches any run of characters (a leading dot too), '?' one
// character, "[...]" one character of a set ("[!...]" or "[^...]" of its
// complement, with ranges "a-z"), and '\' makes the next character literal.
// A '[' without its ']' stands for itself. Characters are read as `encoding`
// says: UTF-8 code points by default (a byte that is not part of valid UTF-8
// counts as one character), or the characters of an ANSI code page. Case is
// folded for ASCII letters only, as the library's name tags do.
#ifndef FERROW_TOOLS_FILTER_GLOB_PATTERN_H
#define FERROW_TOOLS_FILTER_GLOB_PATTERN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/name_encoding.h"

namespace ferrow_tools {

bool globMatches(std::string_view pattern, std::string_view name, bool ignoreCase, const NameEncoding& encoding = {});

// The same on a relative path whose components are separated by '/' (-p):
// each component of the pattern matches one component of the path, so '*'
// and '?' never match a '/', and a component "**" matches any number of
// components, none too. Components are matched like the '*' of a name, going
// back only to the last "**", so the cost stays that of one pass per
// component pair.
bool globMatchesPath(std::string_view pattern, std::string_view path, bool ignoreCase,
                     const NameEncoding& encoding = {});

// The patterns a glob stands for once its alternatives are spelled out:
// "{a,b}" is "a" or "b" ("*.{jpg,png}": "*.jpg" and "*.png"), groups may
// nest, and the patterns keep the order they are written in. A '{' without
// its '}', one inside "[...]" or after a backslash is a literal, and so is a ','
// outside a group. False when the alternatives would be more than
// kMaxGlobAlternatives, which no pattern a user writes reaches.
constexpr std::size_t kMaxGlobAlternatives = 4096;
bool globAlternatives(std::string_view pattern, std::vector<std::string>& alternatives,
                      const NameEncoding& encoding = {});

// Whether a glob holds a '/' outside "[...]" (escaped or not), which only a
// path can match, never a bare name.
bool globHoldsSlash(std::string_view pattern, const NameEncoding& encoding = {});

// Whether a pattern asks for case by holding an upper-case ASCII letter (the
// smart case of -g); in a regular expression (`regular`) a letter after a
// backslash, such as \S or \W, or within \p{...}, is not one.
bool patternHoldsUpperCase(std::string_view pattern, bool regular);

// The literal text every matching name begins with, and the one it ends with
// ("*.txt": "" and ".txt"; "core*": "core" and ""; a pattern without any
// wildcard: the whole name for both).
struct GlobLiterals {
    std::string prefix;
    std::string suffix;
};
GlobLiterals globLiterals(std::string_view pattern, const NameEncoding& encoding = {});

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_FILTER_GLOB_PATTERN_H
