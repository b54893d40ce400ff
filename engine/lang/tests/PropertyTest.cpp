/*
 * Checks how a single property reports changes and how an object finds its properties by name. The
 * property tests switch notification on, attach a delegate or listeners, call set and compare what
 * was recorded. The table tests use small classes that register member properties in a
 * function-local static table, so the instances of a class share one table. The handler test also
 * changes a registry shared by the whole process and takes its entry out again before it ends.
 */
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/lang/Identifier.h"
#include "engine/lang/Property.h"
#include "engine/lang/PropertyHandlers.h"
#include "engine/lang/PropertyObject.h"

namespace {

using lang::Property;
using testing::ElementsAre;

// Records the delegate's and the listeners' view of each change.
template <class T>
struct Watch {
    // Both callbacks append here, so the order of the entries is the order of the calls.
    std::vector<std::string> log;
    // Letting go of the last reference to a link ends the subscription, so it is kept as long as
    // the Watch should listen.
    lang::Ptr<lang::event::Link> link;
    void onDelegate(Property<T>& p) { log.push_back("delegate:" + show(p.get())); }
    // The delegate and the listener both keep a pointer to this Watch, so it must stay at its
    // address and outlive any later set on the property.
    void attach(Property<T>& p) {
        p.setChangeDelegate(typename Property<T>::ChangeDelegate(this, &Watch::onDelegate));
        link = lang::event::listen(p.changed(), [this](Property<T>& q, const T& previous) {
            log.push_back("changed:" + show(previous) + "->" + show(q.get()));
        });
    }
    static std::string show(const T& v) {
        // Chosen at compile time: std::to_string takes no std::string, so a plain if would not
        // compile for that type.
        if constexpr (std::is_same_v<T, std::string>) {
            return v;
        } else {
            return std::to_string(v);
        }
    }
};

// Notification is never enabled here, so set(5) stores the value while the attached delegate and
// listener stay silent.
TEST(PropertyTest, NotificationOffOnlyStores) {
    Property<int> p;
    EXPECT_EQ(p.get(), 0);
    Watch<int> w;
    w.attach(p);
    p.set(5);
    EXPECT_EQ(p.get(), 5);
    EXPECT_TRUE(w.log.empty());
}

TEST(PropertyTest, ChangeCallsDelegateThenListenersWithPreviousValue) {
    Property<int> p, other;
    p.setNotificationEnabled(true);
    other.setNotificationEnabled(true);
    Watch<int> w, wOther;
    w.attach(p);
    wOther.attach(other);
    p.set(0);  // same value: nothing
    p.set(3);
    p.set(3);
    p.set(4);
    // Only two of the four sets change the value, 0 to 3 and 3 to 4, and each gives two entries.
    // The listener is handed the old value, while get() already returns the new one.
    EXPECT_THAT(w.log, ElementsAre("delegate:3", "changed:0->3", "delegate:4", "changed:3->4"));
    EXPECT_TRUE(wOther.log.empty());  // same type, other property
    // After the last set no flag but NOTIFY may remain.
    EXPECT_EQ(p.getFlags(), Property<int>::NOTIFY);
}

TEST(PropertyTest, DelegateSettingItsOwnPropertyIsStoredNotAnnounced) {
    struct Redirect {
        int delegateCalls = 0;
        void onChange(Property<int>& p) {
            ++delegateCalls;
            // Runs while set(1) is still announcing. The value 99 is stored, but no second round
            // starts, so the delegate is not entered again.
            p.set(99);
        }
    } r;
    Property<int> p;
    p.setNotificationEnabled(true);
    p.setChangeDelegate(Property<int>::ChangeDelegate(&r, &Redirect::onChange));
    std::vector<int> previous;
    auto link =
        lang::event::listen(p.changed(), [&](Property<int>&, const int& v) { previous.push_back(v); });
    p.set(1);
    EXPECT_EQ(p.get(), 99);
    EXPECT_EQ(r.delegateCalls, 1);
    // One change is heard, with the value from before set(1). Neither the 1 nor the 99 leads to a
    // further call.
    EXPECT_THAT(previous, ElementsAre(0));
}

TEST(PropertyTest, ThrowingListenerLeavesValueStoredAndFlagCleared) {
    Property<std::string> p;
    p.setNotificationEnabled(true);
    // The listener reads this at each call, so the same subscription can throw first and pass
    // later.
    bool fail = true;
    auto link = lang::event::listen(p.changed(), [&](Property<std::string>&, const std::string&) {
        if (fail) throw std::runtime_error("listener failed");
    });
    EXPECT_THROW(p.set("new"), std::runtime_error);
    EXPECT_EQ(p.get(), "new");
    // Leaving set through an exception must not leave another flag behind. The later set("newer")
    // then shows that changes are still announced.
    EXPECT_EQ(p.getFlags(), Property<std::string>::NOTIFY);
    fail = false;
    int calls = 0;
    auto counter =
        lang::event::listen(p.changed(), [&](Property<std::string>&, const std::string&) { ++calls; });
    p.set("newer");
    EXPECT_EQ(calls, 1);
}

TEST(PropertyTest, NaNIsAlwaysAChangeAndVectorsCompareElementwise) {
    Property<float> f;
    f.setNotificationEnabled(true);
    int changes = 0;
    auto lf = lang::event::listen(f.changed(), [&](Property<float>&, const float&) { ++changes; });
    f.set(std::numeric_limits<float>::quiet_NaN());
    // NaN compares unequal even to itself, so storing it again counts as a second change.
    f.set(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(changes, 2);

    using Names = std::vector<std::string>;
    Property<Names> v;
    v.setNotificationEnabled(true);
    int vchanges = 0;
    auto lv = lang::event::listen(v.changed(), [&](Property<Names>&, const Names&) { ++vchanges; });
    v.set({"a", "b"});
    v.set({"a", "b"});
    EXPECT_EQ(vchanges, 1);
    // Vector equality depends on order: the same two names swapped are a change, while the
    // repeated list above was not.
    v.set({"b", "a"});
    EXPECT_EQ(vchanges, 2);
}

// A component-like class with its own table.
class Sample : public lang::PropertyObject {
public:
    // Runs for each instance, but the members have the same offsets in each, so a second Sample
    // adds nothing to the table. The 0.5f becomes the value of volume, and the empty delegate
    // leaves nothing to call.
    Sample() {
        registerProperty("volume", volume, 0.5f, Property<float>::ChangeDelegate());
        registerProperty("layer", layer);
        registerProperty("names", names);
    }
    // The static is created at the first call and shared by later ones. A subclass with properties
    // of its own needs its own override, or its entries would land in this table.
    PropertyTable& getPropertiesImpl() const override {
        static PropertyTable offsets;
        return offsets;
    }
    Property<float> volume;
    Property<lang::Identifier> layer;
    Property<std::vector<lang::Identifier>> names;
};

class Derived : public Sample {
public:
    Derived() {
        // While Sample's constructor ran, virtual calls still resolved to Sample, so its three
        // entries went into Sample's table. They are taken over here before count is added, 3 + 1
        // = 4. The qualified call is needed because a plain one would return Derived's own table.
        inheritProperties(Sample::getPropertiesImpl());
        registerProperty("count", count, 7, Property<int>::ChangeDelegate());
    }
    PropertyTable& getPropertiesImpl() const override {
        static PropertyTable offsets;
        return offsets;
    }
    Property<int> count;
};

TEST(PropertyObjectTest, TablesHoldTypeNamesAndOffsetsSharedByInstances) {
    Sample a, b;
    const auto& table = a.getPropertiesImpl();
    // Two instances were built, yet there are three entries, not six.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_STREQ(table.at("volume").type, "float");
    EXPECT_STREQ(table.at("layer").type, "lang::Identifier");
    EXPECT_STREQ(table.at("names").type, "std::vector<lang::Identifier>");
    EXPECT_EQ(&a.getPropertiesImpl(), &b.getPropertiesImpl());
    EXPECT_EQ(a.volume.get(), 0.5f);

    // Found by name in each instance.
    b.volume.set(0.25f);
    ASSERT_NE(b.getProperty<float>("volume"), nullptr);
    // Comparing addresses shows that the shared offset is applied to the instance asked, so b's
    // own member is found and not a's.
    EXPECT_EQ(b.getProperty<float>("volume"), &b.volume);
    EXPECT_EQ(b.getProperty<float>("volume")->get(), 0.25f);
    EXPECT_EQ(b.getProperty<int>("volume"), nullptr);  // wrong type
    EXPECT_EQ(b.getProperty<float>("missing"), nullptr);
}

TEST(PropertyObjectTest, DerivedTableStartsFromBaseTable) {
    Derived d;
    const auto& table = d.getPropertiesImpl();
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(d.getProperty<int>("count"), &d.count);
    EXPECT_EQ(d.getProperty<float>("volume"), &d.volume);
    EXPECT_EQ(d.count.get(), 7);
    // Reads Sample's table after a Derived has been built: adding count must have touched
    // Derived's table only.
    EXPECT_EQ(Sample().getPropertiesImpl().size(), 3u);  // the base table is not widened
}

TEST(PropertyObjectTest, OneNameForTwoPropertiesIsAnError) {
    struct Clash : lang::PropertyObject {
        PropertyTable& getPropertiesImpl() const override {
            static PropertyTable offsets;
            return offsets;
        }
        Property<int> a, b;
    } c;
    c.registerProperty("x", c.a);
    c.registerProperty("x", c.a);  // same offset: fine
    try {
        // Both members are Property<int>, so the clash comes from the offset and not from the
        // type.
        c.registerProperty("x", c.b);
        FAIL() << "expected an exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Property \"x\" already registered");
    }
    EXPECT_EQ(c.getPropertiesImpl().size(), 1u);
    // The refused registration must leave the first entry as it was, with the name still leading
    // to a.
    EXPECT_EQ(c.getProperty<int>("x"), &c.a);
}

TEST(PropertyObjectTest, RegisteringWithNotificationOnCallsDelegateAtOnce) {
    struct Obj : lang::PropertyObject {
        int calls = 0;
        Property<int> p;
        void onChange(Property<int>&) { ++calls; }
        PropertyTable& getPropertiesImpl() const override {
            static PropertyTable offsets;
            return offsets;
        }
    } o;
    // Has to come before registerProperty: the count of 2 depends on notification being on while
    // the delegate and the value are put in place.
    o.p.setNotificationEnabled(true);
    o.registerProperty("p", o.p, 3, Property<int>::ChangeDelegate(&o, &Obj::onChange));
    EXPECT_EQ(o.calls, 2);  // once at registration, once for the first value
    EXPECT_EQ(o.p.get(), 3);
}

TEST(PropertyObjectTest, UpdateRunsHandlersForRegisteredTypes) {
    // Static so that the lambdas below can use it without a capture. It keeps its contents if the
    // test is repeated in one process, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    lang::PropertyHandlers h;
    h.begin = [](lang::PropertyObject&, const lang::PropertyObject::PropertyTable::value_type& e) {
        calls.push_back("begin:" + e.first);
    };
    h.end = [](lang::PropertyObject&, const lang::PropertyObject::PropertyTable::value_type& e) {
        calls.push_back("end:" + e.first);
    };
    // Handlers are found by type name, the same text the table stores for volume. Of Sample's
    // three properties only that one matches this entry.
    lang::PropertyHandlers::registry()["float"] = h;
    {
        Sample s;
        EXPECT_FALSE(s.isUpdating());
        s.beginUpdate();
        EXPECT_TRUE(s.isUpdating());
        s.endUpdate();
        EXPECT_FALSE(s.isUpdating());
    }
    // The registry outlives the test, so the entry is removed. The second Sample then goes through
    // a whole update without adding to the two recorded calls.
    lang::PropertyHandlers::registry().erase("float");
    EXPECT_THAT(calls, ElementsAre("begin:volume", "end:volume"));
    Sample quiet;
    quiet.beginUpdate();
    quiet.endUpdate();
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
