/*
 * Builds the common scripted answers by changing only the fields that differ from the defaults;
 * the two that set pass leave status and body at values nobody reads.
 */
#include "testing/cloud/ScriptedAnswer.h"

namespace localcloud {

ScriptedAnswer ScriptedAnswer::code(int status, std::string body) {
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

ScriptedAnswer ScriptedAnswer::slow(std::chrono::milliseconds delay) {
    ScriptedAnswer a;
    a.delay = delay;
    a.pass = true;
    return a;
}

ScriptedAnswer ScriptedAnswer::cutConnection() {
    ScriptedAnswer a;
    a.cut = true;
    return a;
}

ScriptedAnswer ScriptedAnswer::service() {
    ScriptedAnswer a;
    a.pass = true;
    return a;
}

}  // namespace localcloud
