#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/lang/DelegateCall.h"
#include "engine/lang/Object.h"
#include "engine/lang/PropertyObject.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"

namespace game {

class Entity;
class SystemComponent;

// The base of everything an entity does. Kinds are told apart by the
// type-name pointer getTypeName returns (each class publishes its own in
// TYPE_NAME when its unit registers it); a class that does not override
// getTypeName answers as its base.
//
// Properties registered with registerNotifiedProperty announce their changes
// to their handlers, and load() sets them from scene data by name.
class Component : public lang::PropertyObject, public lang::Object {
public:
    static const char* TYPE_NAME;  // "game::Component"

    Component();
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    PropertyTable& getPropertiesImpl() const override;
    static PropertyTable& classProperties();

    // Describes the properties for tools; null for the base.
    virtual util::JSON describeProperties() const;
    // The component's own extra data; null for the base.
    virtual util::JSON serialize() const;
    // Reads own extra data after the properties; nothing for the base.
    virtual void deserialize(const util::JSON& json);
    // After the component has been attached in the world.
    virtual void onAttach();
    // Before the component is detached.
    virtual void onDetach();
    virtual const char* getTypeName() const;

    void setEntity(Entity* entity) { m_entity = entity; }
    Entity* getEntity() const { return m_entity; }
    int32_t getId() const { return m_id; }

    // Names a system this component attaches to while in the world.
    void requireSystem(const std::string& name);
    const std::map<std::string, SystemComponent*>& getSystems() const { return m_systems; }

    // Sets the registered properties named by json's members (through their
    // type's converter, so change handlers run), checks "DynamicProperties",
    // then calls deserialize. Throws util::JSON exceptions for a json that is
    // not an object or members of the wrong kind.
    void load(const util::JSON& json);

    // attachSystems, begin property updates, onAttach.
    void attach();
    // attach, but a failure is logged and undone: the component stays
    // detached and the caller skips it. Returns whether it is attached.
    bool tryAttach();
    void attachSystems();
    // Ends property updates, then leaves every system it is attached to.
    void detachSystems();
    // Clears the entries that name system, calling its remove first when
    // callRemove.
    void detachFromSystem(SystemComponent* system, bool callRemove);
    bool isAttached() const { return isUpdating(); }

    // Adds a handler of message id, called with an argument of type A.
    template <class A, class Y, class X>
    void registerHandler(int32_t id, Y* object, void (X::*method)(A)) {
        Handler h;
        static_cast<lang::DelegateMemento&>(h.delegate) = lang::DelegateCall<void, A>(object, method);
        h.argument = argumentTag<A>();
        m_handlers[id].push_back(h);
    }

    // Calls the handlers of id, the last registered first. A handler of
    // another argument type is skipped with a warning.
    template <class A>
    void sendMessage(int32_t id, A argument) {
        auto it = m_handlers.find(id);
        if (it == m_handlers.end()) return;
        const std::vector<Handler> handlers = it->second;
        for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
            if (h->argument != argumentTag<A>()) {
                reportWrongArgument(id);
                continue;
            }
            lang::DelegateCall<void, A> call;
            static_cast<lang::DelegateMemento&>(call) = h->delegate;
            call(argument);
        }
    }
    bool hasHandler(int32_t id) const { return m_handlers.count(id) != 0; }

    // The first component of kind T on a component list, or null.
    template <class T, class List>
    static T* findFirst(const List& components) {
        for (const auto& c : components)
            if (c && T::TYPE_NAME && c->getTypeName() == T::TYPE_NAME) return static_cast<T*>(c.get());
        return nullptr;
    }
    template <class T>
    static bool isKind(const Component* c) {
        return c && T::TYPE_NAME && c->getTypeName() == T::TYPE_NAME;
    }

protected:
    // Registers a property with change notification switched on; the handler
    // (object, method) runs on every change.
    template <class T, class A, class Y, class X>
    void registerNotifiedProperty(const std::string& name, lang::Property<T, A>& p, const T& initial, Y* object,
                                  void (X::*method)(lang::Property<T, A>&)) {
        p.setNotificationEnabled(true);
        registerProperty(name, p, initial, typename lang::Property<T, A>::ChangeDelegate(object, method));
    }
    template <class T, class A>
    void registerNotifiedProperty(const std::string& name, lang::Property<T, A>& p, const T& initial) {
        p.setNotificationEnabled(true);
        registerProperty(name, p, initial, typename lang::Property<T, A>::ChangeDelegate());
    }

private:
    struct Handler {
        lang::DelegateMemento delegate;
        const void* argument = nullptr;
    };
    template <class A>
    static const void* argumentTag() {
        static const char tag = 0;
        return &tag;
    }
    void reportWrongArgument(int32_t id) const;

    Entity* m_entity = nullptr;
    int32_t m_id;
    std::map<std::string, SystemComponent*> m_systems;
    std::map<int32_t, std::vector<Handler>> m_handlers;
};

}  // namespace game
