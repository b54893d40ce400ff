/*
 * Checks how PathName joins, folds and splits paths, mostly through a table that gives the
 * expected result of each getter. Joining leaves one slash at the seam, backslashes turn into
 * slashes, and "." and ".." parts are folded away where the table shows it. The other tests cover
 * parents and file names, copies that must not share text, and lengths up to and past the system
 * limit.
 */
#include <gtest/gtest.h>
#include <string>

#include "engine/io/IOException.h"
#include "engine/io/PathName.h"

namespace {

// One row: the input parts, then what the getters return. The directory keeps its trailing slash,
// and the extension starts at the last dot of the file name and includes it.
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
    // In the second row the backslash becomes a slash, b/.. drops out to leave a/c.tar.gz, and the
    // last dot splits that into c.tar and .gz. Some rows pin what is not folded: a path starting
    // with ".." stays whole, as does a final ".." with no slash after it, which then splits at its
    // last dot into "." and ".".
    const JoinCase cases[] = {
        {"data/", "/levels/a.json", "data/levels/a.json", "", "data/levels/", "a", ".json"},
        {nullptr, "a\\b/../c.tar.gz", "a/c.tar.gz", "", "a/", "c.tar", ".gz"},
        // ":" is an ordinary character: no drive, no change of case.
        {nullptr, "c:\\x/./y", "c:/x/y", "", "c:/x/", "y", ""},
        {"/data/", "a:b/c:d.json", "/data/a:b/c:d.json", "", "/data/a:b/", "c:d", ".json"},
        {nullptr, "C:", "C:", "", "", "C:", ""},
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
        // Calling the one-argument constructor for a null folder keeps it apart from an empty
        // folder, which goes through the join.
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
    // A trailing slash does not count as a level of its own: the parent of a/b/ is a, although its
    // directory is a/b/.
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
    // Overwriting the source after both kinds of copy shows that b and c hold their own text.
    a = io::PathName("other");
    EXPECT_STREQ(b.getFullPath(), "some/folder/file.txt");
    EXPECT_STREQ(b.getExtension(), ".txt");
    EXPECT_STREQ(c.getDirectory(), "some/folder/");
    EXPECT_STREQ(a.getFullPath(), "other");
    io::PathName joined(b, io::PathName("sub/x.png"));
    // The first path is taken whole as the folder, even though it looks like a file name.
    EXPECT_STREQ(joined.getFullPath(), "some/folder/file.txt/sub/x.png");
}

// Paths beyond the inner buffer take one on the heap; only what the system
// would refuse anyway (PATH_MAX) is refused.
TEST(PathName, LongPathsUpToTheSystemLimit) {
    std::string fits = std::string(250, 'd') + "/" + std::string(254, 'n') + ".ext";
    ASSERT_EQ(fits.size(), 509u);
    EXPECT_STREQ(io::PathName(fits).getExtension(), ".ext");
    // With its terminating zero, a path of 4095 characters takes 4096 bytes, which is PATH_MAX on
    // Linux.
    for (size_t length : {510u, 600u, 1100u, 4095u}) {
        std::string dir = std::string(length / 2, 'd');
        // The 5 leaves room for the slash and ".ext": at 510 that is 255 + 1 + 250 + 4.
        std::string path = dir + "/" + std::string(length - dir.size() - 5, 'n') + ".ext";
        ASSERT_EQ(path.size(), length);
        io::PathName p(path);
        EXPECT_EQ(p.toString(), path);
        EXPECT_EQ(std::string(p.getDirectory()), dir + "/");
        EXPECT_STREQ(p.getExtension(), ".ext");
        EXPECT_EQ(p.getParent().toString(), dir);
        io::PathName copy(p);
        // Replacing the long path with a short one must leave the copy's text intact.
        p = io::PathName("short");
        EXPECT_EQ(copy.toString(), path);
        EXPECT_EQ(copy.getFileName(), std::string(length - dir.size() - 5, 'n') + ".ext");
        // The directory is exactly length / 2 long, so the second part begins with the slash. The
        // join therefore adds none, and the result has the full length again, right up to 4095.
        io::PathName joined(std::string(length / 2, 'f'), path.substr(length / 2));
        EXPECT_EQ(joined.toString(), std::string(length / 2, 'f') + path.substr(length / 2));
    }
    // Folding can bring a long text under the limit.
    std::string folded;
    // Each round adds 12 characters, so 7200 go in and only "x" is left. The limit applies to the
    // folded path, not to the text passed in.
    for (int i = 0; i < 600; ++i) folded += "abcdefgh/../";
    EXPECT_EQ(io::PathName(folded + "x").toString(), "x");
}

TEST(PathName, BeyondTheSystemLimitIsRefused) {
    std::string path(4096, 'a');
    try {
        io::PathName p(path);
        FAIL();
    } catch (const io::IOException& e) {
        // The number in the message counts the terminating zero: 4096 + 1.
        EXPECT_EQ(std::string(e.what()),
                  "Path name buffer overflow, 4097 bytes. Initial path name was \"" + path + "\".");
    }
    // Each part would fit alone; joined they come to more than 4100 bytes.
    EXPECT_THROW(io::PathName(std::string(3000, 'a'), std::string(1100, 'b')), io::IOException);
}

}  // namespace
