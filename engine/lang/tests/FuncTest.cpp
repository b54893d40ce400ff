/*
 * Exercises three ways to keep a call for later: the numbered Func classes, which store a callee
 * with its arguments, Functor, which owns a bound call or a lambda, and FastDelegate, which takes
 * its arguments only when called. Reference counts, recorded texts and return values show what is
 * copied, when it is converted and when it is released. Objects bound by pointer are not owned, so
 * the tests declare them before the calls that use them.
 */
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/lang/FastDelegate.h"
#include "engine/lang/Func1.h"
#include "engine/lang/Func2.h"
#include "engine/lang/Func3.h"
#include "engine/lang/Func6.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

using namespace lang;

namespace {

struct Recorder {
    std::vector<std::string> seen;
    void byValue(std::string s) {
        seen.push_back(s);
        s = "clobbered";  // must not reach the stored value
    }
    void byRef(std::string& s) {
        s += "+";
        seen.push_back(s);
    }
    void five(int a, bool b, std::string c, double d, std::vector<int> e) {
        // Each argument leaves a trace: 7, true, c, 3.5 and a vector of 2 elements give 7Tc32, as
        // int() cuts 3.5 to 3.
        seen.push_back(std::to_string(a) + (b ? "T" : "F") + c + std::to_string(int(d)) +
                       std::to_string(e.size()));
    }
};

struct Counter : Object {
    explicit Counter(int* deaths) : deaths(deaths) {}
    ~Counter() override { ++*deaths; }
    int* deaths;
    int total = 0;
    void add(Ptr<Counter> self, int n) { self->total += n; }
};

struct Value {
    std::string text;
    // Copies share this pointer, so a call on a copy still writes to the vector the test looks at.
    std::vector<std::string>* out;
    void emit() { out->push_back(text); }
};

// A free function has no object to record into, hence the global; a test has to clear it before
// use.
std::vector<std::string> g_free;
void freeFunction(std::string s) {
    g_free.push_back(s);
}

struct Base {
    virtual ~Base() = default;
    virtual int name(int x) { return x + 1; }
    int plain(int x) const { return x * 10 + offset; }
    int offset = 3;
};
struct Padding {
    virtual ~Padding() = default;
    long pad[3] = {1, 2, 3};
};
// The Base sub-object sits after Padding, so binding needs a this-adjustment.
struct Derived : Padding, Base {
    // Reading offset shows whether this was adjusted: an argument of 20 gives 20 + 100 + 3 = 123
    // only when it points to the right object.
    int name(int x) override { return x + 100 + offset; }
};

int twice(int x) {
    return 2 * x;
}
int sum4(int a, int b, int c, int d) {
    return a + b + c + d;
}

}  // namespace

TEST(FuncTest, ByValueParameterGetsSameTextOnEveryInvoke) {
    Recorder r;
    // The object pointer is the first stored value and the text the second, so a member function
    // with one parameter takes a Func2.
    Func2<void, void (Recorder::*)(std::string), Recorder*, std::string> f(&Recorder::byValue, &r,
                                                                           std::string("hello"));
    f.invoke();
    f.invoke();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"hello", "hello"}));
}

TEST(FuncTest, ByReferenceParameterRefersToStoredValue) {
    Recorder r;
    Func2<void, void (Recorder::*)(std::string&), Recorder*, std::string> f(&Recorder::byRef, &r,
                                                                            std::string("x"));
    f.invoke();
    f.invoke();
    // A clone copies the stored value as it stands and goes on from there alone.
    std::unique_ptr<FuncBase> c(f.clone());
    // The clone was made when the stored text was x++, so it gives x+++. The original then goes on
    // from its own x++ and gives x+++ too, not x++++.
    c->invoke();
    f.invoke();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"x+", "x++", "x+++", "x+++"}));
}

TEST(FuncTest, CloneSurvivesTheOriginal) {
    Recorder r;
    auto* original = new Func2<void, void (Recorder::*)(std::string), Recorder*, std::string>(
        &Recorder::byValue, &r, std::string(1000, 'q'));
    std::unique_ptr<FuncBase> clone(original->clone());
    // A clone that shared the stored text with the original would read freed memory from here on.
    delete original;
    clone->invoke();
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0], std::string(1000, 'q'));
}

TEST(FuncTest, BindingKinds) {
    // Member function on a copy.
    std::vector<std::string> out;
    Func1<void, void (Value::*)(), Value> onCopy(&Value::emit, Value{"copy", &out});
    onCopy.invoke();
    // Free function with one argument.
    g_free.clear();
    // The pointer is what is stored, and the std::string is made from it at the call. The
    // characters must live until then, as a literal does.
    Func1<void, void (*)(std::string), const char*> onFree(&freeFunction, "text pointer");
    onFree.invoke();
    EXPECT_EQ(out, (std::vector<std::string>{"copy"}));
    EXPECT_EQ(g_free, (std::vector<std::string>{"text pointer"}));
    // Six values (the object and five arguments), converted to the parameters' types at the call.
    Recorder r;
    Func6<void, decltype(&Recorder::five), Recorder*, int, bool, const char*, float, std::vector<int>> six(
        &Recorder::five, &r, 7, true, "c", 3.5f, std::vector<int>{1, 2});
    six.invoke();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"7Tc32"}));
}

TEST(FuncTest, RawPointerBecomesPtrOnlyWhenCalled) {
    int deaths = 0;
    Ptr<Counter> keep(new Counter(&deaths));
    {
        Func3<void, decltype(&Counter::add), Counter*, Counter*, int> f(&Counter::add, keep.get(), keep.get(),
                                                                        5);
        EXPECT_EQ(keep->referenceCount(), 1);  // stored as raw pointers: no reference taken
        // Each invoke turns the second Counter* into a temporary Ptr, which raises the count to 2
        // and lowers it back to 1. Without the reference in keep, the temporary would be the last
        // owner and delete the object after the first call. Two calls add 5 each, 10 in total.
        f.invoke();
        f.invoke();
        EXPECT_EQ(keep->referenceCount(), 1);
    }
    EXPECT_EQ(keep->total, 10);
    EXPECT_EQ(deaths, 0);
}

TEST(FuncTest, FunctorRunsLambdaAfterItsScopeEnded) {
    std::vector<std::string> out;
    Functor f;
    {
        std::string text = "captured " + std::to_string(42);
        // text is captured by value because it dies with this block; out is captured by reference
        // and must outlive f and its copies.
        f = Functor([text, &out] { out.push_back(text); });
    }
    f();
    Functor copy = f;
    f = Functor();
    copy();
    EXPECT_EQ(out, (std::vector<std::string>{"captured 42", "captured 42"}));
}

TEST(FuncTest, FunctorCopiesCloneAndMovesTransfer) {
    auto counter = std::make_shared<int>(0);
    Functor a([counter] { ++*counter; });
    EXPECT_EQ(counter.use_count(), 2);
    Functor b = a;  // a deep copy of the capture
    EXPECT_EQ(counter.use_count(), 3);
    EXPECT_NE(a.get(), b.get());
    Functor c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(counter.use_count(), 3);
    // b drops its own capture and clones that of c, one reference less and one more, so the count
    // stays at 3.
    b = c;
    Functor& same = b;
    b = same;  // self-assignment keeps the held object
    EXPECT_EQ(counter.use_count(), 3);
    b();
    c();
    EXPECT_EQ(*counter, 2);
    b = Functor();
    c = Functor();
    EXPECT_EQ(counter.use_count(), 1);
    // a was emptied by the move, and calling an empty Functor throws.
    EXPECT_THROW(a(), std::bad_function_call);
}

TEST(FuncTest, FunctorInStdFunctionClonesAndDeletes) {
    auto counter = std::make_shared<int>(0);
    std::vector<std::function<void()>> queue;
    {
        // The plus sign turns the lambda, which has no captures, into a plain function pointer.
        Functor f = makeFunctor(
            +[](std::shared_ptr<int> p, int n) { *p += n; }, counter, 3);
        queue.push_back(f);
        // The copy above has its own capture and this element takes over that of f; with the local
        // counter that makes 3 references. Two calls add 3 each, 6 in total.
        queue.push_back(std::move(f));
    }
    EXPECT_EQ(counter.use_count(), 3);
    for (auto& call : queue) call();
    EXPECT_EQ(*counter, 6);
    queue.clear();
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(FuncTest, MakeFunctorBindsMemberFunctionOnPointer) {
    Recorder r;
    Functor f = makeFunctor(&Recorder::byValue, &r, "abc");
    f();
    f();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"abc", "abc"}));
}

TEST(FuncTest, DelegatesToFreeAndMemberFunctionsAreCalledAlike) {
    Base b;
    Derived d;
    FastDelegate1<int, int> viaFree(&twice);
    FastDelegate1<int, int> viaMember(&b, &Base::name);
    FastDelegate1<int, int> viaVirtual(&d, &Base::name);  // dispatches to Derived::name
    // The pointer is converted to the Base part first, so plain finds offset there: 2 * 10 + 3 =
    // 23.
    FastDelegate<int(int)> viaConst = makeDelegate(static_cast<const Base*>(&d), &Base::plain);
    EXPECT_EQ(viaFree(20), 40);
    EXPECT_EQ(viaMember(20), 21);
    EXPECT_EQ(viaVirtual(20), 123);
    EXPECT_EQ(viaConst(2), 23);
    FastDelegate4<int, int, int, int, int> four = makeDelegate(&sum4);
    EXPECT_EQ(four(1, 2, 3, 4), 10);
    EXPECT_EQ(sizeof(FastDelegate0<>), 3 * sizeof(void*));
}

TEST(FuncTest, EmptyDelegateTestsEmpty) {
    FastDelegate0<> none;
    FastDelegate2<int, int, int> fromNull(nullptr);
    // The cast gives the null a function pointer type, so this takes another route than the bare
    // nullptr above.
    FastDelegate<void()> nullFunction(static_cast<void (*)()>(nullptr));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(!none);
    EXPECT_TRUE(fromNull.empty());
    EXPECT_TRUE(nullFunction.empty());
    Base b;
    FastDelegate1<int, int> bound(&b, &Base::name);
    EXPECT_FALSE(bound.empty());
    EXPECT_TRUE(static_cast<bool>(bound));
    bound.clear();
    EXPECT_TRUE(bound.empty());
}

TEST(FuncTest, DelegatesCompareAndKeyMaps) {
    Base b1, b2;
    FastDelegate1<int, int> a(&b1, &Base::name), a2(&b1, &Base::name), c(&b2, &Base::name);
    FastDelegate1<int, int> f(&twice);
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == c);
    std::map<FastDelegate1<int, int>, int> byDelegate;
    byDelegate[a] = 1;
    // a2 names the same object and function as a, so it finds that key and overwrites 1 with 2,
    // which leaves three keys. This needs an ordering that agrees with ==.
    byDelegate[a2] = 2;
    byDelegate[c] = 3;
    byDelegate[f] = 4;
    EXPECT_EQ(byDelegate.size(), 3u);
    EXPECT_EQ(byDelegate[a], 2);
}
