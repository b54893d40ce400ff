#pragma once

#include <map>
#include <string>

#include "engine/lang/Object.h"

namespace game {

// The texts of one language, by text id.
class TextGroup : public lang::Object {
public:
    // The text of id; an id without one gets the id itself as its text,
    // which is stored and returned.
    const std::string& getText(const std::string& id);
    void setText(const std::string& id, const std::string& text);
    const std::map<std::string, std::string>& getTexts() const { return m_texts; }

private:
    std::map<std::string, std::string> m_texts;
};

}  // namespace game
