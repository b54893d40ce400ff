/*
 * Tests how ChannelStateFile keeps a ChannelModel on disk: the round trip through save and load,
 * the permission bits, and what happens to damaged files and to a symbolic link at the file's
 * path. Each test puts up an AppDataFolder first and then takes the path from file.path(). Models
 * are compared by their toString text, where an empty one reads "null". A file that cannot be used
 * moves to the same path plus ".corrupt", and load then answers with an empty model.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelStateFile.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/io/IOException.h"

namespace {

using channel::ChannelModel;
using channel::ChannelStateFile;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the text is written out
    // before the caller goes on. Opening it also empties an existing file.
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

lang::Ptr<ChannelModel> watchedState() {
    lang::Ptr<ChannelModel> model(new ChannelModel(""));
    bool firstOfDay = false;
    model->setVideoWatched("v1", firstOfDay);
    model->setLastOpenedTimestamp("1400000000");
    return model;
}

TEST(ChannelStateFileTest, AWatchedVideoSurvivesARestartInAPrivateFile) {
    cloud_test::AppDataFolder appData;
    ChannelStateFile file;
    EXPECT_EQ(file.load()->toString(), "null");
    const lang::Ptr<ChannelModel> model = watchedState();
    file.save(*model);
    struct stat st;
    ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new object loads here, so the state has to come from the disk and not from the object that
    // saved it.
    const lang::Ptr<ChannelModel> restored = ChannelStateFile().load();
    EXPECT_EQ(restored->toString(), model->toString());
    EXPECT_TRUE(restored->isVideoWatched("v1"));
    EXPECT_EQ(restored->getAdFreeVideos(), 0);
    // An empty state saves and reads back as an empty state.
    file.save(ChannelModel(""));
    EXPECT_EQ(file.load()->toString(), "null");
}

TEST(ChannelStateFileTest, AWriteCutShortLeavesTheSavedStateAndACutFileIsSetAside) {
    cloud_test::AppDataFolder appData;
    ChannelStateFile file;
    const lang::Ptr<ChannelModel> model = watchedState();
    file.save(*model);
    const std::string saved = readFile(file.path());
    // A save that died before its rename leaves only its temporary file.
    writeFile(file.path() + ".Ab12Cd.tmp", saved.substr(0, saved.size() / 2));
    EXPECT_EQ(file.load()->toString(), model->toString());

    // A file cut short by something else is kept aside, never overwritten.
    for (size_t cut : {saved.size() / 2, size_t(1), size_t(0)}) {
        writeFile(file.path(), saved.substr(0, cut));
        const lang::Ptr<ChannelModel> loaded = ChannelStateFile().load();
        EXPECT_FALSE(loaded->hasWatchedVideos()) << cut;
        EXPECT_TRUE(exists(file.path() + ".corrupt")) << cut;
        EXPECT_EQ(readFile(file.path() + ".corrupt"), saved.substr(0, cut));
        ::unlink((file.path() + ".corrupt").c_str());
    }
    // A file of another shape is set aside too.
    writeFile(file.path(), "[1, 2]");
    EXPECT_EQ(ChannelStateFile().load()->toString(), "null");
    EXPECT_EQ(readFile(file.path() + ".corrupt"), "[1, 2]");
}

TEST(ChannelStateFileTest, ALinkPlantedAtTheNameIsNotWrittenThrough) {
    cloud_test::AppDataFolder appData;
    ChannelStateFile file;
    const std::string target = appData.file("elsewhere.txt");
    writeFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), file.path().c_str()), 0);
    // Throwing IOException and replacing the link are both accepted; what counts is the target's
    // text afterwards.
    try {
        file.load();
        file.save(*watchedState());
    } catch (const io::IOException&) {
    }
    EXPECT_EQ(readFile(target), "keep");
}

}  // namespace
