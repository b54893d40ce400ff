/*
 * Defines the slot that holds the analytics sink, with JSONLinesAnalyticsSink as its default.
 */
#include "engine/pf/flurry/AnalyticsSink.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/JSONLinesAnalyticsSink.h"

namespace flurry {

PF_DEFINE_SERVICE_SLOT(AnalyticsSink, JSONLinesAnalyticsSink)

}  // namespace flurry
