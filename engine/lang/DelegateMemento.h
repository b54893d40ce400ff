#pragma once

#include <cstring>
#include <functional>

namespace lang {

// Storage of a delegate: the object pointer and a member-function pointer
// (code address and this-adjustment), three words in all. Any class's
// member-function pointer is kept in the form of one for an empty generic
// class; on the Itanium C++ ABI (g++ and clang on Linux) every
// member-function pointer is those same two words and calls the same way
// whatever its class, which is what makes this work.
class DelegateMemento {
public:
    class GenericClass {};
    using GenericMethod = void (GenericClass::*)();

    static_assert(sizeof(void(GenericClass::*)()) == 2 * sizeof(void*),
                  "delegates need two-word member-function pointers (Itanium C++ ABI)");

    DelegateMemento() noexcept : m_object(nullptr), m_method() {}

    // The stored object pointer.
    GenericClass* object() const noexcept { return m_object; }

    bool empty() const noexcept { return m_object == nullptr && isNull(m_method); }

    bool operator==(const DelegateMemento& o) const noexcept {
        return m_object == o.m_object && std::memcmp(m_method, o.m_method, sizeof m_method) == 0;
    }
    bool operator<(const DelegateMemento& o) const noexcept {
        if (m_object != o.m_object) return std::less<const void*>()(m_object, o.m_object);
        return std::memcmp(m_method, o.m_method, sizeof m_method) < 0;
    }

protected:
    // Stores any member-function pointer; the class checks the size.
    template <class M>
    void setMethod(M method) noexcept {
        static_assert(sizeof(M) == sizeof m_method, "unexpected member-function pointer size");
        std::memcpy(m_method, &method, sizeof m_method);
    }
    // The stored member-function pointer, in the generic class's type M.
    template <class M>
    M method() const noexcept {
        static_assert(sizeof(M) == sizeof m_method, "unexpected member-function pointer size");
        M m;
        std::memcpy(&m, m_method, sizeof m);
        return m;
    }
    void setObject(GenericClass* object) noexcept { m_object = object; }
    void clearAll() noexcept {
        m_object = nullptr;
        std::memset(m_method, 0, sizeof m_method);
    }

private:
    static bool isNull(const unsigned char (&bytes)[2 * sizeof(void*)]) noexcept {
        for (unsigned char b : bytes)
            if (b) return false;
        return true;
    }

    GenericClass* m_object;
    unsigned char m_method[2 * sizeof(void*)];
};

}  // namespace lang
