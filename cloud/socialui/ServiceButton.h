#pragma once

#include <string>

#include "cloud/loginui/Button.h"

namespace social {

// A button that stands for one social service, by its registry name.
class ServiceButton : public qcs::ui::Button {
public:
    ServiceButton(const qcs::ui::Rect& frame, std::string serviceName)
        : qcs::ui::Button(frame), m_serviceName(std::move(serviceName)) {}

    const std::string& serviceName() const { return m_serviceName; }

private:
    std::string m_serviceName;
};

}  // namespace social
