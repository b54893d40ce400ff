#pragma once

#include <functional>
#include <string>

#include "engine/pf/apprater/Apprater.h"

namespace apprater {

// The rater's steps and its registry record ("tessel" / "Apprater"). Reads
// take a value only when it has the right JSON kind, else the default.
class AppraterImplBase {
public:
    static void addTry();
    static bool needToPrompt();
    // Both in one registry access (one write).
    static bool addTryAndDecide();
    static void prompt(const std::string& message, const std::string& rateTitle, const std::string& declineTitle,
                       const std::string& laterTitle, const std::string& shownBecause);
    static void userAnswered(Apprater::Result result, const Apprater::AnswerCallback& answer,
                             const std::function<bool()>& launch);

    static void storeInt(const std::string& key, int32_t value);
    static void storeDouble(const std::string& key, double value);
    static void storeBool(const std::string& key, bool value);
    static void storeString(const std::string& key, const std::string& value);
    static int32_t getStoredInt(const std::string& key, int32_t defaultValue);
    static double getStoredDouble(const std::string& key, double defaultValue);
    static bool getStoredBool(const std::string& key, bool defaultValue);
    static std::string getStoredString(const std::string& key, const std::string& defaultValue);

    // The text before the second ".", or the whole text with fewer.
    static std::string versionPrefix(const std::string& version);
};

}  // namespace apprater
