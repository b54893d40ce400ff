#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/io/FileSearch.h"
#include "engine/io/FileSystem.h"
#include "engine/io/FindFile.h"
#include "engine/io/IOException.h"
#include "engine/io/tests/RootsGuard.h"
#include "testing/TempDir.h"

namespace {

using io::DirEntry;

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name + (e.kind == DirEntry::DIRECTORY ? "/" : ""));
    return out;
}

using Names = std::vector<std::string>;

class FileSearch : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::string base = dir.path() + "/tree";
    void SetUp() override {
        for (const char* d : {"", "/levels", "/levels/a", "/levels/b", "/levels/c", "/levels/b/deep", "/img"})
            mkdir((base + d).c_str(), 0700);
        for (const char* f : {"/levels/a/data.json", "/levels/b/data.json", "/levels/b/other.json",
                              "/levels/b/deep/data.json", "/img/z.png", "/img/a.png", "/img/a.jpg",
                              "/top.txt", "/levels/notes.txt", "/levels/b/deep/d.txt"})
            testing_support::writeFile(base + f, "x");
    }
};

TEST_F(FileSearch, PatternTable) {
    struct Case {
        const char* pattern;
        int kinds;
        bool recursive;
        Names expected;
    };
    const Case cases[] = {
        {"levels/*/data.json", 1, false, {"levels/a/data.json", "levels/b/data.json"}},
        {"", 3, false, {"img/", "levels/", "top.txt"}},
        {"", 1, false, {"top.txt"}},
        {"img/*.png", 1, false, {"img/a.png", "img/z.png"}},
        {"img/a.*", 1, false, {"img/a.jpg", "img/a.png"}},
        {"levels/*", 2, false, {"levels/a/", "levels/b/", "levels/c/"}},
        {"levels/*", 1, false, {"levels/notes.txt"}},
        {"*.txt", 1, true, {"top.txt", "levels/notes.txt", "levels/b/deep/d.txt"}},
        {"data.json", 1, true, {"levels/a/data.json", "levels/b/data.json", "levels/b/deep/data.json"}},
        {"missing/*.png", 1, false, {}},
        {"levels/*/nothing", 1, false, {}},
        {"//img//a.png", 1, false, {"img/a.png"}},
        {"levels", 3, false, {"a/", "b/", "c/", "notes.txt"}},  // a folder's content, joined without its name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(io::findFiles(base, c.pattern, c.kinds, c.recursive)), c.expected) << c.pattern;
    }
}

TEST_F(FileSearch, AsterisksInTheBaseAreRefused) {
    try {
        io::findFiles(base + "/*", "", 3, false);
        FAIL();
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "base directory must not contain asterisks");
    }
}

// "?" and "[" from a script's pattern, or in names on disk, match only themselves.
TEST_F(FileSearch, GlobMetacharactersMatchThemselves) {
    std::string odd = dir.path() + "/odd[1]";
    mkdir(odd.c_str(), 0700);
    mkdir((odd + "/sub?").c_str(), 0700);
    mkdir((odd + "/subX").c_str(), 0700);
    testing_support::writeFile(odd + "/sub?/f[a].txt", "1");
    testing_support::writeFile(odd + "/subX/fa.txt", "2");
    testing_support::writeFile(odd + "/subX/f[a].txt", "3");
    mkdir((dir.path() + "/odd1").c_str(), 0700);
    testing_support::writeFile(dir.path() + "/odd1/decoy.txt", "decoy");

    EXPECT_EQ(names(io::findFiles(odd, "", 3, false)), (Names{"sub?/", "subX/"}));
    EXPECT_EQ(names(io::findFiles(odd, "sub?/*", 1, false)), (Names{"sub?/f[a].txt"}));
    EXPECT_EQ(names(io::findFiles(odd, "*/f[a].txt", 1, false)), (Names{"sub?/f[a].txt", "subX/f[a].txt"}));
    EXPECT_EQ(names(io::findFiles(odd, "*/f[a]*", 1, false)), (Names{"sub?/f[a].txt", "subX/f[a].txt"}));
    EXPECT_EQ(names(io::findFiles(odd, "*.txt", 1, true)),
              (Names{"sub?/f[a].txt", "subX/f[a].txt", "subX/fa.txt"}));
    EXPECT_EQ(names(io::findFiles(dir.path() + "/odd?", "*", 1, false)), Names{});
}

TEST_F(FileSearch, FindFileIterates) {
    std::vector<std::string> seen;
    for (io::FindFile f(base + "/img/*.png", 0); f.hasNext(); f.next()) {
        seen.push_back(f.getData().path.getFileName());
        EXPECT_EQ(f.getData().attributes, 1);
        EXPECT_EQ(f.getData().size, 1);
    }
    EXPECT_EQ(seen, (Names{"a.png", "z.png"}));

    io::FindFile none(base + "/img/*.gif", 0);
    EXPECT_FALSE(none.hasNext());

    io::FindFile folders(base + "/levels/*", 0);
    ASSERT_TRUE(folders.hasNext());
    EXPECT_EQ(folders.getData().attributes, 8);
    EXPECT_EQ(folders.getData().text, base + "/levels/a/");

    // Recursive: the pattern's folder first, then the sub-folders.
    std::vector<std::string> all;
    for (io::FindFile f(base + "/levels/data.json", io::FindFile::RECURSIVE); f.hasNext(); f.next())
        all.push_back(f.getData().text);
    EXPECT_EQ(all.size(), 3u);
}

TEST_F(FileSearch, RootRelativeSearch) {
    io_test::RootsGuard guard(dir.path() + "/", dir.path() + "/tree/", dir.path() + "/tree/levels/");
    EXPECT_EQ(names(io::appDataFindFiles("/levels", "*/data.json", 1, false)),
              (Names{"a/data.json", "b/data.json"}));
    EXPECT_EQ(names(io::cacheFindFiles("b", "*", 3, false)), (Names{"data.json", "deep/", "other.json"}));
}

// Links to folders are listed but not entered by a recursive search: a link
// to ".." (or to an ancestor) cannot make it endless, and a link to a
// sibling does not list the sibling's files a second time.
TEST_F(FileSearch, RecursiveSearchDoesNotFollowLinks) {
    ASSERT_EQ(symlink("..", (base + "/levels/b/up").c_str()), 0);
    ASSERT_EQ(symlink(base.c_str(), (base + "/levels/a/root").c_str()), 0);
    ASSERT_EQ(symlink("../b", (base + "/levels/c/b-again").c_str()), 0);
    ASSERT_EQ(symlink("../top.txt", (base + "/img/top-link.txt").c_str()), 0);

    Names all = names(io::findFiles(base, "*.txt", 1, true));
    EXPECT_EQ(all, (Names{"top.txt", "img/top-link.txt", "levels/notes.txt", "levels/b/deep/d.txt"}));
    Names data = names(io::findFiles(base, "data.json", 1, true));
    EXPECT_EQ(data, (Names{"levels/a/data.json", "levels/b/data.json", "levels/b/deep/data.json"}));
    // The links themselves show as what they lead to, once each.
    Names inB = names(io::findFiles(base + "/levels/b", "*", 3, true));
    EXPECT_EQ(std::count(inB.begin(), inB.end(), "up/"), 1);
    EXPECT_EQ(inB.size(), 6u);  // data.json deep/ other.json up/ deep/d.txt deep/data.json

    std::vector<std::string> found;
    for (io::FindFile f(base + "/*.json", io::FindFile::RECURSIVE); f.hasNext(); f.next())
        found.push_back(f.getData().text);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Names{base + "/levels/a/data.json", base + "/levels/b/data.json",
                            base + "/levels/b/deep/data.json", base + "/levels/b/other.json"}));
}

}  // namespace
