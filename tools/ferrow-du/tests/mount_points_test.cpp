// Whether Linux's mount table shows a mount point strictly below a root: a
// walk that crosses one may meet a file system twice, so ferrow-du then keeps
// every linked file it met instead of forgetting those met through all
// their links.
#include "system/mount_points.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrow_du {
namespace {

TEST(MountPoints, AMountStrictlyBelowTheRootIsFound) {
    const std::string table =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 8:1 /srv/data /srv/bind rw - ext4 /dev/sda1 rw\n"
        "31 22 0:40 / /home/a\\040b rw - tmpfs tmpfs rw\n";
    struct Case {
        const char* root;
        bool found;
    } cases[] = {
        {"/", true},           // everything is below /
        {"/srv", true},        // a bind mount below
        {"/srv/bind", false},  // the mount point itself is the root
        {"/srv/bin", false},   // a prefix of the name, not a parent
        {"/home", true},       // a name with a space, escaped in the table
        {"/home/a b", false}, {"/usr", false},
    };
    for (const Case& c : cases) EXPECT_EQ(mountInfoHasMountPointBelow(table, c.root), c.found) << c.root;
}

}  // namespace
}  // namespace ferrow_du
