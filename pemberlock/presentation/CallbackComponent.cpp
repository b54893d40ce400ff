/*
 * Registers the component class and passes the end of a control's playback on to a script
 * function. The tag, action, mode and function are stored first; the end handler then chooses a
 * status from the reason and the mode, rewinds a repeating control and calls the script last.
 */
#include "pemberlock/presentation/CallbackComponent.h"

#include "engine/game/ComponentRegistration.h"
#include "pemberlock/presentation/AnimationIDComponent.h"

namespace game {

const char* CallbackComponent::TYPE_NAME = nullptr;

namespace {
// The comma expression exists to run the registration while this file's statics are initialised.
// The required component is given by the address of its type name, not by the name's current
// value.
const bool registered = (registerComponentClass(CallbackComponent::TYPE_NAME, "game::CallbackComponent",
                                                &createComponent<CallbackComponent>, {&AnimationIDComponent::TYPE_NAME}),
                         true);
}

CallbackComponent::CallbackComponent() = default;

CallbackComponent::CallbackComponent(const std::string& tag, const std::string& action, const std::string& mode,
                                     animation::Control* control, const lua::LuaFunction& callback) {
    set(tag, action, mode, control, callback);
}

CallbackComponent::~CallbackComponent() = default;

Component::PropertyTable& CallbackComponent::getPropertiesImpl() const {
    static PropertyTable table;
    return table;
}

const char* CallbackComponent::getTypeName() const {
    return TYPE_NAME;
}

void CallbackComponent::set(const std::string& tag, const std::string& action, const std::string& mode,
                            animation::Control* control, const lua::LuaFunction& callback) {
    m_tag = tag;
    m_action = action;
    m_mode = mode;
    m_control = control;
    m_callback = callback;
}

void CallbackComponent::onPlaybackEnd(int32_t reason, animation::Control* control) {
    if (!getEntity()) return;
    // A reason other than 0 still reaches the script, with an empty status.
    std::string status;
    if (reason == 0) {
        if (m_mode.empty() || m_mode == "repeat") {
            status = "PLAYBACK_REPEAT";
            // Rewound before the script is called, so the script finds the control already at 0.
            if (control) control->setTime(0.0f);
        } else if (m_mode == "once") {
            status = "PLAYBACK_END";
        }
    }
    // The script may close the cut-scene, which releases this component.
    lang::Ptr<CallbackComponent> keep(this);
    call(m_tag, m_action, status);
}

}  // namespace game
