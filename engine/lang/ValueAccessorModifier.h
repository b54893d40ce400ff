#pragma once

namespace lang {

// The access policy of a lang::Property that keeps the value inside the
// property itself.
template <class T>
class ValueAccessorModifier {
public:
    ValueAccessorModifier() : m_value() {}
    explicit ValueAccessorModifier(const T& value) : m_value(value) {}

    const T& get() const { return m_value; }
    void store(const T& value) { m_value = value; }

private:
    T m_value;
};

}  // namespace lang
