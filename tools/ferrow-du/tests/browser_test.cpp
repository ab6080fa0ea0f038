// The browser as a user drives it: ferrow-du -i (and -f on its own export)
// in a tmux pane of a tmux server of the test's own, keys sent with
// send-keys and the screen read with capture-pane. Each step waits for a
// condition on the pane, polled up to a bound, and prints the pane when it
// fails. du is the oracle of the sizes shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixture_tree.h"
#include "shell_output.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_du_testing;

// One tmux server on a socket `socketName` inside the test's directory (one
// a pane: a server still ending is never asked to start another), with one
// pane that runs `command` and, once it ends, shows its exit status and
// waits.
class BrowserPane {
public:
    BrowserPane(const FixtureTree& scratch, const std::string& socketName, const std::string& command)
        : tmux_("tmux -S " + quoted(scratch.path(socketName)) + " ") {
        run("new-session -d -s browse -x 100 -y 24 -- sh -c " +
            quoted(command + "; echo \"exit status $?\"; read ignored"));
    }
    ~BrowserPane() { run("kill-server"); }

    std::string screen() const { return commandOutput(tmux_ + "capture-pane -p -t browse 2>/dev/null"); }
    void press(const std::string& keys) const { run("send-keys -t browse " + keys); }

    // Polls the pane until `holds` is true of it, for at most ten seconds.
    bool waitFor(const std::function<bool(const std::string&)>& holds, std::string& shown) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            shown = screen();
            if (holds(shown)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    bool waitForText(const std::string& pattern, std::string& shown) const {
        const std::regex wanted(pattern);
        return waitFor([&wanted](const std::string& screen) { return std::regex_search(screen, wanted); }, shown);
    }

private:
    void run(const std::string& words) const {
        const std::string command = tmux_ + words + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string tmux_;
};

// The size du -sh gives `path` (or with -b, du -sb -h), as the browser
// writes it.
std::string duHuman(const std::string& flags, const std::string& path) {
    const std::string out = commandOutput("du -sh " + flags + " " + quoted(path));
    return out.substr(0, out.find('\t'));
}

// The lines of a pane between its title and its last line: the entries.
std::vector<std::string> entryLines(const std::string& screen) {
    std::vector<std::string> lines;
    std::size_t start = screen.find('\n') + 1;
    for (std::size_t end = screen.find('\n', start); end != std::string::npos;
         start = end + 1, end = screen.find('\n', start))
        if (screen.compare(start, 1, "\n") != 0 && end > start) lines.push_back(screen.substr(start, end - start));
    if (!lines.empty()) lines.pop_back();  // the totals
    return lines;
}

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is needed (script/bootstrap)";
        tree.addFile("data/big/blob", std::string(300000, 'b'));
        tree.addFile("data/big/small", std::string(100, 's'));
        tree.addFile("data/mid/file", std::string(90000, 'm'));
        tree.addFile("data/top.txt", std::string(20000, 't'));
        tree.addDirectory("data/empty");
    }
    std::string data() const { return tree.path("data"); }
    std::string binary() const { return quoted(FERROW_DU_BINARY); }

    FixtureTree tree;
};

TEST_F(Browser, ShowsDusSizesGoesInAndOutSortsTogglesApparentSizeAndQuits) {
    BrowserPane pane(tree, "walk.socket", binary() + " -i " + quoted(data()));
    std::string shown;
    ASSERT_TRUE(pane.waitForText("walked: ", shown)) << shown;
    // Largest first, each directory's size as du -sh gives it.
    const std::vector<std::string> entries = entryLines(shown);
    ASSERT_GE(entries.size(), 4u) << shown;
    EXPECT_TRUE(std::regex_search(entries[0], std::regex("^> +" + duHuman("", data() + "/big") + " .* big/$")))
        << shown;
    EXPECT_TRUE(std::regex_search(entries[1], std::regex("^  +" + duHuman("", data() + "/mid") + " .* mid/$")))
        << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex(duHuman("", data()) + " on disk"))) << shown;

    // Into big/, whose largest entry is blob; back out with the cursor on big/.
    pane.press("Enter");
    ASSERT_TRUE(pane.waitForText("data/big\\s*\\n> +" + duHuman("", data() + "/big/blob") + " .* blob\\n", shown))
        << shown;
    pane.press("BSpace");
    ASSERT_TRUE(pane.waitForText("ferrow-du  \\S*data\\s*\\n> .* big/", shown)) << shown;

    // Down to mid/, then by name: the cursor stays on mid/; Left at the
    // root stays there.
    pane.press("Down n Left");
    ASSERT_TRUE(pane.waitForText("sort: name", shown)) << shown;
    const std::vector<std::string> byName = entryLines(shown);
    ASSERT_GE(byName.size(), 4u) << shown;
    EXPECT_TRUE(std::regex_search(byName[0], std::regex(" big/$"))) << shown;
    EXPECT_TRUE(std::regex_search(byName[2], std::regex("^> .* mid/$"))) << shown;
    pane.press("n");
    ASSERT_TRUE(pane.waitForText("sort: name reversed", shown)) << shown;
    EXPECT_TRUE(std::regex_search(entryLines(shown)[0], std::regex(" top.txt$"))) << shown;

    // Apparent sizes, as du -sb -h gives them.
    pane.press("s a");
    ASSERT_TRUE(pane.waitForText(" apparent ", shown)) << shown;
    EXPECT_TRUE(std::regex_search(entryLines(shown)[0],
                                  std::regex("^. +" + duHuman("--apparent-size", data() + "/big") + " .* big/$")))
        << shown;

    pane.press("q");
    ASSERT_TRUE(pane.waitForText("exit status 0", shown)) << shown;
}

// An export written by --json browses as the walk it came from: the same
// entries with the same sizes.
TEST_F(Browser, AnExportBrowsesAsTheWalkItCameFrom) {
    const std::string exportPath = tree.path("tree.json");
    ASSERT_EQ(
        std::system((binary() + " -q --json " + quoted(exportPath) + " " + quoted(data()) + " >/dev/null").c_str()), 0);
    std::string walked, read;
    {
        BrowserPane pane(tree, "walk.socket", binary() + " -i " + quoted(data()));
        ASSERT_TRUE(pane.waitForText("walked: ", walked)) << walked;
    }
    BrowserPane pane(tree, "read.socket", binary() + " -f " + quoted(exportPath));
    ASSERT_TRUE(pane.waitForText("read from ", read)) << read;
    EXPECT_EQ(entryLines(read), entryLines(walked)) << read;
    pane.press("Enter");
    ASSERT_TRUE(pane.waitForText(" blob\\n", read)) << read;
    pane.press("q");
    ASSERT_TRUE(pane.waitForText("exit status 0", read)) << read;
}

}  // namespace
