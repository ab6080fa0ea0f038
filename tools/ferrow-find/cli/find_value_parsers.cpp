/*
 * Checks the values of the permission, sort and name-tag options, and turns the first two into the
 * form the options record holds. The functions share no state: each fills the caller's reason on
 * refusal and clears it on success. The tag checks convert nothing; they decide whether a text may
 * enter the space-separated tag list.
 */
#include "cli/find_value_parsers.h"

#include <cstddef>
#include <cstring>

namespace ferrow_find {

// Strips the optional form marker, then reads octal digits or symbolic clauses into one mask. The
// reason is set up front so that every early return carries it. test.form, and in the octal case
// test.bits, may already be changed when false comes back, so callers should pass a scratch
// PermissionTest, as setPermission does.
bool parsePermission(const std::string& value, PermissionTest& test, std::string& reason) {
    reason = "expected a mode in octal (644) or symbols (u+x,g=rw), after - for all of its bits or / for any";
    std::string mode = value;
    test.form = PermissionTest::Form::exact;
    if (!mode.empty() && (mode[0] == '-' || mode[0] == '/')) {
        test.form = mode[0] == '-' ? PermissionTest::Form::all : PermissionTest::Form::any;
        mode.erase(0, 1);
    }
    if (mode.empty()) return false;
    // 8 and 9 enter the octal branch only to be refused there. At most four digits keep the value
    // within 07777; 644 builds up as 6, then 6*8+4 = 52, then 52*8+4 = 420, which is octal 0644.
    if ((mode[0] >= '0' && mode[0] <= '9')) {
        if (mode.size() > 4) return false;
        test.bits = 0;
        for (char c : mode) {
            if (c < '0' || c > '7') return false;
            test.bits = test.bits * 8 + static_cast<std::uint32_t>(c - '0');
        }
        reason.clear();
        return true;
    }
    // Symbols as chmod reads them, applied to no bits at all.
    std::uint32_t bits = 0;
    std::size_t at = 0;
    // The end position is still let in, so that a trailing comma ("u+x,") runs one more round and
    // fails for want of an operator. In "u+x,g=rw" the first clause gives 0100 and the second adds
    // 0060, together 0160.
    while (at <= mode.size()) {
        std::uint32_t who = 0;
        for (; at < mode.size() && std::strchr("ugoa", mode[at]) != nullptr; ++at)
            who |= mode[at] == 'u' ? 04700u : mode[at] == 'g' ? 02070u : mode[at] == 'o' ? 01007u : 07777u;
        if (who == 0) who = 07777u;
        if (at >= mode.size() || std::strchr("+-=", mode[at]) == nullptr) return false;
        // One clause may chain operators for the same who: u=rw-w sets 0600, then takes 0200 away
        // and leaves 0400.
        while (at < mode.size() && std::strchr("+-=", mode[at]) != nullptr) {
            const char op = mode[at++];
            std::uint32_t perms = 0;
            for (; at < mode.size() && std::strchr("rwxst", mode[at]) != nullptr; ++at)
                perms |= mode[at] == 'r'   ? 0444u
                         : mode[at] == 'w' ? 0222u
                         : mode[at] == 'x' ? 0111u
                         : mode[at] == 's' ? 06000u
                                           : 01000u;
            // The who mask also selects among the special bits: s stands for 06000, so u+s keeps
            // 04000 and g+s keeps 02000.
            perms &= who;
            if (op == '+') bits |= perms;
            if (op == '-') bits &= ~perms;
            if (op == '=') bits = (bits & ~who) | perms;
        }
        if (at == mode.size()) break;
        if (mode[at] != ',') return false;
        ++at;
    }
    test.bits = bits;
    reason.clear();
    return true;
}

bool parseSortKey(const std::string& value, SortKey& key, std::string& reason) {
    static const struct {
        const char* word;
        SortKey key;
    } kKeys[] = {{"name", SortKey::name}, {"path", SortKey::path}, {"size", SortKey::size}, {"time", SortKey::time}};
    for (const auto& candidate : kKeys)
        if (value == candidate.word) {
            key = candidate.key;
            reason.clear();
            return true;
        }
    reason = "expected name, path, size or time";
    return false;
}

bool checkTagText(const std::string& value, bool isExtension, std::string& reason) {
    // addTag strips an extension's leading dot before calling, so "-e ." arrives here as an empty
    // value.
    if (value.empty()) {
        reason = "the value is empty";
        return false;
    }
    if (isExtension && value.find(',') != std::string::npos) {
        reason = "an extension cannot contain a comma: give one extension to each -e (-e txt -e c)";
        return false;
    }
    if (value.find(' ') != std::string::npos) {
        reason = "a name tag cannot contain a space, since spaces separate the tags of the list";
        return false;
    }
    reason.clear();
    return true;
}

bool checkTagList(const std::string& value, std::string& reason) {
    bool anyTag = false;
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t end = value.find(' ', start);
        const std::string tag = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Leading, trailing and doubled spaces give empty pieces, which are skipped; anyTag tells
        // a list of nothing but spaces from a usable one.
        if (!tag.empty()) {
            const char kind = tag[0];
            if (tag.size() < 2 || (kind != '.' && kind != '#' && kind != '@')) {
                reason = "'" + tag + "' matches no name: a tag is .EXT, #PREFIX or @TEXT";
                return false;
            }
            if (kind == '.' && tag.find(',') != std::string::npos) {
                reason = "'" + tag + "': an extension cannot contain a comma; tags are separated by spaces";
                return false;
            }
            anyTag = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!anyTag) {
        reason = "the list holds no tag";
        return false;
    }
    reason.clear();
    return true;
}

}  // namespace ferrow_find
