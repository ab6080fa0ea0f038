// The browser's view apart from the terminal, on a tree that grows as a
// walk's does: the cursor stays on the top line until the user moves it,
// then follows the entry it is on as the order changes; going in and back
// out returns to the directory left.
#include "browse/browser_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrow_du {
namespace {

std::string selectedLine(BrowserView& view) {
    for (const BrowserLine& line : view.lines(80, 10, "walking"))
        if (line.selected) return line.text;
    return "";
}

TEST(BrowserView, TheCursorFollowsThePickedEntryAsTheTreeGrows) {
    DirectoryUsage root, left, right;
    root.name = "/r";
    for (DirectoryUsage* child : {&left, &right}) {
        child->parent = &root;
        child->depth = 1;
        root.children.push_back(child);
    }
    left.name = "left";
    right.name = "right";
    left.diskBytes = 200;
    right.diskBytes = 100;
    std::mutex treeLock;
    BrowserView view(root, &treeLock, false);
    EXPECT_NE(selectedLine(view).find(" left/"), std::string::npos);

    // Not picked yet: the cursor stays on the largest entry.
    right.diskBytes = 300;
    EXPECT_NE(selectedLine(view).find(" right/"), std::string::npos);

    // Picked: it stays on left/ as right/ grows and left/ passes it again.
    ASSERT_TRUE(view.act(BrowserAction::down));
    EXPECT_NE(selectedLine(view).find(" left/"), std::string::npos);
    left.diskBytes = 400;
    EXPECT_NE(selectedLine(view).find(" left/"), std::string::npos);
    EXPECT_EQ(view.lines(80, 10, "")[1].text.find(">"), 0u);

    // In and back out: the cursor is on the directory left.
    ASSERT_TRUE(view.act(BrowserAction::down));
    ASSERT_TRUE(view.act(BrowserAction::enter));
    EXPECT_NE(view.lines(80, 10, "")[0].text.find("/r/right"), std::string::npos);
    ASSERT_TRUE(view.act(BrowserAction::leave));
    EXPECT_NE(selectedLine(view).find(" right/"), std::string::npos);
    EXPECT_FALSE(view.act(BrowserAction::quit));
}

}  // namespace
}  // namespace ferrow_du
