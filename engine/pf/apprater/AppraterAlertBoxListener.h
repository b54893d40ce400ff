#pragma once

#include "engine/pf/AlertBoxListener.h"

namespace apprater {

// The rater's alert: code 10 rate, 9 decline, anything else later.
class AppraterAlertBoxListener : public pf::AlertBoxListener {
public:
    void onButtonPressed(pf::AlertBox* box, int code) override;
};

}  // namespace apprater
