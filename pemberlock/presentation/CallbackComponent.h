#pragma once

#include <string>

#include "engine/game/Component.h"
#include "engine/game/animation/Control.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"

namespace game {

// Carries the script function that hears one cut-scene action's playback
// ends and timeline events. Lives on the cut-scene's scene entity.
class CallbackComponent : public Component {
public:
    static const char* TYPE_NAME;  // "game::CallbackComponent"

    CallbackComponent();
    CallbackComponent(const std::string& tag, const std::string& action, const std::string& mode,
                      animation::Control* control, const lua::LuaFunction& callback);
    ~CallbackComponent() override;

    PropertyTable& getPropertiesImpl() const override;
    const char* getTypeName() const override;

    // The control's end handler: with reason 0, mode "repeat" (or empty)
    // rewinds the control and reports "PLAYBACK_REPEAT", "once" reports
    // "PLAYBACK_END"; any other mode reports an empty status. Calls the
    // function with (tag, action, status); nothing when detached.
    void onPlaybackEnd(int32_t reason, animation::Control* control);

    void set(const std::string& tag, const std::string& action, const std::string& mode,
             animation::Control* control, const lua::LuaFunction& callback);
    const std::string& getTag() const { return m_tag; }
    const std::string& getAction() const { return m_action; }
    const std::string& getMode() const { return m_mode; }
    animation::Control* getControl() const { return m_control; }
    const lua::LuaFunction& getCallback() const { return m_callback; }

    // Calls the function with the arguments (strings and numbers), no
    // results; nothing when it holds no function.
    template <class... A>
    void call(const A&... arguments) const;

private:
    std::string m_tag;
    std::string m_action;
    std::string m_mode;
    animation::Control* m_control = nullptr;  // not counted
    lua::LuaFunction m_callback;
};

namespace callback_detail {
inline void push(lua::LuaState* s, const std::string& v) { s->pushString(v); }
inline void push(lua::LuaState* s, const char* v) { s->pushString(v); }
inline void push(lua::LuaState* s, float v) { s->pushNumber(v); }
}  // namespace callback_detail

template <class... A>
void CallbackComponent::call(const A&... arguments) const {
    lua::LuaState* s = m_callback.getState();
    if (!s) return;
    lua::LuaStackGuard guard(s->getInterpreter());
    m_callback.push();
    (callback_detail::push(s, arguments), ...);
    s->call(static_cast<int>(sizeof...(A)), 0);
}

}  // namespace game

