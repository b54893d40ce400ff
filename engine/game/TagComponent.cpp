/*
 * Holds a tag string and announces each replacement through two static events shared by all tag
 * components. Loading goes through setTag as well, so listeners such as the tag system see a
 * loaded tag like one set by hand.
 */
#include "engine/game/TagComponent.h"

#include "engine/game/ComponentRegistration.h"
#include "engine/game/TagSystemComponent.h"
#include "engine/lang/event/Events.h"

namespace game {

const char* TagComponent::TYPE_NAME = nullptr;

namespace {
const bool registered = (registerComponentClass(TagComponent::TYPE_NAME, "game::TagComponent",
                                                &createComponent<TagComponent>, {&TagSystemComponent::TYPE_NAME}),
                         true);
}

const lang::event::Event<void(TagComponent*)> TagComponent::TAG_CHANGING;
const lang::event::Event<void(TagComponent*)> TagComponent::TAG_CHANGED;

TagComponent::TagComponent() {
    requireSystem("game::TagSystemComponent");
}

const char* TagComponent::getTypeName() const {
    return TYPE_NAME;
}

void TagComponent::setTag(const std::string& tag) {
    lang::event::call(TAG_CHANGING, this);
    // Its destructor sends TAG_CHANGED after the assignment below. Listeners that dropped the
    // component on TAG_CHANGING rely on this second call to take it back, even if the assignment
    // throws or the tag is the same.
    struct Changed {
        TagComponent* t;
        ~Changed() { lang::event::call(TAG_CHANGED, t); }
    } changed{this};
    m_tag = tag;
}

util::JSON TagComponent::describeProperties() const {
    util::JSON d;
    d["tag"]["prettyname"] = "Tag";
    d["tag"]["type"] = "Tag";
    d["tag"]["datatype"] = "String";
    return d;
}

util::JSON TagComponent::serialize() const {
    util::JSON j;
    j["tag"] = m_tag;
    return j;
}

void TagComponent::deserialize(const util::JSON& json) {
    if (json.hasString("tag")) setTag(json.getString("tag"));
}

}  // namespace game
