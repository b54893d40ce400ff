#include "engine/pf/flurry/AnalyticsSink.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/JSONLinesAnalyticsSink.h"

namespace flurry {

lang::Ptr<AnalyticsSink> AnalyticsSink::get() {
    return pf::serviceSlot<AnalyticsSink, JSONLinesAnalyticsSink>().get();
}

void AnalyticsSink::set(lang::Ptr<AnalyticsSink> sink) {
    pf::serviceSlot<AnalyticsSink, JSONLinesAnalyticsSink>().set(std::move(sink));
}

}  // namespace flurry
