// The dispatcher's cycles against the local cloud's collector over real
// HTTP: what is uploaded and what the stored-logs file keeps after each
// answer, per-token logs, the queue threshold, the clock offset, a damaged
// file, trimming, and stopping between uploads.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/Gzip.h"
#include "cloud/analytics/MakeEventMessage.h"
#include "cloud/analytics/tests/AnalyticsTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

namespace {

using namespace analytics_test;
using localcloud::ScriptedAnswer;
using qcs::analytics::EventDispatcher;
using qcs::analytics::EventQueue;
using qcs::analytics::StoredLogs;
using qcs::analytics::StoredLogsCodec;

// Runs an EventDispatcher with a real queue and a real stored-logs file against a local cloud that
// can be scripted to refuse, delay or cut requests. Events move from the queue into logs named by
// account, from there to the file, and leave it once the collector has settled them, so the checks
// look at three places: the queue, the file and what the collector took. Cycles are run by direct
// calls, so each has ended before its checks; only the last two tests start the worker, and they
// must wait for it. An event made here carries one fixed time unless told otherwise, so an
// expected timestamp can be rebuilt from another event.
lang::analytics::Event event(const std::string& name, std::map<std::string, std::string> parameters = {},
                             int64_t time = 1'399'373'112'042) {
    lang::analytics::Event e;
    e.time = time;
    e.name = name;
    e.parameters = std::move(parameters);
    return e;
}

// A test identity whose account (and the subject of its tokens) can change,
// as a sign-out and a sign-in under another account do.
class SwitchingIdentity : public localcloud::TestIdentity {
public:
    // The base class gets a token source that calls back into this object. Bases are constructed
    // before members, so the callback must not run until the constructor is done: subject() needs
    // m_lock and m_subject. It also keeps a reference to the cloud, which has to outlive the
    // identity.
    SwitchingIdentity(localcloud::LocalCloud& cloud, std::string account, std::string subject)
        : TestIdentity(cloud.address(), "app1",
                       [this, &cloud] { return cloud.tokens().issue("access", this->subject(), 0, 3600s).value; }),
          m_account(std::move(account)),
          m_subject(std::move(subject)) {}
    std::string getAccountId() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_account;
    }
    void switchTo(std::string account, std::string subject) {
        {
            // Both fields change under one lock, and the inner block ends before
            // clearAccessToken(). The token source takes m_lock through subject(), and a
            // std::mutex must not be locked twice by one thread, so asking for a token with the
            // lock still held would hang.
            std::lock_guard<std::mutex> lock(m_lock);
            m_account = std::move(account);
            m_subject = std::move(subject);
        }
        // Without this the identity could go on handing out a token issued for the previous
        // subject.
        clearAccessToken();
    }

private:
    // Returns a copy made under the lock, since the token source may ask for it on the
    // dispatcher's worker thread.
    std::string subject() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_subject;
    }
    std::mutex m_lock;
    std::string m_account, m_subject;
};

// The base classes are constructed before the members, so identity and cloud exist by the time the
// dispatcher below is built from them.
class EventDispatcherTest : public ::testing::Test, public CloudFixture {
protected:
    lang::Ptr<SwitchingIdentity> switching(const std::string& account, const std::string& subject) {
        return lang::Ptr<SwitchingIdentity>(new SwitchingIdentity(cloud, account, subject));
    }
    // Names run from prefix + "0" to prefix + (n - 1): push(2, "a") queues a0 and a1. A repeated
    // prefix gives repeated names, so tests that tell batches apart pass their own.
    void push(int n, const std::string& prefix = "e") {
        for (int i = 0; i < n; ++i) queue->push(event(prefix + std::to_string(i), {{"i", std::to_string(i)}}));
    }
    // 0.8 is the share of the queue that must be exceeded before a cycle with pending logs also
    // takes queued events: more than 800 of 1000. With nothing pending the queue is taken at any
    // size.
    void cycle(int requestTimeout = 0) { dispatcher->processEvents(0.8f, requestTimeout); }
    // Counts requests, refused ones too. collector().logs() holds only what was accepted, so after
    // a scripted 503 this grows and that does not.
    std::vector<localcloud::CloudRecord> uploads() { return cloud.journal("/collector/1.0/events"); }

    // Declared before the dispatcher, so it is destroyed after it. The 30 is the number of pushes
    // between two notifications, which is why the tests that need the worker to wake push exactly
    // 30 events.
    lang::Ptr<EventQueue> queue{new EventQueue(30)};
    // The last argument is the limit in bytes of the compressed file; the trimming test computes
    // its target from the same 5,000,000.
    lang::Ptr<EventDispatcher> dispatcher{new EventDispatcher(identity.get(), queue.get(), 60000, 5000000)};
};

TEST_F(EventDispatcherTest, AFreshInstallUploadsTheQueueAndLeavesAnEmptyFile) {
    testing_support::LogCapture log;
    queue->push(event("Level Won", {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}}));
    queue->push(event("Level Lost"));
    cycle();
    // No file yet is a first start: said below the warnings.
    EXPECT_TRUE(log.contains(EventDispatcher::TAG, lang::log::LEVEL_INFO, "Could not read persisted events: "));
    EXPECT_FALSE(log.contains(EventDispatcher::TAG, lang::log::LEVEL_WARNING, "Could not read persisted events: "));
    EXPECT_TRUE(queue->isEmpty());

    ASSERT_EQ(uploads().size(), 1u);
    const localcloud::CloudRecord r = uploads()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/protobuf");
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_TRUE(r.inflated);
    const std::string token = identity->getAccessToken(1);
    EXPECT_EQ(r.header("X-Access-Token"), token);

    auto logs = collector().logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].accessToken, token);
    EXPECT_EQ(logs[0].subject, "dev1");
    ASSERT_EQ(logs[0].events.size(), 2u);
    EXPECT_EQ(logs[0].events[0].name, "Level Won");
    using P = std::vector<std::pair<std::string, std::string>>;
    // The collector sees the parameters sorted by key, not in the order they were written above.
    EXPECT_EQ(logs[0].events[0].parameters, (P{{"alpha", "2"}, {"mid", "3"}, {"zeta", "1"}}));
    // The expected text is built by the same conversion with offset 0, so the check holds in
    // whatever time zone the test runs. Only the fixed event time makes the two equal.
    EXPECT_EQ(logs[0].events[0].timestamp, qcs::analytics::makeEventMessage(event("x"), 0).timestamp());
    EXPECT_EQ(logs[0].events[1].name, "Level Lost");

    EXPECT_TRUE(fileExists());
    // Nothing left to send is stored as a file of zero bytes, neither a missing file nor a
    // compressed empty message. Many checks below rely on this.
    EXPECT_EQ(fileBytes(), "");
}

// A file that is there but cannot be read is a fault, and warned of.
TEST_F(EventDispatcherTest, AFileThatCannotBeReadIsAWarning) {
    // A folder of that name exists but cannot be read as a file, which tells this case apart from
    // the missing file of a first start.
    std::filesystem::create_directory(appData.file(EventDispatcher::FILE_NAME));
    testing_support::LogCapture log;
    StoredLogs logs;
    dispatcher->loadStoredLogs(logs);
    EXPECT_TRUE(log.contains(EventDispatcher::TAG, lang::log::LEVEL_WARNING, "Could not read persisted events: "));
    EXPECT_EQ(logs.logs_size(), 0);
}

// Accepted and 400 both end a log's life: the first because it arrived, the second because sending
// the same bytes again would not help. Server errors, a refused token, a cut connection and a
// timeout leave it in the file. The 401 case scripts two answers so that a second try within the
// cycle would be refused as well.
TEST_F(EventDispatcherTest, EachAnswerDecidesWhetherTheLogIsKept) {
    struct Case {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        int requestTimeout;
        bool kept;
    };
    const Case cases[] = {
        {"200", {ScriptedAnswer::code(200, "{}")}, 0, false},
        {"200 with a body that is not JSON", {ScriptedAnswer::code(200, "\x01garbage")}, 0, false},
        {"400 drops the log", {ScriptedAnswer::code(400, "{\"error\":\"bad\"}")}, 0, false},
        {"503", {ScriptedAnswer::code(503)}, 0, true},
        {"500", {ScriptedAnswer::code(500)}, 0, true},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, 0, true},
        {"a cut connection", {ScriptedAnswer::cutConnection()}, 0, true},
        {"no answer in time", {ScriptedAnswer::slow(3s)}, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A log kept by the previous case would still be pending, and then the three new events,
        // far below 80% of the queue, would stay queued and the check on the empty queue would
        // fail. Clearing the scripts drops answers the previous case did not use.
        dispatcher->clearStoredLogs();
        cloud.clearScripts();
        cloud.script("POST", "/collector/1.0/events", c.answers);
        push(3);
        // Only the last case sets a limit: 300 ms against an answer that takes 3 s.
        cycle(c.requestTimeout);
        // Holds for each answer: with nothing pending, the events move from the queue into a log
        // before the upload, so its result decides only about the log.
        EXPECT_TRUE(queue->isEmpty());
        if (c.kept) {
            StoredLogs stored = storedLogs();
            ASSERT_EQ(stored.logs_size(), 1);
            ASSERT_EQ(stored.logs(0).events_size(), 3);
            EXPECT_EQ(stored.logs(0).events(2).name(), "e2");
        } else {
            EXPECT_EQ(fileBytes(), "");
        }
    }
    // A 503 keeps the log for the next cycle, which sends it.
    cloud.clearScripts();
    // The accepted cases above left their logs in the collector; the counts below have to start
    // from zero.
    collector().reset();
    dispatcher->clearStoredLogs();
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503)});
    push(2);
    cycle();
    EXPECT_TRUE(collector().logs().empty());
    // The single scripted 503 is used up, so this upload reaches the real collector.
    cycle();
    ASSERT_EQ(collector().logs().size(), 1u);
    EXPECT_EQ(collector().logs()[0].events.size(), 2u);
    EXPECT_EQ(fileBytes(), "");
}

TEST_F(EventDispatcherTest, FourHundredDropsOnlyItsLog) {
    // Two logs of the same account (an earlier run's, then this one's); the
    // collector refuses the first.
    StoredLogs logs;
    for (const char* name : {"first0", "second0"}) {
        auto* log = logs.add_logs();
        // Despite its name the field holds a reference to the account, not a token. The dispatcher
        // compares it with the signed-in account to decide whether the log may go out.
        log->set_accesstoken(EventDispatcher::accountReference(identity.get()));
        *log->add_events() = qcs::analytics::makeEventMessage(event(name), 0);
    }
    dispatcher->saveStoredLogs(logs);
    ASSERT_EQ(storedLogs().logs_size(), 2);
    // Only one answer is scripted, so the second upload of the same cycle gets the collector's
    // own. The cycle must go on after the 400 for "second0" to arrive.
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(400)});
    cycle();
    ASSERT_EQ(collector().logs().size(), 1u);
    EXPECT_EQ(collector().logs()[0].events[0].name, "second0");
    EXPECT_EQ(fileBytes(), "");
}

TEST_F(EventDispatcherTest, EventsJoinTheLogOfTheirAccountAndTheFileHoldsNoToken) {
    lang::Ptr<SwitchingIdentity> id = switching("acc-A", "dev1");
    lang::Ptr<EventDispatcher> d(new EventDispatcher(id.get(), queue.get(), 60000, 5000000));
    // The refusal leaves a0 and a1 in the file under account A, so the appends below have an
    // existing log to join.
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503)});
    push(2, "a");
    d->processEvents(0.8f, 0);
    const std::string first = id->getAccessToken(1);
    StoredLogs logs;
    d->loadStoredLogs(logs);
    // A new token of the same account: the same log.
    id->setAccessToken(cloud.tokens().issue("access", "dev1", 0, 3600s).value);
    push(1, "b");
    d->appendQueuedEvents(logs);
    // The log is chosen by account reference and not by token, so b0 joins a0 and a1: 2 + 1 = 3
    // events in one log.
    ASSERT_EQ(logs.logs_size(), 1);
    EXPECT_EQ(logs.logs(0).events_size(), 3);
    // Another account: a second log after the first.
    id->switchTo("acc-B", "dev2");
    const std::string second = id->getAccessToken(1);
    push(1, "c");
    d->appendQueuedEvents(logs);
    ASSERT_EQ(logs.logs_size(), 2);
    EXPECT_EQ(logs.logs(1).events(0).name(), "c0");
    d->saveStoredLogs(logs);

    // On disk: references, never the tokens.
    const std::string inflated = qcs::analytics::Gzip::inflate(fileBytes(), 1u << 24).bytes;
    EXPECT_EQ(inflated.find(first), std::string::npos);
    EXPECT_EQ(inflated.find(second), std::string::npos);
    const std::string refB = EventDispatcher::accountReference(id.get());
    // accountReference() reads the account signed in at that moment, so each reference has to be
    // taken while its own account is current. This switch also leaves account A signed in for the
    // cycle below.
    id->switchTo("acc-A", "dev1");
    const std::string refA = EventDispatcher::accountReference(id.get());
    EXPECT_NE(refA, refB);
    EXPECT_EQ(storedLogs().logs(0).accesstoken(), refA);
    EXPECT_EQ(storedLogs().logs(1).accesstoken(), refB);

    // Each log goes out only while its account is signed in, under its token.
    d->processEvents(0.8f, 0);
    auto sent = collector().logs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "dev1");
    EXPECT_EQ(sent[0].events.size(), 3u);
    // Account B's log is passed over, not dropped, and waits in the file until B is signed in
    // again.
    ASSERT_EQ(storedLogs().logs_size(), 1);
    EXPECT_EQ(storedLogs().logs(0).accesstoken(), refB);
    id->switchTo("acc-B", "dev2");
    d->processEvents(0.8f, 0);
    sent = collector().logs();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].accessToken, id->getAccessToken(1));
    EXPECT_EQ(sent[1].subject, "dev2");
    EXPECT_EQ(fileBytes(), "");
}

// A session's token comes before its profile: events logged in between
// go out once the account is known, not kept for an account that never is.
TEST_F(EventDispatcherTest, EventsLoggedBeforeTheAccountIsKnownGoOutAsItsOnceItIs) {
    // An empty account id stands for a session that has a token but no profile yet.
    lang::Ptr<SwitchingIdentity> id = switching("", "dev1");
    lang::Ptr<EventDispatcher> d(new EventDispatcher(id.get(), queue.get(), 60000, 5000000));
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503)});
    push(2, "early");
    d->processEvents(0.8f, 0);
    ASSERT_TRUE(collector().logs().empty());
    // The subject stays dev1 while the account id becomes known, so early0 and early1 belong to
    // the same session.
    id->switchTo("acc-A", "dev1");
    push(1, "late");
    d->processEvents(0.8f, 0);
    // Two cycles are needed. The first sends the two early events, which are pending, and leaves
    // late0 queued because 1 of 1000 is below the threshold; the second finds nothing pending and
    // takes it. Together 2 + 1 = 3 events.
    d->processEvents(0.8f, 0);
    int arrived = 0;
    for (const auto& sent : collector().logs()) {
        EXPECT_EQ(sent.subject, "dev1");
        arrived += static_cast<int>(sent.events.size());
    }
    EXPECT_EQ(arrived, 3);
    EXPECT_EQ(fileBytes(), "");
}

TEST_F(EventDispatcherTest, ALogOfAnotherAccountOrOfAnUnknownOneIsNeverSentAsTheCurrentOnes) {
    lang::Ptr<SwitchingIdentity> id = switching("acc-A", "dev1");
    // Taken before the switch, while account A is the current one.
    const std::string refA = EventDispatcher::accountReference(id.get());
    id->switchTo("acc-B", "dev2");
    // It has the form of an account reference but matches neither account. That form matters: a
    // name of another form is treated as a token of an older file, and its events go out under
    // whoever is signed in, as the next test but one of this group shows.
    const std::string unknown = "account-sha1:0123456789abcdef0123456789abcdef01234567";
    StoredLogs earlier;
    for (const std::string& reference : {refA, unknown}) {
        auto* log = earlier.add_logs();
        log->set_accesstoken(reference);
        *log->add_events() = qcs::analytics::makeEventMessage(event("old"), 0);
    }
    writeFile(StoredLogsCodec::serializeCompressed(earlier));
    lang::Ptr<EventDispatcher> d(new EventDispatcher(id.get(), queue.get(), 60000, 5000000));
    d->processEvents(0.8f, 0);
    // Account B is signed in and neither log is B's, so the cycle sends nothing, though both logs
    // are pending.
    EXPECT_TRUE(collector().logs().empty());
    EXPECT_EQ(storedLogs().logs_size(), 2) << "both kept";
    // Account A back: its log goes, the unknown one stays.
    id->switchTo("acc-A", "dev1");
    d->processEvents(0.8f, 0);
    ASSERT_EQ(collector().logs().size(), 1u);
    EXPECT_EQ(collector().logs()[0].subject, "dev1");
    EXPECT_EQ(collector().logs()[0].events[0].name, "old");
    ASSERT_EQ(storedLogs().logs_size(), 1);
    EXPECT_EQ(storedLogs().logs(0).accesstoken(), unknown);
}

// A file of an older version (the Part's form) names each log by the access
// token it was collected under. It still loads: the tokens leave the disk at
// the first cycle, even one whose upload fails, and every event goes out,
// under the first account that sends, as events of no known account do.
TEST_F(EventDispatcherTest, AFileThatNamesItsLogsByTokensKeepsEveryEventAndLosesTheTokens) {
    lang::Ptr<SwitchingIdentity> id = switching("acc-A", "dev1");
    const std::string reference = EventDispatcher::accountReference(id.get());
    // Three kinds of old names: a token the cloud has just issued for another subject, a string it
    // never issued, and a hashed form. None is an account reference, so all three must be removed
    // alike.
    const std::vector<std::string> tokens = {cloud.tokens().issue("access", "dev9", 0, 3600s).value,
                                             "an-expired-token-of-another-run", "token-sha1:0123456789abcdef"};
    StoredLogs old;
    for (size_t i = 0; i < tokens.size(); ++i) {
        auto* log = old.add_logs();
        log->set_accesstoken(tokens[i]);
        // Two events in each of three logs, numbered i * 2 + e: the last log, i = 2, holds old4
        // and old5.
        for (int e = 0; e < 2; ++e)
            *log->add_events() = qcs::analytics::makeEventMessage(event("old" + std::to_string(i * 2 + e)), 0);
    }
    writeFile(StoredLogsCodec::serializeCompressed(old));
    auto inflated = [this] { return qcs::analytics::Gzip::inflate(fileBytes(), 1u << 24).bytes; };
    // Without this check the searches below would also pass if the file had never held a token.
    ASSERT_NE(inflated().find(tokens[0]), std::string::npos) << "the test's file holds the tokens";

    lang::Ptr<EventDispatcher> d(new EventDispatcher(id.get(), queue.get(), 60000, 5000000));
    // Loading alone rewrites the file without them.
    StoredLogs loaded;
    d->loadStoredLogs(loaded);
    // loadStoredLogs() itself has already rewritten the file, so the tokens are gone even if no
    // cycle follows.
    for (const std::string& token : tokens) EXPECT_EQ(inflated().find(token), std::string::npos) << token;
    EXPECT_EQ(storedEvents(), 6);

    // A cycle whose upload fails keeps every event, with no token.
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503), ScriptedAnswer::code(503),
                                                   ScriptedAnswer::code(503)});
    push(1, "new");
    // With a threshold of 1.0 pending logs can never take the queue, since it cannot be more than
    // full. So new0 stays queued and the file still holds six events afterwards, not seven.
    d->processEvents(1.0f, 0);
    EXPECT_TRUE(collector().logs().empty());
    const std::string stored = inflated();
    for (const std::string& token : tokens) EXPECT_EQ(stored.find(token), std::string::npos) << token;
    EXPECT_EQ(stored.find(id->getAccessToken(1)), std::string::npos);
    const StoredLogs kept = storedLogs();
    for (const auto& log : kept.logs())
        EXPECT_TRUE(log.accesstoken().empty() || log.accesstoken() == reference) << log.accesstoken();
    EXPECT_EQ(storedEvents(), 6);

    // Then all six go out, under the signed-in account's token, and the
    // file is empty.
    d->processEvents(0.8f, 0);
    std::vector<std::string> names;
    for (const auto& sent : collector().logs()) {
        EXPECT_EQ(sent.subject, "dev1");
        EXPECT_EQ(sent.accessToken, id->getAccessToken(1));
        for (const auto& e : sent.events) names.push_back(e.name);
    }
    // The check is that each event arrives exactly once, not in which order the logs go out. With
    // one digit each, sorting as text gives the numeric order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old0", "old1", "old2", "old3", "old4", "old5"}));
    EXPECT_EQ(fileBytes(), "");
    // The queued event waits for a cycle that takes the queue.
    d->processEvents(0.8f, 0);
    EXPECT_EQ(collector().events().size(), 7u);
}

// A damaged file of the older form is not set aside with its tokens: what
// could be read is saved again without them.
TEST_F(EventDispatcherTest, ADamagedFileThatNamesItsLogsByTokensIsNotSetAsideWithThem) {
    // The tokens decide what happens to a damaged file. One without them is set aside byte for
    // byte; a copy of this one would keep the token on disk, so only the readable part is saved
    // again.
    StoredLogs old;
    auto* log = old.add_logs();
    log->set_accesstoken("the-old-access-token");
    *log->add_events() = qcs::analytics::makeEventMessage(event("kept"), 0);
    // A whole log, then one cut short.
    std::string raw = old.SerializePartialAsString();
    // Serialized messages laid end to end parse as one message whose repeated fields are joined,
    // so this reads as two logs. The second announces three bytes more than follow. The gzip
    // around it is whole, so the damage is found while parsing, not while inflating.
    raw += raw.substr(0, raw.size() - 3);
    writeFile(qcs::analytics::Gzip::compress(raw, 9));
    testing_support::LogCapture capture;
    StoredLogs loaded;
    dispatcher->loadStoredLogs(loaded);
    EXPECT_TRUE(capture.contains(EventDispatcher::TAG, lang::log::LEVEL_WARNING, "Could not read persisted events: "));
    EXPECT_FALSE(io::fileExists(appData.file(std::string(EventDispatcher::FILE_NAME) + ".corrupt")));
    EXPECT_EQ(qcs::analytics::Gzip::inflate(fileBytes(), 1u << 24).bytes.find("the-old-access-token"),
              std::string::npos);
    // At least one, because the log that was cut short may or may not give up something readable.
    ASSERT_GE(loaded.logs_size(), 1);
    EXPECT_EQ(loaded.logs(0).accesstoken(), "");
    EXPECT_EQ(loaded.logs(0).events(0).name(), "kept");
    EXPECT_GE(storedEvents(), 1);
}

TEST_F(EventDispatcherTest, ASaveThatFailsKeepsItsEventsSendsThemAndSaysSo) {
    testing_support::LogCapture log;
    // A folder where the file goes: every save fails, as on a full disk.
    const std::string path = appData.file(EventDispatcher::FILE_NAME);
    // The folder is not empty on purpose: an empty one could be removed or replaced by a save,
    // while one with content stays in the way.
    std::filesystem::create_directories(path + "/blocked");
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503)});
    push(5, "full");
    cycle();
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(log.contains(EventDispatcher::TAG, lang::log::LEVEL_WARNING, "Failed to save events: "));
    EXPECT_TRUE(log.contains("5 events kept in memory"));
    // At least two, since one cycle tries to save more than once and each try fails.
    EXPECT_GE(dispatcher->saveFailures(), 2);
    EXPECT_TRUE(dispatcher->hasUnsavedLogs());
    ASSERT_EQ(uploads().size(), 1u) << "uploaded from memory";

    // The inactive cycle keeps what it takes from the queue too.
    push(2, "stopped");
    // The two new events join the five already held in memory, as the file is still blocked. That
    // gives the seven expected below.
    dispatcher->persistQueuedEvents();
    EXPECT_TRUE(queue->isEmpty());

    // Room again, and the collector up: every event arrives, once.
    std::filesystem::remove_all(path);
    cloud.clearScripts();
    cycle();
    EXPECT_FALSE(dispatcher->hasUnsavedLogs());
    int arrived = 0;
    for (const auto& sent : collector().logs()) arrived += static_cast<int>(sent.events.size());
    EXPECT_EQ(arrived, 7);
    EXPECT_EQ(fileBytes(), "");
    cycle();
    // All seven went as one log, and a further cycle finds nothing to send: saving late did not
    // leave a second copy behind.
    EXPECT_EQ(collector().logs().size(), 1u);
}

TEST_F(EventDispatcherTest, WithTheCollectorUpAFailedSaveLosesNothingAndSendsNothingTwice) {
    const std::string path = appData.file(EventDispatcher::FILE_NAME);
    // Saving is blocked again, but this time the collector accepts the upload. The dispatcher then
    // has to remember that the twenty events are gone, although it could not write that down.
    std::filesystem::create_directories(path + "/blocked");
    push(20, "up");
    cycle();
    ASSERT_EQ(collector().logs().size(), 1u);
    EXPECT_EQ(collector().logs()[0].events.size(), 20u);
    // The file could not be emptied either: memory says there is nothing left.
    std::filesystem::remove_all(path);
    // Plays the file that could not be emptied, with an event that was already delivered. The
    // dispatcher's memory is newer than the file and must win: reading the file again would send
    // "already sent" a second time.
    StoredLogs stale;
    auto* log = stale.add_logs();
    log->set_accesstoken(EventDispatcher::accountReference(identity.get()));
    *log->add_events() = qcs::analytics::makeEventMessage(event("already sent"), 0);
    writeFile(StoredLogsCodec::serializeCompressed(stale));
    push(1, "next");
    cycle();
    ASSERT_EQ(collector().logs().size(), 2u);
    ASSERT_EQ(collector().logs()[1].events.size(), 1u);
    EXPECT_EQ(collector().logs()[1].events[0].name, "next0");
}

TEST_F(EventDispatcherTest, PendingLogsTakeTheQueueOnlyWhenItIsMoreThanEightyPercentFull) {
    // One refusal for each of the three cycles, so the pending log survives them all.
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503), ScriptedAnswer::code(503), ScriptedAnswer::code(503)});
    push(1, "pending");
    cycle();
    ASSERT_EQ(storedEvents(), 1);
    push(800);
    cycle();
    EXPECT_EQ(queue->size(), 800) << "800 of 1000 is not more than 80%";
    EXPECT_EQ(storedEvents(), 1);
    push(1, "last");
    cycle();
    EXPECT_TRUE(queue->isEmpty());
    StoredLogs stored = storedLogs();
    ASSERT_EQ(stored.logs_size(), 1) << "one token, one log";
    // The pending event plus the 801 queued ones. Queued events are added at the end, so last0 has
    // index 801.
    EXPECT_EQ(stored.logs(0).events_size(), 802);
    EXPECT_EQ(stored.logs(0).events(801).name(), "last0");
}

// Up to and including 3600 seconds either way counts as no offset. From 3601 on the whole
// difference is used, not just the part beyond the hour. Differences that do not fit in 32 bits,
// such as 2^40 seconds, are clamped to the nearest limit instead of wrapping round.
TEST(EventDispatcherClockTest, TheOffsetIsZeroWithinAnHour) {
    struct Case {
        int64_t server, device;
        int32_t offset;
    };
    const int64_t now = 1'700'000'000;
    const Case cases[] = {
        {now, now, 0},
        {now - 3600, now, 0},
        {now + 3600, now, 0},
        {now - 3601, now, -3601},
        {now + 3601, now, 3601},
        {now - 86400 * 365, now, -86400 * 365},
        {now + (int64_t(1) << 40), now, INT32_MAX},
        {now - (int64_t(1) << 40), now, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(EventDispatcher::clockOffsetFor(c.server, c.device), c.offset) << c.server;
}

TEST_F(EventDispatcherTest, AServerClockMoreThanAnHourBehindMovesEveryTimestamp) {
    // The first time query fails: offset 0 this cycle, asked again next.
    cloud.script("GET", "/identity/2.0/time", {ScriptedAnswer::code(503)});
    push(1, "before");
    cycle();
    EXPECT_FALSE(dispatcher->isClockOffsetKnown());
    // The failed query does not hold the events back; they go out with the device's own time.
    EXPECT_EQ(collector().events().at(0).timestamp, qcs::analytics::makeEventMessage(event("x"), 0).timestamp());

    // 3700 seconds is past the one-hour tolerance, so the difference is applied and not rounded to
    // 0.
    cloud.advanceClock(-3700s);
    push(1, "after");
    cycle();
    ASSERT_TRUE(dispatcher->isClockOffsetKnown());
    const int32_t offset = dispatcher->getClockOffset();
    // A small range, because the clocks are read at slightly different moments and in whole
    // seconds.
    EXPECT_GE(offset, -3702);
    EXPECT_LE(offset, -3699);
    // Compared using the offset the dispatcher found, since that can differ from -3700 by a second
    // or two.
    EXPECT_EQ(collector().events().at(1).timestamp, qcs::analytics::makeEventMessage(event("x"), offset).timestamp());
    EXPECT_EQ(cloud.journal("/identity/2.0/time").size(), 2u);
    // Known now: not asked again.
    push(1, "later");
    cycle();
    EXPECT_EQ(cloud.journal("/identity/2.0/time").size(), 2u);
}

TEST_F(EventDispatcherTest, StoppingWritesTheQueueWithoutANetworkCall) {
    push(5);
    dispatcher->persistQueuedEvents();
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(storedEvents(), 5);
    // The whole journal is empty, not only the collector's part: stopping asks neither for the
    // time nor for a token.
    EXPECT_TRUE(cloud.journal().empty());
    // An empty queue touches nothing.
    dispatcher->persistQueuedEvents();
    // The second call must leave the file alone. Writing the empty queue as the new content would
    // lose the five events.
    EXPECT_EQ(storedEvents(), 5);
    cycle();
    EXPECT_EQ(collector().events().size(), 5u);
}

TEST_F(EventDispatcherTest, ADamagedFileIsSetAsideAndWhatItStillHoldsIsSent) {
    StoredLogs earlier;
    for (int l = 0; l < 2; ++l) {
        auto* log = earlier.add_logs();
        // Without a name the log goes out under the signed-in account, and there is no token to
        // keep off the disk, so this file may be set aside unchanged.
        log->set_accesstoken("");
        for (int e = 0; e < 40; ++e) *log->add_events() = qcs::analytics::makeEventMessage(event("old" + std::to_string(l * 40 + e)), 0);
    }
    const std::string whole = StoredLogsCodec::serializeCompressed(earlier);
    // A gzip stream can be inflated up to the point where it was cut, so the beginning of the
    // message comes back: the first log whole and part of the second.
    const std::string cut = whole.substr(0, whole.size() * 3 / 4);
    writeFile(cut);
    testing_support::LogCapture log;
    push(1, "new");
    cycle();
    EXPECT_TRUE(log.contains(EventDispatcher::TAG, lang::log::LEVEL_WARNING, "set aside as"));
    const std::string aside = appData.file(std::string(EventDispatcher::FILE_NAME) + ".corrupt");
    EXPECT_EQ(readBytes(aside), cut) << "the damaged file is kept as it was";
    auto sent = collector().events();
    // More than 40 means that some of the second log was recovered too; fewer than 80 that the cut
    // really lost something. The loop below then checks that what was sent is an unbroken run from
    // old0, with no gap and no change of order.
    ASSERT_GT(sent.size(), 40u);
    EXPECT_LT(sent.size(), 80u);
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].name, "old" + std::to_string(i)) << i;
    EXPECT_EQ(fileBytes(), "");
    // Logs were pending, so the new event waited for the next cycle.
    EXPECT_EQ(queue->size(), 1);
    cycle();
    EXPECT_EQ(collector().events().back().name, "new0");
}

TEST_F(EventDispatcherTest, ALinkPlantedAtTheFileIsReplacedNeverWrittenThrough) {
    testing_support::TempDir elsewhere;
    const std::string target = elsewhere.file("victim");
    writeBytes(target, "not for the dispatcher");
    std::filesystem::create_symlink(target, appData.file(EventDispatcher::FILE_NAME));
    // The refusal keeps the two events in the file, so there is real content that could have gone
    // through the link.
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::code(503)});
    push(2);
    cycle();
    EXPECT_EQ(readBytes(target), "not for the dispatcher");
    // is_symlink() looks at the entry itself and does not follow it, so this proves that the link
    // was replaced by a file of its own.
    EXPECT_FALSE(std::filesystem::is_symlink(appData.file(EventDispatcher::FILE_NAME)));
    EXPECT_EQ(storedEvents(), 2);
}

TEST_F(EventDispatcherTest, ASixMegabyteFileIsTrimmedToJustAboveTheTarget) {
    // Values of random letters compress poorly: about 6 MB of gzip.
    std::mt19937 random(7);
    StoredLogs stored;
    for (int l = 0; l < 4; ++l) {
        auto* log = stored.add_logs();
        log->set_accesstoken("");
        for (int e = 0; e < 1500; ++e) {
            auto* ev = log->add_events();
            ev->set_name("L" + std::to_string(l) + "E" + std::to_string(e));
            ev->set_timestamp("2014-05-06T13:45:12.042+0300");
            auto* p = ev->add_parameters();
            p->set_key("v");
            std::string v(1250, ' ');
            // Adding 0 to 57 to 'A' covers the characters from 'A' to 'z', few enough to be
            // printable and varied enough to resist compression.
            for (char& ch : v) ch = static_cast<char>('A' + random() % 58);
            p->set_value(v);
        }
    }
    const size_t compressed = StoredLogsCodec::serializeCompressed(stored).size();
    ASSERT_GT(compressed, 5'000'000u);
    const int64_t total = static_cast<int64_t>(stored.ByteSizeLong());
    // Aims at 80% of the limit and carries that share over to uncompressed sizes. If the file were
    // 6,000,000 bytes, the share would be 4,000,000 / 6,000,000, about 0.67. A third has to go:
    // the first of the four equal logs (a quarter), then about 500 of the 1500 events of the
    // second.
    const float fraction = static_cast<float>(5'000'000.0 * 0.8) / static_cast<float>(compressed);
    const float target = static_cast<float>(total) * fraction;

    // saveStoredLogs() trims the message it is given, as the comparison after it shows. The sizes
    // of what was dropped can only be taken from this copy.
    StoredLogs original = stored;
    dispatcher->saveStoredLogs(stored);
    StoredLogs kept = storedLogs();
    EXPECT_EQ(kept.SerializeAsString(), stored.SerializeAsString());
    stored = original;
    EXPECT_LT(fileBytes().size(), 5'000'000u);
    // Oldest logs first, then the oldest events of the first one left.
    ASSERT_GE(kept.logs_size(), 1);
    const int droppedLogs = 4 - kept.logs_size();
    EXPECT_GE(droppedLogs, 1);
    const auto& firstKept = kept.logs(0);
    const std::string firstName = firstKept.events(0).name();
    EXPECT_EQ(firstName.substr(0, 2), "L" + std::to_string(droppedLogs));
    // The first log left has lost its beginning, so trimming went on inside it and did not stop at
    // a log boundary.
    EXPECT_NE(firstName, "L" + std::to_string(droppedLogs) + "E0");
    EXPECT_EQ(kept.logs(kept.logs_size() - 1).events(1499).name(), "L3E1499");
    // Just above the target, by the Part's estimate (message sizes).
    int64_t estimate = total;
    for (int l = 0; l < droppedLogs; ++l) estimate -= static_cast<int64_t>(stored.logs(l).ByteSizeLong());
    const int droppedEvents = stored.logs(droppedLogs).events_size() - firstKept.events_size();
    // Subtracts the size of each dropped message without the tag and length bytes it takes up in
    // its parent, which ByteSizeLong() of the inner message leaves out.
    for (int e = 0; e < droppedEvents; ++e)
        estimate -= static_cast<int64_t>(stored.logs(droppedLogs).events(e).ByteSizeLong());
    EXPECT_GT(static_cast<float>(estimate), target);
    // Dropping one more event would reach the target or pass below it, so no event was dropped
    // that could have stayed.
    EXPECT_LE(static_cast<float>(estimate - static_cast<int64_t>(firstKept.events(0).ByteSizeLong())), target);
}

TEST_F(EventDispatcherTest, AStopDuringAnUploadLeavesTheOtherLogsInTheFile) {
    StoredLogs two;
    for (const char* name : {"one", "two"}) {
        auto* log = two.add_logs();
        log->set_accesstoken(EventDispatcher::accountReference(identity.get()));
        *log->add_events() = qcs::analytics::makeEventMessage(event(name), 0);
    }
    writeFile(StoredLogsCodec::serializeCompressed(two));
    // The first upload takes 1.5 s, which leaves time for the stop to arrive while it is under
    // way.
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::slow(1500ms)});
    dispatcher->start();
    push(30);  // wakes the worker
    // The journal shows a request before its slow answer is given, so at this point the worker is
    // waiting for the reply.
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1; }));
    dispatcher->stop();
    dispatcher = nullptr;
    // The release did not wait for the upload; its worker ends on its own.
    ASSERT_TRUE(EventDispatcher::waitForReleasedWorkers());
    EXPECT_EQ(uploads().size(), 1u) << "no upload after the stop";
    StoredLogs left = storedLogs();
    int events = 0;
    bool twoKept = false;
    for (const auto& log : left.logs()) {
        events += log.events_size();
        for (const auto& e : log.events()) twoKept = twoKept || e.name() == "two";
    }
    EXPECT_TRUE(twoKept);
    // Log "one" was accepted and is gone. What remains is "two" plus the 30 events that woke the
    // worker: with logs pending they stayed in the queue, and the worker wrote them to the file as
    // it ended.
    EXPECT_EQ(events, 31) << "the log not tried and the queue";
}

TEST_F(EventDispatcherTest, ReleasingTheDispatcherNeverWaitsForAnUploadUnderWay) {
    cloud.script("POST", "/collector/1.0/events", {ScriptedAnswer::slow(4000ms)});
    dispatcher->start();
    push(30);  // wakes the worker
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1; }));
    // A queued event that the worker writes to the file on its way out.
    queue->push(event("late"));

    const auto before = std::chrono::steady_clock::now();
    // Released without a stop() first, so the release alone must end the work. The bound of one
    // second is far below the four the answer takes, so a release that waited could not pass.
    dispatcher = nullptr;
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_LT(waited, 1000ms) << "the release waited for the upload";

    // The worker ends on its own once the answer came, losing nothing.
    ASSERT_TRUE(EventDispatcher::waitForReleasedWorkers());
    // Checked only after the worker has ended; before that its last write might still be missing
    // from the file.
    EXPECT_EQ(uploads().size(), 1u);
    int events = 0;
    bool lateKept = false;
    const StoredLogs left = storedLogs();
    for (const auto& log : left.logs()) {
        events += log.events_size();
        for (const auto& e : log.events()) lateKept = lateKept || e.name() == "late";
    }
    EXPECT_TRUE(lateKept);
    // The uploaded thirty are either taken by the collector or still stored.
    EXPECT_EQ(collector().events().size() + static_cast<size_t>(events), 31u);
}

}  // namespace
