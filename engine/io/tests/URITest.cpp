/*
 * Checks io::URI by itself, then the registry that turns a URI into a stream. The first two tests
 * compare parsed parts, normalized text and resolved references with tables. The others run on a
 * fixture that builds a small file tree in a temporary folder and makes two of its subfolders the
 * roots of the bundle and appdata schemes. There a vfs path, or one without a scheme, is first
 * rewritten through the mount table, and the resulting URI is then opened by its scheme. The mount
 * table outlives a single test, so the fixture empties it before and after each one.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "engine/io/SchemeRegistry.h"
#include "engine/io/Streams.h"
#include "engine/io/URI.h"
#include "engine/io/tests/RootsGuard.h"
#include "testing/TempDir.h"

namespace {

// One row of the parsing table: the input and what each getter must return for it. A missing part
// is written as an empty string, and a missing or unreadable port as -1. ssp is the text between
// the scheme's colon and the '#', with the query still in it.
struct UriCase {
    const char* text;
    const char* scheme;
    const char* authority;
    const char* userInfo;
    const char* host;
    int port;
    const char* path;
    const char* query;
    const char* fragment;
    const char* ssp;
    bool absolute;
    bool opaque;
};

TEST(URI, Parsing) {
    // A slash before the first colon means there is no scheme, so a/b:c is a plain path. When a
    // scheme is not followed by "//", the URI is opaque and its path is empty: vfs:/levels/a.json
    // keeps its text in ssp alone. For ports, "h:" gives 0, while "h:8x" and 99999999999, which
    // does not fit an int, give -1 with the authority text kept whole. The colon in us:er belongs
    // to the user info, and those inside [::1] to the host.
    const UriCase cases[] = {
        {"bundle:///data/a.png", "bundle", "", "", "", -1, "/data/a.png", "", "", "///data/a.png", true,
         false},
        {"appdata:save/x.lua", "appdata", "", "", "", -1, "", "", "", "save/x.lua", true, true},
        {"mailto:someone?subject=x#top", "mailto", "", "", "", -1, "", "subject=x", "top",
         "someone?subject=x", true, true},
        {"a/b:c", "", "", "", "", -1, "a/b:c", "", "", "a/b:c", false, false},
        {"http://user@example.org:8080/p?q=1#f", "http", "user@example.org:8080", "user", "example.org", 8080,
         "/p", "q=1", "f", "//user@example.org:8080/p?q=1", true, false},
        {"http://us:er@host/p", "http", "us:er@host", "us:er", "host", -1, "/p", "", "", "//us:er@host/p",
         true, false},
        {"//h:/p", "", "h:", "", "h", 0, "/p", "", "", "//h:/p", false, false},
        {"//h:8x/p", "", "h:8x", "", "h", -1, "/p", "", "", "//h:8x/p", false, false},
        {"//[::1]/p", "", "[::1]", "", "[::1]", -1, "/p", "", "", "//[::1]/p", false, false},
        {"//[::1]:81/p", "", "[::1]:81", "", "[::1]", 81, "/p", "", "", "//[::1]:81/p", false, false},
        {"x://h", "x", "h", "", "h", -1, "", "", "", "//h", true, false},
        {"vfs:/levels/a.json", "vfs", "", "", "", -1, "", "", "", "/levels/a.json", true, true},
        {"/levels/sub/a.json", "", "", "", "", -1, "/levels/sub/a.json", "", "", "/levels/sub/a.json", false,
         false},
        {"a.json#frag", "", "", "", "", -1, "a.json", "", "frag", "a.json", false, false},
        {"FILE:///x", "FILE", "", "", "", -1, "/x", "", "", "///x", true, false},
        {"http://h:99999999999/", "http", "h:99999999999", "", "h", -1, "/", "", "", "//h:99999999999/", true,
         false},
    };
    for (const auto& c : cases) {
        io::URI u(c.text);
        // The checks below are shared by all rows, so the trace adds the input text to a failure
        // message.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(u.toString(), c.text);
        EXPECT_EQ(u.getScheme(), c.scheme);
        EXPECT_EQ(u.getAuthority(), c.authority);
        EXPECT_EQ(u.getUserInfo(), c.userInfo);
        EXPECT_EQ(u.getHost(), c.host);
        EXPECT_EQ(u.getPort(), c.port);
        EXPECT_EQ(u.getPath(), c.path);
        EXPECT_EQ(u.getQuery(), c.query);
        EXPECT_EQ(u.getFragment(), c.fragment);
        EXPECT_EQ(u.getSchemeSpecificPart(), c.ssp);
        EXPECT_EQ(u.isAbsolute(), c.absolute);
        EXPECT_EQ(u.isOpaque(), c.opaque);
    }
    io::URI empty("");
    EXPECT_EQ(empty.getPort(), -1);
    EXPECT_FALSE(empty.isAbsolute());
    // The leading slash leaves an empty first segment: /a/b splits at its two slashes into three
    // pieces.
    EXPECT_EQ(io::URI("/a/b").getPathSegments(), (std::vector<std::string>{"", "a", "b"}));
}

TEST(URI, NormalizeAndResolve) {
    // A ".." removes the name before it: /a/./b/../c loses the ".", then b together with "..", and
    // ends as /a/c. Where no name is left to remove, as in /../x, the ".." stays, so normalizing
    // alone does not keep a path inside a root. A trailing slash survives, query and fragment are
    // carried over, and the opaque mailto URI comes back as it was.
    const std::pair<const char*, const char*> normal[] = {
        {"/a/./b/../c", "/a/c"},
        {"/a/b/", "/a/b/"},
        {"a//b", "a/b"},
        {"/../x", "/../x"},
        {"bundle:///data/./levels/../a.json?x=1#f", "bundle:///data/a.json?x=1#f"},
        {"mailto:someone?subject=x#top", "mailto:someone?subject=x#top"},
    };
    for (const auto& [in, out] : normal) EXPECT_EQ(io::URI(in).normalize().toString(), out) << in;

    // The base ends in a slash, so a relative reference lands inside levels: ../x.json becomes
    // /data/levels/../x.json and then /data/x.json. A leading slash replaces the whole path, a
    // leading "//" replaces the authority as well and keeps just the scheme, and a reference with
    // its own scheme ignores the base.
    io::URI base("bundle:///data/levels/");
    const std::pair<const char*, const char*> refs[] = {
        {"../x.json", "bundle:///data/x.json"},
        {"a.json", "bundle:///data/levels/a.json"},
        {"/top.json", "bundle:///top.json"},
        {"//host/p", "bundle://host/p"},
        {"sub/./b.json?v=2#k", "bundle:///data/levels/sub/b.json?v=2#k"},
        {"http://other/x", "http://other/x"},
    };
    for (const auto& [ref, out] : refs) EXPECT_EQ(base.resolve(io::URI(ref)).toString(), out) << ref;
    // An opaque base has no path to join to, so the reference comes back unchanged.
    EXPECT_EQ(io::URI("appdata:x").resolve(io::URI("y")).toString(), "y");
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        io::clearMountsForTesting();
        // mkdir makes one level per call, so parents must come before their children.
        mkdir((dir.path() + "/bundle").c_str(), 0700);
        mkdir((dir.path() + "/bundle/data").c_str(), 0700);
        mkdir((dir.path() + "/bundle/data/levels").c_str(), 0700);
        mkdir((dir.path() + "/bundle/data/levels/sub").c_str(), 0700);
        mkdir((dir.path() + "/appdata").c_str(), 0700);
        mkdir((dir.path() + "/appdata/save").c_str(), 0700);
        // The two a.json files differ in content, so a test can tell from the text which folder a
        // path led to.
        testing_support::writeFile(dir.path() + "/bundle/data/levels/a.json", "level a");
        testing_support::writeFile(dir.path() + "/bundle/data/levels/sub/a.json", "sub a");
        testing_support::writeFile(dir.path() + "/appdata/save/x.lua", "save x");
        guard = std::make_unique<io_test::RootsGuard>(dir.path() + "/bundle/", dir.path() + "/appdata/", "");
    }
    void TearDown() override {
        io::clearMountsForTesting();
        // TearDown runs before the fixture's members are destroyed, so the guard goes while the
        // temporary folder still exists.
        guard.reset();
    }
    std::string read(const char* uri) { return io::readAllText(*io::openURI(io::URI(uri))); }
    // Returns the message of the IOException that opening the URI throws. If nothing is thrown,
    // the placeholder text makes the caller's comparison fail visibly; another exception type is
    // not caught here and fails the test by itself.
    std::string error(const char* uri) {
        try {
            io::openURI(io::URI(uri));
        } catch (const io::IOException& e) {
            return e.what();
        }
        return "(no exception)";
    }
    testing_support::TempDir dir;
    std::unique_ptr<io_test::RootsGuard> guard;
};

TEST_F(Registry, DefaultSchemes) {
    EXPECT_EQ(read("bundle:///data/levels/a.json"), "level a");
    EXPECT_EQ(read("appdata:save/x.lua"), "save x");
    EXPECT_EQ(read("appdata:///save/x.lua"), "save x");
    EXPECT_EQ(read(("file://" + dir.path() + "/appdata/save/x.lua").c_str()), "save x");
    // The lookup respects case: "file" is known but "FILE" is not, and the message quotes the
    // scheme as written.
    EXPECT_EQ(error("FILE:///x"), "Unsupported read scheme: \"FILE\" while trying to open: \"FILE:///x\"");
    EXPECT_EQ(error("gopher://h/x"),
              "Unsupported read scheme: \"gopher\" while trying to open: \"gopher://h/x\"");
    // A file stream names itself by its resolved path. The root ends in a slash and the URI path
    // begins with one, yet the joined path has just one between them.
    EXPECT_EQ(io::openURI(io::URI("bundle:///data/levels/a.json"))->toString(),
              dir.path() + "/bundle/data/levels/a.json");
}

TEST_F(Registry, RootSchemesStayInsideTheirRoots) {
    // The file really exists, one level above both roots, so a refusal comes from the path check
    // and not from a failed open.
    testing_support::writeFile(dir.path() + "/outside.txt", "outside");
    for (const char* uri : {"bundle:///../outside.txt", "bundle:///data/../../outside.txt",
                            "appdata:../outside.txt", "appdata:////etc/passwd"}) {
        // rfind with position 0 looks at the start of the text alone, which makes this a "starts
        // with" test.
        EXPECT_EQ(error(uri).rfind("Refusing path", 0), 0u) << uri;
    }
    io::mount(io::URI("bundle:///data/levels/"), "/levels/");
    EXPECT_EQ(error("vfs:///levels/../../../outside.txt").rfind("Refusing path", 0), 0u);
}

// A vfs path is folded before its mount is looked up, and climbing above the
// mount point is refused whatever the mount leads to: a "file" mount has no
// root of its own to catch it.
TEST_F(Registry, VfsPathsStayInsideTheirMounts) {
    testing_support::writeFile(dir.path() + "/outside.txt", "outside");
    io::mount(io::URI("file://" + dir.path() + "/bundle/data/levels/"), "/levels/");
    io::mount(io::URI("bundle:///data/"), "/data/");
    // Plain, backslashed and percent-encoded steps up are all refused, with or without the scheme
    // or a leading slash. /levels/../../outside.txt has one name and two steps up, so it climbs
    // past the vfs root. The last entry decodes to /levels/a/..\..\outside.txt, which would stop
    // exactly at the vfs root, but it is refused too because its hidden steps leave /levels/.
    const char* refused[] = {
        "vfs:///levels/../../x",
        "vfs:///levels/../../outside.txt",
        "vfs:///levels/sub/../../../outside.txt",
        "/levels/../../outside.txt",
        "vfs:///../outside.txt",
        "vfs:///levels/..\\..\\..\\outside.txt",
        "vfs:///levels/sub/..\\..\\..\\..\\outside.txt",
        "levels/../../outside.txt",
        "vfs:///levels/%2e%2e/%2E%2E/outside.txt",
        "vfs:///levels/..%2f..%2Foutside.txt",
        "vfs:///levels/a/.%2e%5c..%5coutside.txt",
    };
    for (const char* uri : refused) {
        EXPECT_EQ(error(uri), std::string("Refusing path \"") + uri + "\" outside its mount point") << uri;
    }
    // Built as a std::string and passed straight to resolveVfs, because error() takes a C string,
    // which would end at the NUL and lose the steps up behind it.
    std::string withNul = std::string("vfs:///levels/a.json") + '\0' + "/../../x";
    EXPECT_THROW(io::resolveVfs(io::URI(withNul)), io::IOException);

    // Folding inside the tree is fine, and happens before the mount is chosen.
    EXPECT_EQ(read("vfs:///levels/sub/../a.json"), "level a");
    EXPECT_EQ(read("vfs:///levels/./sub//a.json"), "sub a");
    // Escapes are decoded for checking only: the resolved URI still carries %2e as it was written.
    EXPECT_EQ(io::resolveVfs(io::URI("vfs:///levels/a%2e.json")).toString(),
              "file://" + dir.path() + "/bundle/data/levels/a%2e.json");
    // A plain ".." may leave one mount for another. This path folds to /data/levels/a.json before
    // the lookup, so the /data/ mount serves it and /levels/ plays no part.
    EXPECT_EQ(io::resolveVfs(io::URI("vfs:///levels/../data/levels/a.json")).toString(),
              "bundle:///data/levels/a.json");
    EXPECT_EQ(read("vfs:///levels/../data/levels/a.json"), "level a");
    EXPECT_EQ(error("vfs:///levels/../nothing/a.json"),
              "Unable to resolve vfs path \"vfs:///levels/../nothing/a.json\"");
}

TEST_F(Registry, MountsResolveLongestFolderFirst) {
    io::mount(io::URI("bundle:///data/levels/"), "/levels/");
    EXPECT_EQ(io::resolveVfs(io::URI("vfs:///levels/sub/a.json")).toString(),
              "bundle:///data/levels/sub/a.json");
    EXPECT_EQ(io::resolveVfs(io::URI("/levels/sub/a.json")).toString(), "bundle:///data/levels/sub/a.json");
    EXPECT_EQ(io::resolveVfs(io::URI("bundle:///x")).toString(), "bundle:///x");
    EXPECT_EQ(read("vfs:///levels/a.json"), "level a");

    // Now two mounts match /levels/sub/a.json. The longer folder wins and leaves a.json to append,
    // so the result is "level a"; the shorter one would have left sub/a.json and given "sub a".
    io::mount(io::URI("bundle:///data/levels/"), "/levels/sub/");
    EXPECT_EQ(io::resolveVfs(io::URI("/levels/sub/a.json")).toString(), "bundle:///data/levels/a.json");
    EXPECT_EQ(read("/levels/sub/a.json"), "level a");

    // A mount onto another mount.
    io::mount(io::URI("vfs:///levels/sub/"), "/alias/");
    EXPECT_EQ(read("vfs:///alias/a.json"), "level a");
}

TEST_F(Registry, UnresolvableAndCyclicMounts) {
    EXPECT_EQ(error("vfs:///levels/a.json"), "Unable to resolve vfs path \"vfs:///levels/a.json\"");
    io::mount(io::URI("bundle:///data/levels/"), "/levels/");
    // With a single slash the URI is opaque and its path empty, so the /levels/ mount is never
    // matched although the text looks right.
    EXPECT_EQ(error("vfs:/levels/a.json"), "Unable to resolve vfs path \"vfs:/levels/a.json\"");
    EXPECT_EQ(error("vfs://"), "Unable to resolve vfs path \"vfs://\"");

    // /a/ leads to /b/ and back, so resolution must detect the loop to end at all. The message
    // names the URI first asked for, not the step where the loop was found.
    io::mount(io::URI("vfs:///b/"), "/a/");
    io::mount(io::URI("vfs:///a/"), "/b/");
    EXPECT_EQ(error("vfs:///a/x.json"), "Mount cycle while resolving vfs path \"vfs:///a/x.json\"");
    // A target without a scheme is a vfs path too, so this mount is a cycle of one step.
    io::mount(io::URI("/self/"), "/self/");
    EXPECT_THROW(io::resolveVfs(io::URI("/self/x")), io::IOException);
}

// A factory that answers with the path it was given, so the test can see which URI reached it. The
// stream must hold its own copy of the bytes, because text is gone once the function returns.
io::InputStream* openMemory(const io::URI& uri) {
    std::string text = "memory:" + uri.getPath();
    return new io::ByteArrayInputStream(text.data(), static_cast<int>(text.size()));
}

TEST_F(Registry, RegisteredSchemesAreLowerCased) {
    io::registerInputScheme("MEM", openMemory);
    EXPECT_EQ(read("mem:///p"), "memory:/p");
    // Registering lower-cases the name but looking it up does not, so "MEM" finds nothing even
    // though it was the spelling registered.
    EXPECT_EQ(error("MEM:///p").rfind("Unsupported read scheme: \"MEM\"", 0), 0u);
    io::mount(io::URI("mem:///inner/"), "/m/");
    EXPECT_EQ(read("vfs:///m/x"), "memory:/inner/x");
}

std::atomic<bool> g_otherThreadGotThrough{false};

// While it runs, another thread works with the registry.
io::InputStream* openSlowly(const io::URI&) {
    // mount() needs the registry, so it can finish while this factory is still running only if the
    // thread inside openURI holds no registry lock. The flag is set after mount() returns and
    // therefore proves that it got through.
    auto done = std::async(std::launch::async, [] {
        io::mount(io::URI("bundle:///data/"), "/slow-side/");
        g_otherThreadGotThrough = true;
    });
    done.wait_for(std::chrono::seconds(5));
    return new io::ByteArrayInputStream("ok", 2);
}

TEST_F(Registry, FactoriesRunOutsideTheRegistryLock) {
    // The flag is global, so it is cleared first in case the test runs more than once in a
    // process.
    g_otherThreadGotThrough = false;
    io::registerInputScheme("slow", openSlowly);
    EXPECT_EQ(read("slow:///x"), "ok");
    EXPECT_TRUE(g_otherThreadGotThrough);
}

TEST_F(Registry, OutputThroughTheRegistry) {
    {
        // The stream is closed and leaves its scope before the file is read back. The save folder
        // already exists from SetUp.
        auto out = io::openURIForWriting(io::URI("appdata:save/new.lua"));
        out->write("n", 1);
        out->close();
    }
    EXPECT_EQ(read("appdata:save/new.lua"), "n");
    EXPECT_THROW(io::openURIForWriting(io::URI("bundle:///x")), io::IOException);
}

}  // namespace
