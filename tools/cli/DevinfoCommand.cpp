/*
 * Prints the device's values, identifiers, languages, locale and installation ID, one name and
 * value per line. devinfo reads the arguments, sets the folder roots and only then asks the
 * platform services, so that they work on the folders chosen. Bad arguments give exit code 2; an
 * exception from a service gives a message on standard error and exit code 1, after whatever lines
 * were already printed.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "engine/pf/AppSettings.h"
#include "engine/pf/DeviceID.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/GameCenterDelegate.h"
#include "engine/pf/InstallationID.h"
#include "engine/pf/Locale.h"
#include "engine/util/RegistryAccessor.h"
#include "tools/cli/Command.h"

namespace {

const char* const kUsage =
    "usage: tessel devinfo [--appdata DIR] [--bundle DIR]\n"
    "  Prints what the platform services report on this machine: the device's\n"
    "  values, its identifiers, the preferred languages and the locale chosen\n"
    "  (the user default \"locale\", else the first preferred language), and the\n"
    "  installation ID, made and kept in the settings registry on the first run.\n"
    "  The folders default to $TESSEL_APPDATA_ROOT / $TESSEL_BUNDLE_ROOT, else the user's.\n";

// Pads the name to 20 characters so that the values line up; a longer one, such as a platformID
// with a long key, is not cut but pushes its value to the right.
void line(const char* name, const std::string& value) {
    std::printf("%-20s %s\n", name, value.c_str());
}

int devinfo(const std::vector<std::string>& args) {
    std::string appData, bundle;
    // An option that comes last, without its value, fails the i + 1 test and ends in the usage
    // text like an unknown argument.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--appdata" && i + 1 < args.size()) {
            appData = args[++i];
        } else if (args[i] == "--bundle" && i + 1 < args.size()) {
            bundle = args[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    try {
        // The defaults go first, so that --appdata and --bundle replace them.
        io::initDefaultRoots();
        if (!appData.empty()) io::setAppDataRoot(appData + "/");
        if (!bundle.empty()) io::setBundleRoot(bundle + "/");

        lang::Ptr<pf::DeviceInfo> info(new pf::DeviceInfo);
        line("osName", info->getOSName());
        line("osVersion", info->getOSVersion());
        line("model", info->getModel());
        line("manufacturer", info->getManufacturer());
        line("dpi", std::to_string(pf::DeviceInfo::getDPI()));
        line("gameCenter", pf::isGameCenterSupported() ? "supported" : "not supported");

        // Declared outside the block because the ID is printed last, while the accessor is gone
        // right after its commit.
        std::string installationID;
        {
            // Saved here, so that an identifier that would not survive is this command's failure.
            util::RegistryAccessor accessor;
            installationID = pf::getInstallationID();
            accessor.commit();
        }
        lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
        line("deviceID", id->getDeviceID());
        for (const auto& [key, value] : id->getPlatformIDs()) line(("platformID " + key).c_str(), value);

        lang::Ptr<pf::Locale> locale(new pf::Locale);
        std::vector<std::string> languages = locale->getPreferedLanguages();
        std::string list;
        // The separator goes in front of each language but the first: "en" and "de" give "en, de".
        for (const std::string& l : languages) list += (list.empty() ? "" : ", ") + l;
        line("preferredLanguages", list.empty() ? "(none)" : list);
        lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
        // The line also says where the value came from. With languages en and de and a user
        // default of "fr" it reads "fr (user default)"; without the default it is "en (preferred
        // language)".
        if (settings->hasString("locale"))
            line("locale", settings->getString("locale") + " (user default)");
        else if (!languages.empty())
            line("locale", languages.front() + " (preferred language)");
        else
            line("locale", "(none)");
        line("installationID", installationID);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel devinfo: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("devinfo", "[--appdata DIR] [--bundle DIR]",
               "print the device's values, identifiers, locale and installation ID", devinfo);
