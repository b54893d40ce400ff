#include <gtest/gtest.h>
#include <string>

#include "engine/io/IOException.h"
#include "engine/io/PathName.h"

namespace {

struct JoinCase {
    const char* folder;  // null: one-part path
    const char* name;
    const char* full;
    const char* drive;
    const char* directory;
    const char* base;
    const char* extension;
};

TEST(PathName, JoinFoldAndSplit) {
    const JoinCase cases[] = {
        {"data/", "/levels/a.json", "data/levels/a.json", "", "data/levels/", "a", ".json"},
        {nullptr, "a\\b/../c.tar.gz", "a/c.tar.gz", "", "a/", "c.tar", ".gz"},
        {nullptr, "c:\\x/./y", "C:/x/y", "C:", "/x/", "y", ""},
        {nullptr, ".hidden", ".hidden", "", "", "", ".hidden"},
        {"", "/x", "/x", "", "/", "x", ""},
        {"a", "b", "a/b", "", "a/", "b", ""},
        {"a/", "b", "a/b", "", "a/", "b", ""},
        {"a\\", "\\b", "a/b", "", "a/", "b", ""},
        {nullptr, "./a", "a", "", "", "a", ""},
        {nullptr, "a/./b", "a/b", "", "a/", "b", ""},
        {nullptr, "a/b/../c", "a/c", "", "a/", "c", ""},
        {nullptr, "a/../b", "b", "", "", "b", ""},
        {nullptr, "/a/../b", "/b", "", "/", "b", ""},
        {nullptr, "/../b", "b", "", "", "b", ""},
        {nullptr, "a/b/../../c", "c", "", "", "c", ""},
        {nullptr, "a/b/c/../../d", "a/d", "", "a/", "d", ""},
        {nullptr, "../a/./b", "../a/./b", "", "../a/./", "b", ""},
        {nullptr, "a/b/..", "a/b/..", "", "a/b/", ".", "."},
        {nullptr, "a//b", "a//b", "", "a//", "b", ""},
        {nullptr, "dir/file..txt", "dir/file..txt", "", "dir/", "file.", ".txt"},
        {nullptr, "", "", "", "", "", ""},
        {nullptr, "dir/", "dir/", "", "dir/", "", ""},
    };
    for (const auto& c : cases) {
        io::PathName p =
            c.folder ? io::PathName(std::string(c.folder), std::string(c.name)) : io::PathName(c.name);
        SCOPED_TRACE(std::string(c.folder ? c.folder : "(one part)") + " + " + c.name);
        EXPECT_STREQ(p.getFullPath(), c.full);
        EXPECT_STREQ(p.getDrive(), c.drive);
        EXPECT_STREQ(p.getDirectory(), c.directory);
        EXPECT_STREQ(p.getBaseName(), c.base);
        EXPECT_STREQ(p.getExtension(), c.extension);
    }
}

TEST(PathName, ParentAndFileName) {
    EXPECT_EQ(io::PathName("a/b/c.png").getParent().toString(), "a/b");
    EXPECT_EQ(io::PathName("a/b/").getParent().toString(), "a");
    EXPECT_EQ(io::PathName("c.png").getParent().toString(), "");
    EXPECT_EQ(io::PathName("/c.png").getParent().toString(), "");
    EXPECT_EQ(io::PathName("dir/name").getFileName(), "name");
    EXPECT_EQ(io::PathName("dir/").getFileName(), "");
    EXPECT_EQ(io::PathName("x/a.b.c").getFileName(), "a.b.c");
}

TEST(PathName, CopiesAreIndependent) {
    io::PathName a("some/folder/file.txt");
    io::PathName b(a);
    io::PathName c;
    c = a;
    a = io::PathName("other");
    EXPECT_STREQ(b.getFullPath(), "some/folder/file.txt");
    EXPECT_STREQ(b.getExtension(), ".txt");
    EXPECT_STREQ(c.getDirectory(), "some/folder/");
    EXPECT_STREQ(a.getFullPath(), "other");
    io::PathName joined(b, io::PathName("sub/x.png"));
    EXPECT_STREQ(joined.getFullPath(), "some/folder/file.txt/sub/x.png");
}

TEST(PathName, BufferLimitIsExact) {
    // 1 + 511 + 509 + 3 bytes: a directory, a name and an extension fill it.
    std::string fits = std::string(250, 'd') + "/" + std::string(254, 'n') + ".ext";
    ASSERT_EQ(fits.size(), 509u);
    EXPECT_STREQ(io::PathName(fits).getExtension(), ".ext");
    std::string tooLong = "d" + fits;
    EXPECT_THROW(io::PathName{tooLong}, io::IOException);
}

TEST(PathName, OverflowNamesTheNeedAndTheText) {
    std::string path(600, 'a');
    try {
        io::PathName p(path);
        FAIL();
    } catch (const io::IOException& e) {
        // The full path fitted (603 bytes), the base name did not.
        EXPECT_EQ(std::string(e.what()),
                  "Path name buffer overflow, 1204 bytes. Initial path name was \"" + path + "\".");
    }
    try {
        io::PathName p(std::string(1100, 'b'));
        FAIL();
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Path name buffer overflow, 1103 bytes. Initial path name was \"\".");
    }
}

}  // namespace
