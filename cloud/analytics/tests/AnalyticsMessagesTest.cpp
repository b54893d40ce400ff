// The analytics messages on the wire: the bytes of the generated lite
// classes, fields as they are set, and unknown fields carried along.
#include <gtest/gtest.h>
#include <string>

#include "cloud/analytics/analyticsevents.pb.h"

namespace {

using qcs::analytics::Event;
using qcs::analytics::EventLog;
using qcs::analytics::StoredLogs;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(AnalyticsMessagesTest, ASmallEventHasTheseBytes) {
    Event event;
    event.set_name("A");
    event.set_timestamp("T");
    EXPECT_EQ(event.SerializeAsString(), bytes({0x0A, 0x01, 0x41, 0x12, 0x01, 0x54}));
    EXPECT_TRUE(event.IsInitialized());
}

TEST(AnalyticsMessagesTest, ParametersFollowAsSubMessagesInOrder) {
    Event event;
    event.set_name("A");
    event.set_timestamp("");
    auto* p = event.add_parameters();
    p->set_key("k");
    p->set_value("v");
    p = event.add_parameters();
    p->set_key("l");
    p->set_value("");
    EXPECT_EQ(event.SerializeAsString(), bytes({0x0A, 0x01, 'A', 0x12, 0x00,                          //
                                                0x1A, 0x06, 0x0A, 0x01, 'k', 0x12, 0x01, 'v',         //
                                                0x1A, 0x05, 0x0A, 0x01, 'l', 0x12, 0x00}));
}

TEST(AnalyticsMessagesTest, NoLogsIsZeroBytesAndZeroBytesIsNoLogs) {
    StoredLogs logs;
    EXPECT_EQ(logs.SerializeAsString(), "");
    StoredLogs parsed;
    ASSERT_TRUE(parsed.ParseFromString(""));
    EXPECT_EQ(parsed.logs_size(), 0);
}

TEST(AnalyticsMessagesTest, AnEmptyTokenOnceSetIsStillSent) {
    EventLog log;
    EXPECT_EQ(log.SerializePartialAsString(), "");
    EXPECT_FALSE(log.IsInitialized());
    log.set_accesstoken("");
    EXPECT_EQ(log.SerializeAsString(), bytes({0x0A, 0x00}));
}

TEST(AnalyticsMessagesTest, AnUnknownFieldSurvivesParseAndEncode) {
    // Event{name "A", timestamp "T"} with field 9 (length-delimited "xy")
    // between them and a varint field 10 at the end.
    const std::string wire = bytes({0x0A, 0x01, 'A', 0x4A, 0x02, 'x', 'y', 0x12, 0x01, 'T', 0x50, 0x07});
    Event event;
    ASSERT_TRUE(event.ParseFromString(wire));
    EXPECT_EQ(event.name(), "A");
    EXPECT_EQ(event.timestamp(), "T");
    // Known fields first, the unknown ones after them as they came.
    EXPECT_EQ(event.SerializeAsString(), bytes({0x0A, 0x01, 'A', 0x12, 0x01, 'T', 0x4A, 0x02, 'x', 'y', 0x50, 0x07}));

    // Inside a log inside the stored logs, through a merge as well.
    EventLog log;
    log.set_accesstoken("t");
    *log.add_events() = event;
    StoredLogs stored;
    stored.add_logs()->MergeFrom(log);
    StoredLogs again;
    ASSERT_TRUE(again.ParseFromString(stored.SerializeAsString()));
    EXPECT_EQ(again.logs(0).events(0).SerializeAsString(), event.SerializeAsString());
}

TEST(AnalyticsMessagesTest, IncompleteDataParsesPartiallyButIsNotInitialized) {
    // An event with a name and no time stamp.
    const std::string wire = bytes({0x0A, 0x01, 'A'});
    Event event;
    EXPECT_FALSE(event.ParseFromString(wire));
    ASSERT_TRUE(event.ParsePartialFromString(wire));
    EXPECT_EQ(event.name(), "A");
    EXPECT_FALSE(event.IsInitialized());
    EXPECT_EQ(event.SerializePartialAsString(), wire);
}

TEST(AnalyticsMessagesTest, TypeNamesCarryThePackage) {
    EXPECT_EQ(qcs::analytics::Parameter().GetTypeName(), "qcs.analytics.Parameter");
    EXPECT_EQ(Event().GetTypeName(), "qcs.analytics.Event");
    EXPECT_EQ(EventLog().GetTypeName(), "qcs.analytics.EventLog");
    EXPECT_EQ(StoredLogs().GetTypeName(), "qcs.analytics.StoredLogs");
}

}  // namespace
