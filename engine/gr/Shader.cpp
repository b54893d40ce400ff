/*
 * Turns a semantic number into the name that the base class setters pass on.
 */
#include "engine/gr/Shader.h"

namespace gr {

namespace {

// Indexed by semantic, so the order must follow ParamType: entry 12 is LIGHTP2, PARAM_LIGHTP0 + 2.
const char* const kParamNames[Shader::PARAM_COUNT] = {
    "NONE",    "CAMERAP", "WORLDTM", "VIEWTM",  "VIEWTMINV", "VIEWPROJTM", "PROJTM",  "TOTALTM", "BONEWORLDTM",
    "TIME",    "LIGHTP0", "LIGHTP1", "LIGHTP2", "LIGHTP3",   "LIGHTP4",    "LIGHTP5", "LIGHTP6", "LIGHTP7",
    "LIGHTC0", "LIGHTC1", "LIGHTC2", "LIGHTC3", "LIGHTC4",   "LIGHTC5",    "LIGHTC6", "LIGHTC7",
};

}  // namespace

const char* Shader::getParamName(int semantic) {
    if (semantic < 0 || semantic >= PARAM_COUNT) return "";
    return kParamNames[semantic];
}

}  // namespace gr
