/*
 * Loads a scene document into live entities and prints the state that results: tree, world list
 * and tag index go to standard output, errors and log lines to standard error. A dump creates the
 * two system components first, deserializes into a fresh root, runs the event queue, hands the
 * root to the host and runs the queue again before it prints. The host is process-wide state, so a
 * dump resets it before returning. The other subcommand lists the factory's component names and
 * reports missing scene classes.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/game/ComponentFactory.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/EntityHierarchy.h"
#include "engine/game/Host.h"
#include "engine/game/SceneClasses.h"
#include "engine/game/SystemComponent.h"
#include "engine/game/TagComponent.h"
#include "engine/game/TagSystemComponent.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/Streams.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"
#include "tools/cli/Command.h"

namespace {

// The tool's standard output carries command results; the component units'
// start-up report would come before them, so it is switched off before any
// of those units starts.
struct QuietComponentLoading {
    QuietComponentLoading() { game::setComponentLoadingReport(false); }
};
// Priority 101 puts this constructor ahead of static objects with a higher number or none, in
// whichever unit they are. Without it the order between units would be unspecified.
__attribute__((init_priority(101))) QuietComponentLoading quietComponentLoading;

const char* const USAGE = "usage: tessel scene dump FILE.json | tessel scene classes\n";

// Log lines of the scene (refused edits, failed attaches) go to standard
// error.
class StderrLog : public lang::log::Listener {
public:
    // Registration lasts as long as the object, so a local variable is enough to cover one
    // command.
    StderrLog() { lang::log::addListener(this); }
    ~StderrLog() override { lang::log::removeListener(this); }
    void write(const lang::log::Entry& e) override {
        std::fprintf(stderr, "%s: %s\n", lang::log::getLevelName(e.level), e.message.c_str());
    }
};

// Does nothing when the host already has the system. A component of another kind fails the cast
// and is dropped without a message.
void ensureSystem(const char* name) {
    if (game::Host::getSystem(name)) return;
    lang::Ptr<game::Component> made = game::Host::getComponentFactory().create(name);
    if (auto* system = dynamic_cast<game::SystemComponent*>(made.get())) game::Host::addSystem(name, system);
}

// A root without a parent has depth 0 and its child 1; dumpTree() adds one level, so they are
// indented by 2 and 4 spaces.
int depthOf(game::Entity* e) {
    int d = 0;
    for (game::Entity* p = e->getParent(); p; p = p->getParent()) ++d;
    return d;
}

std::string label(game::Entity* e) {
    return e->getName().empty() ? std::string("(unnamed)") : "\"" + e->getName() + "\"";
}

void dumpTree(game::Entity* root) {
    std::printf("tree:\n");
    for (game::Entity* e = root; e; e = game::Entity::nextInPreOrder(e, root)) {
        std::string line(2 * static_cast<size_t>(depthOf(e) + 1), ' ');
        line += label(e) + " [" + std::to_string(e->getWorldIndex()) + "]";
        const game::Transform& tm = e->getTransform();
        // Only x and y are tested: an entity moved along z alone shows no position.
        if (tm(0, 3) != 0 || tm(1, 3) != 0) {
            char at[64];
            std::snprintf(at, sizeof at, " at (%g, %g)", tm(0, 3), tm(1, 3));
            line += at;
        }
        for (const auto& c : e->getComponents()) {
            line += std::string(" ") + c->getTypeName();
            if (game::Component::isKind<game::TagComponent>(c.get()))
                line += "(\"" + static_cast<game::TagComponent*>(c.get())->getTag() + "\")";
            if (!c->isAttached()) line += "(detached)";
        }
        std::printf("%s\n", line.c_str());
    }
}

void dumpWorld() {
    std::printf("world order:\n");
    const auto& entities = game::Host::getHierarchyListeners().getEntities();
    for (size_t i = 0; i < entities.size(); ++i)
        std::printf("  %zu %s (index %d)\n", i, label(entities[i]).c_str(), entities[i]->getWorldIndex());
}

void dumpTags() {
    std::printf("tags:\n");
    auto* tags = dynamic_cast<game::TagSystemComponent*>(game::Host::getSystem("game::TagSystemComponent"));
    if (!tags) return;
    for (const auto& entry : tags->getIndex()) {
        if (entry.second.empty()) continue;
        std::string line = "  \"" + entry.first + "\":";
        for (game::Entity* e : entry.second) line += " " + label(e);
        std::printf("%s\n", line.c_str());
    }
}

int dump(const std::string& path) {
    StderrLog log;
    util::JSON doc;
    {
        // Reading and parsing happen outside the try block below, so their exceptions leave dump()
        // before any system is made.
        io::FileInputStream in(path);
        doc.parse(io::readAllText(in));
    }
    // The systems the scene classes attach to, so the world is what a player
    // of the scene would build.
    ensureSystem("game::TagSystemComponent");
    ensureSystem("game::GraphicsSystemComponent");
    lang::Ptr<game::Entity> root(new game::Entity());
    int status = 0;
    try {
        // A failure here only sets the status, so that the queue and the host are still cleaned up
        // below.
        root->deserialize(doc);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel scene: %s\n", e.what());
        status = 1;
    }
    lang::event::process(0);
    if (status == 0) {
        game::Host::setRoot(root.get());
        lang::event::process(0);
        dumpTree(root.get());
        dumpWorld();
        dumpTags();
    }
    // The root and the log listener are still in scope, so lines logged during the reset reach
    // standard error.
    game::Host::reset();
    lang::event::process(0);
    return status;
}

// Every scene class this program's factory knows; fails when a class the
// scene needs is missing (a registering unit dropped at link time).
int classes() {
    for (const std::string& name : game::Host::getComponentFactory().getNames()) std::printf("%s\n", name.c_str());
    // The names go to standard output and the missing ones to standard error, so a piped list
    // stays plain; one missing class makes the exit status 1.
    const std::vector<std::string> missing = game::missingSceneClasses();
    for (const std::string& name : missing) std::fprintf(stderr, "missing: %s\n", name.c_str());
    return missing.empty() ? 0 : 1;
}

int scene(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s", USAGE);
        return 0;
    }
    if (args.size() == 2 && args[0] == "dump") return dump(args[1]);
    if (args.size() == 1 && args[0] == "classes") return classes();
    std::fprintf(stderr, "%s", USAGE);
    return 2;
}

}  // namespace

TESSEL_COMMAND("scene", "dump FILE.json | classes",
               "load a scene document and print its tree, world order and tag index; list the component classes",
               scene);
