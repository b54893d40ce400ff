/*
 * Keeps the name tables behind run-time property lookup and runs the per-type handlers.
 * Constructors fill a class's table through inheritProperties and then enter; findProperty
 * searches it before the object's own m_dynamic. beginUpdate, endUpdate and the destructor pass
 * tables to runHandlers, which looks up each record's type name in the process-wide registry.
 */
#include "engine/lang/PropertyObject.h"

#include "engine/lang/PropertyHandlers.h"

namespace lang {

namespace {

enum class Phase { BEGIN, END, DESTROY };

void runHandlers(PropertyObject& object, const PropertyObject::PropertyTable& table, Phase phase) {
    auto& handlers = PropertyHandlers::registry();
    if (handlers.empty()) return;
    for (const auto& entry : table) {
        auto it = handlers.find(entry.second.type);
        if (it == handlers.end()) continue;
        PropertyHandlers::Handler h = phase == Phase::BEGIN ? it->second.begin
                                      : phase == Phase::END ? it->second.end
                                                            : it->second.destroy;
        if (h) h(object, entry);
    }
}

}  // namespace

std::map<std::string, PropertyHandlers>& PropertyHandlers::registry() {
    static std::map<std::string, PropertyHandlers> handlers;
    return handlers;
}

PropertyObject::~PropertyObject() {
    // The derived part is already gone, so a virtual call would reach only this base's versions;
    // m_dynamic is walked directly, and class-table properties get no destroy handler.
    runHandlers(*this, m_dynamic, Phase::DESTROY);
}

PropertyObject::PropertyTable& PropertyObject::getProperties() {
    static PropertyTable offsets;
    return offsets;
}

void PropertyObject::enter(const std::string& name, const char* type, int32_t offset) {
    PropertyTable& table = getPropertiesImpl();
    auto it = table.find(name);
    // Later constructions enter the same names again: offset 16 twice passes silently, 16 and then
    // 24 throws.
    if (it == table.end()) {
        table.emplace(name, Record{type, offset});
    } else if (it->second.offset != offset) {
        throw Exception(Format("Property \"{0}\" already registered", name));
    }
}

const PropertyObject::Record* PropertyObject::findProperty(const std::string& name) const {
    const PropertyTable& table = getPropertiesImpl();
    auto it = table.find(name);
    if (it != table.end()) return &it->second;
    auto dyn = m_dynamic.find(name);
    return dyn != m_dynamic.end() ? &dyn->second : nullptr;
}

void PropertyObject::beginUpdate() {
    m_updating = true;
    // Nothing registered (the usual case): no table to walk.
    if (PropertyHandlers::registry().empty()) return;
    runHandlers(*this, getPropertiesImpl(), Phase::BEGIN);
    runHandlers(*this, getDynamicProperties(), Phase::BEGIN);
}

void PropertyObject::endUpdate() {
    if (!PropertyHandlers::registry().empty()) {
        runHandlers(*this, getPropertiesImpl(), Phase::END);
        runHandlers(*this, getDynamicProperties(), Phase::END);
    }
    // Cleared last, so end handlers still see isUpdating() true.
    m_updating = false;
}

void PropertyObject::inheritProperties(const PropertyTable& base) {
    PropertyTable& table = getPropertiesImpl();
    // A filled table is left alone, so a class that registers its own properties first misses the
    // base's entries.
    if (table.empty()) table = base;
}

}  // namespace lang
