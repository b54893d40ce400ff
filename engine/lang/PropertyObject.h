#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "engine/lang/Exception.h"
#include "engine/lang/Property.h"
#include "engine/lang/PropertyTypeName.h"

namespace lang {

// An object whose properties can be found by name at run time. Each class
// keeps one static table, name -> (type name, offset from the object), filled
// by the first construction of the class and shared by all its instances.
//
// A derived class overrides getPropertiesImpl with a function-local static
// table of its own, calls inheritProperties(Base::getPropertiesImpl()) first in
// its constructor and then registers its own properties.
class PropertyObject {
public:
    struct Record {
        const char* type;  // the value type's name, e.g. "int", "lang::Identifier"
        int32_t offset;    // the property's address minus the object's
    };
    using PropertyTable = std::map<std::string, Record>;

    PropertyObject() = default;
    // A copy has the same properties at the same offsets; the update state
    // and dynamic properties are its own.
    PropertyObject(const PropertyObject&) {}
    PropertyObject& operator=(const PropertyObject&) { return *this; }
    virtual ~PropertyObject();

    // The class's static table.
    virtual PropertyTable& getPropertiesImpl() const { return getProperties(); }
    // Properties of this object only (empty unless a derived class fills it).
    virtual PropertyTable& getDynamicProperties() { return m_dynamic; }

    // The table of this base class.
    static PropertyTable& getProperties();

    // Registers p under name, gives it its delegate (called at once when
    // notification is already on) and its first value. Throws lang::Exception
    // when the class's table has the name at another offset.
    template <class T, class A>
    void registerProperty(const std::string& name, Property<T, A>& p, const T& initial,
                          const typename Property<T, A>::ChangeDelegate& delegate) {
        registerProperty(name, p);
        p.setChangeDelegate(delegate);
        if (p.isNotificationEnabled() && delegate) delegate(p);
        p.set(initial);
    }

    // Registers p under name only.
    template <class T, class A>
    void registerProperty(const std::string& name, Property<T, A>& p) {
        enter(name, PropertyTypeName<T>::value, offsetOf(&p));
    }

    // The record of a property by name (class table first, then the object's
    // own), or null.
    const Record* findProperty(const std::string& name) const;

    // The property named name when its type is T, else null.
    template <class T>
    Property<T>* getProperty(const std::string& name) {
        const Record* r = findProperty(name);
        if (!r || std::strcmp(r->type, PropertyTypeName<T>::value) != 0) return nullptr;
        return reinterpret_cast<Property<T>*>(reinterpret_cast<char*>(this) + r->offset);
    }

    // Sets the update flag and runs the begin handlers (class table, then the
    // object's own properties).
    void beginUpdate();
    // Runs the end handlers and clears the update flag.
    void endUpdate();
    bool isUpdating() const { return m_updating; }

protected:
    // Fills a derived class's table from its base class's, on the first
    // construction of that class (while its table is still empty).
    void inheritProperties(const PropertyTable& base);

private:
    template <class P>
    int32_t offsetOf(const P* p) const {
        return static_cast<int32_t>(reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(this));
    }
    void enter(const std::string& name, const char* type, int32_t offset);

    PropertyTable m_dynamic;
    bool m_updating = false;
};

}  // namespace lang
