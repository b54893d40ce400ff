// The video ad document reader over small documents of our own, one per
// rule of what counts where.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cloud/ads/HVTVastParser.h"

namespace {

using qcs::ads::HVTVastParser;
using qcs::ads::VastTable;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Uses a new parser on each call, because a parser keeps its rows between reads and would carry
// them into the next document. The rows are copied in the table's own iteration order, so a
// comparison also checks their order, not just their presence.
Pairs parse(const std::string& text) {
    // Held by value, since the temporary parser is gone at the end of this statement.
    const VastTable table = HVTVastParser(text).parse();
    return Pairs(table.begin(), table.end());
}

// A linear creative inside an inline ad.
std::string inlineAd(const std::string& linear, const std::string& outside = "") {
    // The outside fragment lands directly under InLine, ahead of Creatives, and the linear
    // fragment inside Linear. A test picks the argument by which side of the Linear element its
    // rule is about. Neither is escaped, so a fragment has to bring its own entities.
    return "<?xml version=\"1.0\"?><VAST version=\"3.0\"><Ad id=\"1\"><InLine>" + outside +
           "<Creatives><Creative><Linear>" + linear + "</Linear></Creative></Creatives></InLine></Ad></VAST>";
}

struct Case {
    // Becomes the last part of the gtest name, so it must be unique in the list and hold just
    // letters, digits and underscores.
    const char* name;
    std::string document;
    // Rows in table order: keys compare byte by byte, so capitals come before small letters and
    // MediaFile stands ahead of delivery and type. Rows with an equal key follow the document. An
    // empty list means the document must give no rows.
    Pairs expected;
};

class VastDocuments : public ::testing::TestWithParam<Case> {};

// Compares the complete lists, so an extra row, a lost one or a changed order fails as much as a
// wrong value.
TEST_P(VastDocuments, GiveTheirTable) {
    EXPECT_EQ(parse(GetParam().document), GetParam().expected);
}

// Several cases put accepted and refused input in one document. In the first, the webm file leaves
// none of its three rows, while the mp4 file gives address, delivery and type. A missing delivery
// is recorded as an empty value, but a missing type drops the file. Tracking rows are keyed by
// their event value, which is why events named like MediaFile or type are refused: they would mix
// with the rows of the real elements. The last argument names the tests after the cases.
INSTANTIATE_TEST_SUITE_P(
    Rules, VastDocuments,
    ::testing::Values(
        Case{"OnlyTheSupportedMediaFile",
             inlineAd("<MediaFiles><MediaFile type=\"video/webm\" delivery=\"progressive\">https://v.test/a.webm"
                      "</MediaFile><MediaFile type=\"video/mp4\" delivery=\"streaming\">https://v.test/a.mp4"
                      "</MediaFile></MediaFiles>"),
             {{"MediaFile", "https://v.test/a.mp4"}, {"delivery", "streaming"}, {"type", "video/mp4"}}},
        Case{"WrapperKeepsItsAddressesButNoMedia",
             "<VAST><Ad><Wrapper><Impression>https://t.test/imp</Impression>"
             "<VASTAdTagURI>https://w.test/next.xml</VASTAdTagURI><Creatives><Creative><Linear>"
             "<TrackingEvents><Tracking event=\"start\">https://t.test/start</Tracking></TrackingEvents>"
             "<VideoClicks><ClickTracking>https://t.test/click</ClickTracking></VideoClicks>"
             "<MediaFiles><MediaFile type=\"video/mp4\" delivery=\"progressive\">https://v.test/w.mp4"
             "</MediaFile></MediaFiles></Linear></Creative></Creatives></Wrapper></Ad></VAST>",
             {{"ClickTracking", "https://t.test/click"},
              {"Impression", "https://t.test/imp"},
              {"VASTAdTagURI", "https://w.test/next.xml"},
              {"start", "https://t.test/start"}}},
        Case{"AdTagBeforeTheWrapperStartIsNotRecorded",
             "<VAST><VASTAdTagURI>https://w.test/early.xml</VASTAdTagURI><Ad><Wrapper>"
             "<VASTAdTagURI>https://w.test/late.xml</VASTAdTagURI></Wrapper></Ad></VAST>",
             {{"VASTAdTagURI", "https://w.test/late.xml"}}},
        Case{"AdTagWithoutAnyWrapperIsNotRecorded",
             inlineAd("", "<VASTAdTagURI>https://w.test/x.xml</VASTAdTagURI>"), {}},
        Case{"TrackingWithoutEventRecordsNothing",
             inlineAd("<TrackingEvents><Tracking>https://t.test/none</Tracking><Tracking event=\"\">"
                      "https://t.test/empty</Tracking><Tracking event=\"start\">https://t.test/s</Tracking>"
                      "</TrackingEvents>"),
             {{"start", "https://t.test/s"}}},
        Case{"TrackingEventsNamedLikeTheDocumentsRowsRecordNothing",
             inlineAd("<TrackingEvents><Tracking event=\"MediaFile\">https://t.test/fake.mp4</Tracking>"
                      "<Tracking event=\"type\">video/mp4</Tracking><Tracking event=\"Impression\">"
                      "https://t.test/i</Tracking><Tracking event=\"ClickThrough\">https://t.test/c</Tracking>"
                      "<Tracking event=\"complete\">https://t.test/done</Tracking></TrackingEvents>"),
             {{"complete", "https://t.test/done"}}},
        Case{"TextsAreTrimmedAndBlankOnesDropped",
             inlineAd("", "<Impression>  \n\t </Impression><Impression>\n   https://t.test/i \r\n</Impression>"),
             {{"Impression", "https://t.test/i"}}},
        Case{"ClicksCountOnlyInsideTheLinearPart",
             "<VAST><Ad><InLine><VideoClicks><ClickThrough>https://c.test/out</ClickThrough></VideoClicks>"
             "<Creatives><Creative><CompanionAds><ClickThrough>https://c.test/companion</ClickThrough>"
             "</CompanionAds><Linear><VideoClicks><ClickThrough>https://c.test/in</ClickThrough></VideoClicks>"
             "</Linear><NonLinearAds><ClickThrough>https://c.test/after</ClickThrough></NonLinearAds>"
             "</Creative></Creatives></InLine></Ad></VAST>",
             {{"ClickThrough", "https://c.test/in"}}},
        Case{"ImpressionAndErrorCountAnywhere",
             "<VAST><Error>https://t.test/e1</Error><Ad><InLine><Impression>https://t.test/i</Impression>"
             "<Creatives><Creative><Linear><Error>https://t.test/e2</Error></Linear></Creative></Creatives>"
             "</InLine></Ad></VAST>",
             {{"Error", "https://t.test/e1"}, {"Error", "https://t.test/e2"}, {"Impression", "https://t.test/i"}}},
        Case{"CdataAndEntitiesReachTheText",
             inlineAd("<MediaFiles><MediaFile type=\"video/quicktime\" delivery=\"progressive\"><![CDATA[ "
                      "https://v.test/a.mov?x=1&y=2 ]]></MediaFile></MediaFiles>",
                      "<Impression>https://t.test/i?a=1&amp;b=2</Impression>"),
             {{"Impression", "https://t.test/i?a=1&b=2"},
              {"MediaFile", "https://v.test/a.mov?x=1&y=2"},
              {"delivery", "progressive"},
              {"type", "video/quicktime"}}},
        Case{"MediaFileWithoutDeliveryRecordsAnEmptyOne",
             inlineAd("<MediaFiles><MediaFile type=\"video/m4v\">https://v.test/a.m4v</MediaFile></MediaFiles>"),
             {{"MediaFile", "https://v.test/a.m4v"}, {"delivery", ""}, {"type", "video/m4v"}}},
        Case{"TypesCompareWholeAndWithCase",
             inlineAd("<MediaFiles><MediaFile type=\"Video/MP4\">https://v.test/1</MediaFile>"
                      "<MediaFile type=\"video/mp4; codecs=x\">https://v.test/2</MediaFile>"
                      "<MediaFile>https://v.test/3</MediaFile></MediaFiles>"),
             {}},
        Case{"TheTextEndsAtTheFirstElementEnd",
             inlineAd("", "<Impression>https://t.test/a<b/>https://t.test/b</Impression>"),
             {{"Impression", "https://t.test/a"}}},
        // A media file's start adds its type and delivery while the text of an
        // enclosing click is still being collected; that text goes on under the
        // media file's key and ends at the first element end.
        Case{"MediaFileStartingInsideACollectedText",
             inlineAd("<VideoClicks><ClickThrough>\n https://c.test/x <MediaFile type=\"video/mp4\" "
                      "delivery=\"streaming\">https://v.test/m.mp4 <MediaFile type=\"video/m4v\">/b "
                      "\n</MediaFile></MediaFile> https://c.test/y</ClickThrough></VideoClicks>"),
             {{"MediaFile", "https://c.test/x https://v.test/m.mp4 /b"},
              {"delivery", "streaming"},
              {"delivery", ""},
              {"type", "video/mp4"},
              {"type", "video/m4v"}}},
        Case{"DocumentCutHalfwayKeepsWhatCameBefore",
             "<VAST><Ad><InLine><Impression>https://t.test/i</Impression><Error>https://t.test/e</Error>"
             "<Creatives><Creative><Linear><MediaFiles><MediaFile type=\"video/mp4\" delivery=\"progr",
             {{"Error", "https://t.test/e"}, {"Impression", "https://t.test/i"}}},
        Case{"NotXmlAtAll", "{\"vast\": true}", {}},
        Case{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Five rows under one key must stay five rows; a table with one value per key would give a single
// row.
TEST(HVTVastParser, EqualKeysKeepDocumentOrder) {
    std::string trackings;
    for (int i = 0; i < 5; ++i)
        trackings += "<Tracking event=\"midpoint\">https://t.test/" + std::to_string(i) + "</Tracking>";
    const Pairs pairs = parse(inlineAd("<TrackingEvents>" + trackings + "</TrackingEvents>"));
    // Stops the test on a short list, since the loop below indexes without a check of its own.
    ASSERT_EQ(pairs.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pairs[i].second, "https://t.test/" + std::to_string(i));
}

// Keys met in turn, in an order unlike the table's, each keep their own rows
// in document order.
TEST(HVTVastParser, InterleavedKeysKeepTheirDocumentOrder) {
    // Twelve trackings in rounds: start0, complete0, midpoint0, start1 and so on. Equal keys are
    // never neighbours in the document, so the table has to gather them.
    std::string trackings;
    for (int i = 0; i < 4; ++i)
        for (const char* event : {"start", "complete", "midpoint"})
            trackings += std::string("<Tracking event=\"") + event + "\">https://t.test/" + event +
                         std::to_string(i) + "</Tracking>";
    // An Error stands between the two Impressions, so the rows from outside the Linear element are
    // interleaved as well.
    const Pairs pairs = parse(inlineAd("<TrackingEvents>" + trackings + "</TrackingEvents>",
                                       "<Impression>https://t.test/i0</Impression><Error>https://t.test/e</Error>"
                                       "<Impression>https://t.test/i1</Impression>"));
    // Capitals sort first, so these three rows lead the list although small-letter keys follow
    // them.
    Pairs expected = {{"Error", "https://t.test/e"},
                      {"Impression", "https://t.test/i0"},
                      {"Impression", "https://t.test/i1"}};
    // The loops are nested the other way round from those that built the document: the key
    // outside, in sorted order, and the round inside. That gives complete0 to complete3, midpoint0
    // to midpoint3 and start0 to start3, fifteen rows with the three above.
    for (const char* event : {"complete", "midpoint", "start"})
        for (int i = 0; i < 4; ++i)
            expected.emplace_back(event, std::string("https://t.test/") + event + std::to_string(i));
    EXPECT_EQ(pairs, expected);
}

// Any number of event names, met in reverse order: each is a key of its own.
TEST(HVTVastParser, ManyEventNamesEachKeepTheirRow) {
    std::string trackings;
    // Adding 1000 gives each name four digits, so the order of the texts is the order of the
    // numbers; with bare numbers e10 would sort before e9. The document runs from e1299 down to
    // e1000, the opposite of the table.
    for (int i = 299; i >= 0; --i)
        trackings += "<Tracking event=\"e" + std::to_string(1000 + i) + "\">https://t.test/" + std::to_string(i) +
                     "</Tracking>";
    const Pairs pairs = parse(inlineAd("<TrackingEvents>" + trackings + "</TrackingEvents>"));
    ASSERT_EQ(pairs.size(), 300u);
    // Row 0 is e1000 with address 0, which came last in the document, and row 299 is e1299, which
    // came first.
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(pairs[i].first, "e" + std::to_string(1000 + i));
        EXPECT_EQ(pairs[i].second, "https://t.test/" + std::to_string(i));
    }
}

// An entity that grows by powers of ten is stopped by expat's guard, and
// no outside entity is ever read: both leave a table without them.
TEST(HVTVastParser, EntityTricksAddNothing) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE VAST [<!ENTITY a0 \"ha\">";
    // Each round defines an entity as ten references to the one before: a1 is twenty letters, a2
    // two hundred, and a9 would be two thousand million, from a document of well under a kilobyte.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><VAST><Impression>&a9;</Impression></VAST>";
    // Not even a shortened Impression may be left: a read that is stopped inside a text must not
    // record what it had collected so far.
    EXPECT_TRUE(parse(laughs).empty());

    const std::string outside =
        "<?xml version=\"1.0\"?><!DOCTYPE VAST [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
        "<VAST><Impression>https://t.test/&x;</Impression></VAST>";
    // Holds for an empty table as well as for an Impression without the entity, so the test does
    // not fix which of the two comes out. The key is printed to tell which row broke the rule.
    for (const auto& [key, value] : parse(outside)) EXPECT_EQ(value.find("file:"), std::string::npos) << key;
}

// Texts and attribute values far past any buffer's first size, in a document
// that expat gets in more than one piece, come through whole.
TEST(HVTVastParser, HugeTextsAndAttributesComeThroughWhole) {
    // 3 << 20 is 3,145,728, so the address is three megabytes plus its prefix, and the two values
    // below are one megabyte each. Different filler letters keep a value that lands in the wrong
    // row from comparing equal.
    const std::string url = "https://v.test/" + std::string(3 << 20, 'u');
    const std::string event(1 << 20, 'e');
    const std::string delivery(1 << 20, 'd');
    // The long address serves both as a tracking text and as a media text. The blanks around the
    // first must be trimmed without touching the megabytes between them.
    const Pairs pairs = parse(inlineAd("<TrackingEvents><Tracking event=\"" + event + "\">  " + url +
                                       "\n</Tracking></TrackingEvents><MediaFiles><MediaFile type=\"video/mp4\" "
                                       "delivery=\"" + delivery + "\">" + url + "</MediaFile></MediaFiles>"));
    // The event's own value is a key here; made of the letter e, it sorts after delivery and
    // before type.
    const Pairs expected = {{"MediaFile", url}, {"delivery", delivery}, {event, url}, {"type", "video/mp4"}};
    // Prints just the two sizes when the number of rows is wrong, before the contents are
    // compared.
    ASSERT_EQ(pairs.size(), expected.size());
    EXPECT_TRUE(pairs == expected);  // not EXPECT_EQ: a failure would print megabytes
}

// A parser read twice over the same text adds the second table's rows after
// the first's, key by key.
TEST(HVTVastParser, ReadingTwiceAppendsTheRowsAgain) {
    // Two different keys, so the result shows whether the second read is merged key by key or
    // added as a block at the end.
    const std::string text = inlineAd("<TrackingEvents><Tracking event=\"start\">https://t.test/s</Tracking>"
                                      "</TrackingEvents>", "<Impression>https://t.test/i</Impression>");
    HVTVastParser parser(text);
    EXPECT_EQ(parser.parse().size(), 2u);
    // Four rows come back, two from each read, because the parser does not clear its table in
    // between. A caller that wants the rows of one read has to parse once or take a new parser.
    const VastTable twice = parser.parse();
    EXPECT_EQ(Pairs(twice.begin(), twice.end()), (Pairs{{"Impression", "https://t.test/i"},
                                                        {"Impression", "https://t.test/i"},
                                                        {"start", "https://t.test/s"},
                                                        {"start", "https://t.test/s"}}));
}

TEST(HVTVastParser, SupportedTypes) {
    for (const char* type : {"video/mp4", "video/m4v", "video/quicktime"})
        EXPECT_TRUE(HVTVastParser::isVideoTypeSupported(type)) << type;
    // Near misses: a trailing blank and capitals are refused, so the type is neither trimmed nor
    // folded before the comparison. The empty type is refused too, in line with the case above
    // where a media file without a type adds no rows.
    for (const char* type : {"video/webm", "video/3gpp", "", "video/mp4 ", "VIDEO/MP4"})
        EXPECT_FALSE(HVTVastParser::isVideoTypeSupported(type)) << type;
}

}  // namespace
