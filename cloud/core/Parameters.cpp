/*
 * Builds query strings, form texts and JSON objects from an ordered list of name and value pairs,
 * in which a name may occur more than once. appendQueryString relies on formEncode, which adds one
 * pair at a time through appendEncodedParameter, and that encodes both halves with urlEncode.
 */
#include "cloud/core/Parameters.h"

#include "engine/pf/PercentEncoding.h"

namespace qcs {

void addParameter(ParameterList& list, const std::string& name, const std::string& value) {
    list.emplace_back(name, value);
}

void setParameter(ParameterList& list, const std::string& name, const std::string& value) {
    bool found = false;
    for (auto& pair : list) {
        // The loop goes on after a match, as later pairs of the same name must get the value too.
        if (pair.first == name) {
            pair.second = value;
            found = true;
        }
    }
    if (!found) addParameter(list, name, value);
}

std::string urlEncode(const std::string& text) {
    // The engine's encoder keeps exactly URL_SAFE_CHARACTERS when given no
    // extra characters to keep.
    return pf::percentEncode(text);
}

std::string appendEncodedParameter(std::string text, const std::pair<std::string, std::string>& parameter) {
    if (!text.empty()) text += '&';
    text += urlEncode(parameter.first);
    text += '=';
    text += urlEncode(parameter.second);
    return text;
}

std::string formEncode(const ParameterList& list) {
    std::string text;
    // Moving the text in saves a copy of all earlier pairs at each step.
    for (const auto& parameter : list) text = appendEncodedParameter(std::move(text), parameter);
    return text;
}

std::string appendQueryString(const std::string& url, const ParameterList& list) {
    if (list.empty()) return url;
    return url + "?" + formEncode(list);
}

util::JSON toJson(const ParameterList& list) {
    util::JSON object;
    for (const auto& [name, value] : list) object[name] = value;
    return object;
}

}  // namespace qcs
