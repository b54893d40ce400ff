// tessel cloud login-ui: draws every view of the login interface headless,
// as the account identity would open it against the cloud, and writes one
// PNG picture per view into a folder. Nothing is sent: the views only show,
// so no cloud is needed (--server only names the one the views would use).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/loginui/HalvernLoginInterface.h"
#include "cloud/loginui/HalvernLoginUI.h"
#include "cloud/loginui/HalvernLoginUIImplWrapper.h"
#include "cloud/loginui/HalvernLoginUIProvider.h"
#include "cloud/loginui/IdentityLoginServices.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/EventPump.h"
#include "testing/HeadlessGL.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/FileOutput.h"

namespace {

// Builds one identity, window and login interface, then takes them through the views in turn: set
// the controller's state, show the view, let frames pass, draw, capture, write. Bad usage returns
// 2. An exception returns 1 and leaves the pictures written before it in the folder.
int loginUi(const std::vector<std::string>& args) {
    std::string folder;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshot" && i + 1 < args.size()) {
            folder = args[++i];
        } else {
            std::fprintf(stderr, "usage: tessel cloud login-ui --screenshot DIR\n");
            return 2;
        }
    }
    // Reached with no arguments at all, when the loop above has nothing to refuse, and with an
    // empty DIR.
    if (folder.empty()) {
        std::fprintf(stderr, "usage: tessel cloud login-ui --screenshot DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(folder);
        // The GL surface, the context and the window all take their size from this screen, so the
        // captured picture covers exactly the window's area.
        const qcs::ui::Screen& screen = qcs::ui::Screen::current();
        const int w = int(screen.width), h = int(screen.height);
        // Declared before the context so that GL exists when the context is created and is still
        // there when the context is destroyed, as locals go in reverse order.
        testing_support::HeadlessGL gl(w, h);
        lang::Ptr<gr::gles2::GL_Context> context = gr::gles2::GL_Context::create(w, h, 0, nullptr);

        qcs::HalvernIdentity::Parameters parameters;
        parameters.serverUrl = cli::cloudServer();
        parameters.clientId = "tessel";
        parameters.clientVersion = "1.0";
        parameters.clientSecret = qcs::getClientCredential();
        parameters.locale = "en_US";
        qcs::HalvernIdentity identity(parameters);
        auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, float(w), float(h)});
        window->setBackgroundColor(0xFF5A6E5Au);  // a stand-in for the game behind the views
        qcs::HalvernLoginInterface ui(
            std::make_shared<qcs::IdentityLoginServices>(lang::Ptr<qcs::IdentityLevel2>(identity.getIdentityLevel2())),
            [](const qcs::Tokens&) {}, [] {}, window);
        // The cast is to a reference, so a provider of another type throws std::bad_cast, which
        // the handler below turns into exit code 1.
        auto& controller = dynamic_cast<qcs::HalvernLoginUIProvider&>(ui.flow().provider()).controller();

        // Walks the views by number, up to and including AccountNotVerified. Numbers without a
        // name are skipped, and a view numbered after AccountNotVerified would not be drawn unless
        // this bound moves.
        for (int view = 0; view <= qcs::AccountNotVerified; ++view) {
            const char* name = qcs::loginViewName(view);
            if (!name || view == qcs::Register) continue;
            // The failure view shows for a pressed button's request only.
            controller.signInPressed = view == qcs::NoNetworkConnectivity;
            ui.flow().showView(qcs::LoginView(view));
            testing_support::pumpFrames(2);
            // The context is shared by all the views, so the previous picture has to be wiped
            // before the next one is drawn.
            context->clear(0xFF000000, true, true, false);
            window->render(context.get());
            context->flush();
            lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
            context->captureScreen(*out, io::FileFormat::PNG);
            const auto& bytes = *out->getBuffer();
            const std::string path = (std::filesystem::path(folder) / (std::string(name) + ".png")).string();
            cli::writeFileAtomically(path, bytes.data(), bytes.size());
            // Printed after the write has returned, so a script reading the output can open the
            // picture at once.
            std::printf("%s\n", path.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel cloud login-ui: %s\n", e.what());
    }
    return 1;
}

}  // namespace

TESSEL_CLOUD_COMMAND("login-ui", "--screenshot DIR",
                     "draws every view of the login interface headless and writes one PNG picture per view "
                     "(nothing is sent: no --server needed)",
                     loginUi);
