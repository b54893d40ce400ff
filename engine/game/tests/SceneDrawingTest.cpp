/*
 * Checks what a scene draws, in which order and with which view, projection and shader, by reading
 * back the calls made on a recording context. Tests build entities with sprites and cameras, let
 * the event queue bring them into the world, and then send the graphics system its render message.
 * The system goes through the cameras by depth, and each camera draws the renderables on its
 * layers. Every test sprite has an image labelled with its own name, so a list of labels is the
 * drawing order. Structural changes need the queue processed before rendering, while changes to
 * depth, layer, transform or shader show in the next pass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/game/CameraComponent.h"
#include "engine/game/ComponentFactory.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/SceneRecording.h"
#include "engine/game/tests/SceneTestSupport.h"

namespace game {
namespace {

using testing::LogCapture;

// Holds the recording context, the graphics system and the root entity that the tests share, with
// helpers that build sprites and cameras under it.
class SceneDrawing : public testing::SceneTest {
protected:
    // The context is given to the Host before any component exists, because shaders are looked up
    // through it. The graphics system is registered under the name by which components require it.
    void SetUp() override {
        testing::SceneTest::SetUp();
        context = new gr::RecordingContext(64, 64);
        Host::setContext(context.get());
        graphics = new GraphicsSystemComponent();
        Host::addSystem("game::GraphicsSystemComponent", graphics.get());
        world = new Entity("world");
        Host::setRoot(world.get());
    }
    // The world is released before the base class cleans up, and the sheets go last, after the
    // entities whose sprites came from them.
    void TearDown() override {
        world = nullptr;
        testing::SceneTest::TearDown();
        sheets.clear();
    }

    // A sprite drawn through an image labelled with its name.
    Sprite* sprite(const std::string& name, int w = 10, int h = 10, int px = 0, int py = 0) {
        // Each sprite gets a sheet of its own, because the image carries the label that a drawn
        // quad reports. The returned pointer is plain, so the fixture's list keeps the sheet alive
        // until a sprite component holds it.
        lang::Ptr<SpriteSheet> sheet(new SpriteSheet(lang::Ptr<gr::Image>(testing::labelledImage(*context, name, 64, 64))));
        sheets.push_back(sheet);
        return sheet->addSprite(name, 0, 0, w, h, px, py);
    }
    // An entity under parent with a sprite named name on layer (at local z).
    Entity* spriteEntity(Entity* parent, const std::string& name, const std::string& layer = "default",
                         float z = 0) {
        // The parent owns the new entity and the entity its component, so the returned pointer
        // lasts only as long as they stay in the tree. Joining the parent comes last, when
        // transform, layer and sprite are already set.
        auto* e = new Entity(name);
        Transform t;
        t(2, 3) = z;
        e->setTransform(t);
        auto* s = new SpriteComponent();
        s->setLayer(lang::Identifier(layer));
        s->setSprite(sprite(name));
        e->addComponent(s);
        e->setParent(parent);
        return e;
    }
    CameraComponent* camera(Entity* on, std::initializer_list<const char*> layers, float depth = -1) {
        auto* c = new CameraComponent();
        std::vector<lang::Identifier> ids;
        for (const char* l : layers) ids.emplace_back(l);
        // The layers are set before the camera joins an entity, since a camera that enters the
        // world without any is left out.
        c->setLayers(ids);
        c->setDepth(depth);
        on->addComponent(c);
        return c;
    }
    // Earlier records are dropped first, so what a test reads back belongs to this one pass.
    void render() {
        context->clearRecords();
        graphics->sendMessage<gr::Context*>(SystemComponent::RENDER_MESSAGE, context.get());
    }

    // Members are destroyed in reverse order, so the context outlives the graphics system, the
    // world and the sheets declared after it.
    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<GraphicsSystemComponent> graphics;
    lang::Ptr<Entity> world;
    std::vector<lang::Ptr<SpriteSheet>> sheets;
};

// The cameras are added as 2, -1, 0, so drawing them in the order of arrival would fail. Each has
// a layer to itself and sees one sprite, whose label therefore names the camera that drew it.
TEST_F(SceneDrawing, CamerasDrawInAscendingDepth) {
    for (float depth : {2.0f, -1.0f, 0.0f}) {
        const std::string layer = "L" + std::to_string(static_cast<int>(depth));
        camera(world.get(), {layer.c_str()}, depth);
        spriteEntity(world.get(), "seen by depth " + std::to_string(static_cast<int>(depth)), layer);
    }
    lang::event::process(0);
    render();
    EXPECT_EQ(testing::drawn(*context),
              (std::vector<std::string>{"seen by depth -1", "seen by depth 0", "seen by depth 2"}));

    // A depth change re-sorts the list as soon as it is made.
    Host::getCameras()[0]->setDepth(5);
    render();
    EXPECT_EQ(testing::drawn(*context),
              (std::vector<std::string>{"seen by depth 0", "seen by depth 2", "seen by depth -1"}));
}

// Sorting by depth has to be stable. As each camera sees one sprite, the order of the labels is
// the order of the cameras.
TEST_F(SceneDrawing, CamerasOfEqualDepthDrawInTheOrderTheyCame) {
    for (const char* layer : {"a", "b", "c"}) {
        camera(world.get(), {layer}, 1);
        spriteEntity(world.get(), layer, layer);
    }
    lang::event::process(0);
    render();
    EXPECT_EQ(testing::drawn(*context), (std::vector<std::string>{"a", "b", "c"}));
}

// A larger z is drawn earlier and so ends up underneath. The two sprites at 5 keep their order
// although one at 0 was added between them.
TEST_F(SceneDrawing, LargerLocalZDrawsFirstAndEqualZKeepsWorldOrder) {
    camera(world.get(), {"L"});
    spriteEntity(world.get(), "first 5", "L", 5);
    spriteEntity(world.get(), "0", "L", 0);
    spriteEntity(world.get(), "second 5", "L", 5);
    lang::event::process(0);
    render();
    EXPECT_EQ(testing::drawn(*context), (std::vector<std::string>{"first 5", "second 5", "0"}));
}

TEST_F(SceneDrawing, WorldOrderIsParentsFirstThenEarlierSiblingsSubtrees) {
    camera(world.get(), {"ALL_LAYERS"});
    Entity* a = spriteEntity(world.get(), "a");
    auto* second = new SpriteComponent();
    second->setSprite(sprite("a second"));
    a->addComponent(second);
    Entity* b = spriteEntity(world.get(), "b");
    lang::event::process(0);
    // The child arrives after b is already in the world, yet it is drawn before b. The place in
    // the tree decides, not the time of arrival.
    spriteEntity(a, "a child");
    lang::event::process(0);
    render();
    EXPECT_EQ(testing::drawn(*context), (std::vector<std::string>{"a", "a second", "a child", "b"}));

    // Re-parenting moves the renderables to the new place.
    b->setParent(world.get(), a);
    lang::event::process(0);
    render();
    EXPECT_EQ(testing::drawn(*context), (std::vector<std::string>{"b", "a", "a second", "a child"}));
    // Each item in the master list stores its own index, which must be renumbered after a move. A
    // stale position would put renderables in the wrong order.
    const auto& master = graphics->getRenderables().getItems();
    for (size_t i = 0; i < master.size(); ++i) EXPECT_EQ(master[i].position, static_cast<int32_t>(i));
}

// The camera at depth 0 draws only its own layer, then the one at depth 1 draws everything, so a
// sprite on L appears twice in the list.
TEST_F(SceneDrawing, LayersFilterWhatACameraDraws) {
    CameraComponent* onlyL = camera(world.get(), {"L"}, 0);
    CameraComponent* all = camera(world.get(), {"ALL_LAYERS"}, 1);
    spriteEntity(world.get(), "on L", "L");
    spriteEntity(world.get(), "on M", "M");
    Entity* moving = spriteEntity(world.get(), "moving", "M");
    lang::event::process(0);
    render();
    EXPECT_EQ(testing::drawn(*context), (std::vector<std::string>{"on L", "on L", "on M", "moving"}));
    EXPECT_EQ(onlyL->getRenderables().getItems().size(), 1u);

    // A layer change marks the cameras and leaves the master array alone.
    const size_t before = graphics->getRenderables().getItems().size();
    // A layer change only marks the cameras' own lists as out of date. They are rebuilt at the
    // next render, without processing the queue, and the sprite takes its place in world order.
    moving->findComponent<SpriteComponent>()->setLayer(lang::Identifier("L"));
    EXPECT_TRUE(onlyL->isDirty());
    EXPECT_TRUE(all->isDirty());
    EXPECT_EQ(graphics->getRenderables().getItems().size(), before);
    render();
    EXPECT_EQ(testing::drawn(*context), (std::vector<std::string>{"on L", "moving", "on L", "on M", "moving"}));
}

// The camera is rendered directly and nothing is on its layer, so the records hold only the
// transforms it sets. The view is the inverse of the holder's transform: a camera at 10, 20 moves
// the scene by -10, -20.
TEST_F(SceneDrawing, ACameraSetsItsViewAndProjection) {
    lang::Ptr<Entity> holder(new Entity("holder"));
    holder->setTransform(Transform::translation2D(10, 20));
    CameraComponent* c = camera(holder.get(), {"L"});
    holder->setParent(world.get());
    lang::event::process(0);
    context->clearRecords();
    c->render(context.get());
    EXPECT_EQ(context->ops(), (std::vector<std::string>{"setViewTransform", "setProjectionTransform"}));
    EXPECT_EQ(context->getProjectionTransform(), math::float4x4(1.0f));
    EXPECT_FLOAT_EQ(context->getViewTransform()(0, 3), -10);
    EXPECT_FLOAT_EQ(context->getViewTransform()(1, 3), -20);

    c->setProjectionType(CameraComponent::PERSPECTIVE);
    c->setPerspective(1.0f, 0.5f, 10.0f, 2.0f);
    c->render(context.get());
    EXPECT_EQ(context->getProjectionTransform(), math::float4x4::perspective(1.0f, 0.5f, 10.0f, 2.0f));

    // Another value leaves the projection in force.
    c->setProjectionType(static_cast<CameraComponent::ProjectionType>(3));
    context->clearRecords();
    c->render(context.get());
    EXPECT_EQ(context->ops(), std::vector<std::string>{"setViewTransform"});

    // A disabled camera changes nothing.
    c->setEnabled(false);
    context->clearRecords();
    c->render(context.get());
    EXPECT_TRUE(context->records().empty());
}

// Zero scale on both axes leaves the transform without an inverse, so no view can be made and the
// camera skips its pass. The fault is logged once, not on every frame, and drawing resumes as soon
// as the transform can be inverted again.
TEST_F(SceneDrawing, ACameraWithoutInverseIsReportedOnceAndDrawsNothing) {
    lang::Ptr<Entity> holder(new Entity("flat"));
    Transform zero;
    zero(0, 0) = 0;
    zero(1, 1) = 0;
    holder->setTransform(zero);
    CameraComponent* c = camera(holder.get(), {"ALL_LAYERS"});
    holder->setParent(world.get());
    spriteEntity(world.get(), "s");
    lang::event::process(0);
    LogCapture log;
    render();
    render();
    EXPECT_TRUE(context->records().empty());
    EXPECT_EQ(log.count("without inverse"), 1);
    holder->setTransform(Transform());
    render();
    EXPECT_EQ(testing::drawn(*context), std::vector<std::string>{"s"});
    (void)c;
}

// A camera keeps a list of what it draws, and that list must not outlive the sprites in it.
TEST_F(SceneDrawing, ACameraDrawnAfterItLeftTheWorldForgetsWhatWasThere) {
    lang::Ptr<Entity> scene(new Entity("scene"));
    CameraComponent* c = camera(scene.get(), {"ALL_LAYERS"});
    // The scene owns the camera, so this reference is what keeps it alive for the last render,
    // after the scene has been released.
    lang::Ptr<CameraComponent> keep(c);
    spriteEntity(scene.get(), "gone");
    lang::event::process(0);
    scene->setParent(world.get());
    lang::event::process(0);
    c->render(context.get());
    EXPECT_EQ(testing::drawn(*context), std::vector<std::string>{"gone"});
    scene->removeFromParent();
    lang::event::process(0);
    scene = nullptr;  // the sprite and its entity are released
    context->clearRecords();
    c->render(context.get());  // drawn directly, out of the world
    EXPECT_TRUE(testing::quads(*context).empty());
}

// The camera stays on its entity but is not attached, so the Host does not list it and no pass
// runs for it.
TEST_F(SceneDrawing, ACameraWithoutLayersIsLoggedAndLeftOut) {
    LogCapture log;
    auto* c = new CameraComponent();
    world->addComponent(c);
    lang::event::process(0);
    EXPECT_EQ(log.count("Camera layers not set"), 1);
    EXPECT_FALSE(c->isAttached());
    EXPECT_TRUE(Host::getCameras().empty());
}

TEST_F(SceneDrawing, SceneDataSetsPropertiesAndNamedSpritesResolveFromAnAncestorsScope) {
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet(lang::Ptr<gr::Image>(testing::labelledImage(*context, "sheet", 64, 64))));
    sheet->addSprite("hero", 0, 0, 40, 20, 10, 5);
    sheet->addSprite("villain", 0, 0, 8, 8, 0, 0);
    lang::Ptr<Entity> scene = testing::load(R"({"name":"scene","comps":[{"type":"game::ResourceScope"},
        {"type":"game::CameraComponent","data":{"layers":["L"],"depth":3}}],
        "children":[{"name":"h","comps":[{"type":"game::SpriteComponent",
                      "data":{"sprite":"hero","layer":"L","anchor":"TOP LEFT"}}]}]})");
    // The sheet is added after the scene data was read and before the scene enters the world,
    // which is when the sprite looks its name up in the scopes above it.
    scene->findComponent<ResourceScope>()->addSheet("sheet", sheet);
    auto* cam = scene->findComponent<CameraComponent>();
    EXPECT_FLOAT_EQ(cam->getDepth(), 3);
    EXPECT_EQ(cam->getLayers(), std::vector<lang::Identifier>{lang::Identifier("L")});
    auto* s = scene->findByName("h")->findComponent<SpriteComponent>();
    EXPECT_EQ(s->getSprite(), nullptr);  // no scope reachable while loading
    EXPECT_EQ(s->getSpriteName(), "hero");
    EXPECT_EQ(s->getAnchor(), (Anchor{Anchor::TOP, Anchor::LEFT}));

    scene->setParent(world.get());
    lang::event::process(0);
    ASSERT_NE(s->getSprite(), nullptr);
    EXPECT_EQ(s->getSprite()->getName(), "hero");
    // With the TOP LEFT anchor the far corner is at the full width of 40. Counted from the pivot
    // at 10 it would be 30.
    EXPECT_FLOAT_EQ(s->getCorners()[3].x, 40);
    render();
    EXPECT_EQ(testing::drawn(*context), std::vector<std::string>{"sheet"});
    EXPECT_FLOAT_EQ(testing::cornerX(testing::quads(*context)[0], 3), 40);

    // Renaming in data changes what is drawn.
    s->load(testing::parse(R"({"sprite":"villain"})"));
    // The data names only the sprite. It is still drawn by the camera on L, so loading leaves
    // properties that are not mentioned as they were.
    render();
    EXPECT_FLOAT_EQ(testing::cornerX(testing::quads(*context)[0], 3), 8);

    // Values of the wrong kind raise the JSON exceptions.
    EXPECT_THROW(cam->load(testing::parse(R"({"depth":"deep"})")), util::JSON::BadType);
    EXPECT_THROW(cam->load(testing::parse(R"({"projtm":[1,2]})")), lang::Exception);
    EXPECT_THROW(s->load(testing::parse(R"({"anchor":"SIDEWAYS"})")), lang::Exception);
    // The rejected anchor changed nothing: the old value is still in place after the exception.
    EXPECT_EQ(s->getAnchor(), (Anchor{Anchor::TOP, Anchor::LEFT}));
}

// Corner 0 is top left, 1 top right, 2 bottom left and 3 bottom right. For a 40x20 sprite with its
// pivot at 10, 5 the default anchor gives -10 to 30 and -5 to 15, and centring gives -20 to 20 and
// -10 to 10.
TEST_F(SceneDrawing, AnchorsPlaceTheCorners) {
    auto* s = new SpriteComponent();
    lang::Ptr<Component> keep(s);
    s->setAnchor(Anchor{Anchor::TOP, Anchor::LEFT});  // before a sprite: no effect
    EXPECT_FLOAT_EQ(s->getCorners()[3].x, 0);
    s->setAnchor(Anchor{});
    s->setSprite(sprite("s", 40, 20, 10, 5));
    struct Case {
        Anchor anchor;
        float c0x, c0y, c3x, c3y;
    } cases[] = {
        {Anchor{}, -10, -5, 30, 15},
        {Anchor{Anchor::TOP, Anchor::LEFT}, 0, 0, 40, 20},
        {Anchor{Anchor::VCENTER, Anchor::HCENTER}, -20, -10, 20, 10},
        {Anchor{Anchor::BOTTOM, Anchor::RIGHT}, -40, -20, 0, 0},
        {Anchor{Anchor::BASELINE, Anchor::HPIVOT}, -10, -5, 30, 15},
    };
    for (const Case& c : cases) {
        s->setAnchor(c.anchor);
        const math::float2* k = s->getCorners();
        EXPECT_FLOAT_EQ(k[0].x, c.c0x);
        EXPECT_FLOAT_EQ(k[0].y, c.c0y);
        EXPECT_FLOAT_EQ(k[3].x, c.c3x);
        EXPECT_FLOAT_EQ(k[3].y, c.c3y);
        EXPECT_FLOAT_EQ(k[1].x, c.c3x);
        EXPECT_FLOAT_EQ(k[2].y, c.c3y);
    }
    // A value out of range leaves that axis alone.
    s->setAnchor(Anchor{9, Anchor::LEFT});
    // The loop ended with the pivot on both axes, so -5 is the height left over from there, while
    // the horizontal axis has moved to the left edge.
    EXPECT_FLOAT_EQ(s->getCorners()[0].y, -5);
    EXPECT_FLOAT_EQ(s->getCorners()[0].x, 0);

    s->setSprite(nullptr);
    // Taking the sprite away also clears its name, and without a sprite there are no bounds to
    // report.
    EXPECT_EQ(s->getSpriteName(), "");
    float bounds[8];
    bool valid = false;
    EXPECT_FALSE(s->getBounds(bounds, &valid));
    EXPECT_FALSE(valid);
}

// The local corners -10, -5 and 30, 15 are doubled and moved by 100, 50, giving 80, 40 and 160,
// 80. The centre is then 120, 60 and the half sizes are 40 and 20. The eight values are each axis
// direction followed by the centre on that axis, then the half sizes.
TEST_F(SceneDrawing, BoundsOfAScaledSprite) {
    Entity* e = spriteEntity(world.get(), "s");
    lang::event::process(0);
    auto* s = e->findComponent<SpriteComponent>();
    s->setSprite(sprite("big", 40, 20, 10, 5));
    Transform t;
    t(0, 0) = 2;
    t(1, 1) = 2;
    t(0, 3) = 100;
    t(1, 3) = 50;
    e->setTransform(t);
    GraphicsSystemComponent::BoundsQuery q;
    s->sendMessage<GraphicsSystemComponent::BoundsQuery*>(GraphicsSystemComponent::BOUNDS_MESSAGE, &q);
    ASSERT_TRUE(q.valid);
    const float expected[8] = {1, 0, 120, 0, 1, 60, 40, 20};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(q.bounds[i], expected[i]) << i;
}

// A shader is fetched from the context when its name is set, not while drawing. The camera's
// shader replaces those of the sprites it draws, and an empty name takes a shader away again.
TEST_F(SceneDrawing, EffectsComeFromTheContextAndPlainNamesOnly) {
    CameraComponent* c = camera(world.get(), {"ALL_LAYERS"});
    Entity* e = spriteEntity(world.get(), "s");
    lang::event::process(0);
    auto* s = e->findComponent<SpriteComponent>();
    s->setShaderName("2d-glow");
    EXPECT_EQ(context->records().back().op, "getShader");
    EXPECT_EQ(context->records().back().subject, "2d-glow");
    render();
    EXPECT_EQ(testing::quads(*context)[0].shader, "2d-glow");
    c->setShaderName("2d-camera");
    render();
    EXPECT_EQ(testing::quads(*context)[0].shader, "2d-camera");  // the camera's overrides
    c->setShaderName("");
    s->setShaderName("");
    EXPECT_EQ(s->getShader(), nullptr);
    render();
    EXPECT_EQ(testing::quads(*context)[0].shader, "");

    LogCapture log;
    // Names that are absolute paths or climb out through a parent folder are refused with a
    // message each, and the sprite stays without a shader.
    for (const char* bad : {"../secret", "/etc/x", "a/../../b"}) s->setShaderName(bad);
    EXPECT_EQ(s->getShader(), nullptr);
    EXPECT_EQ(log.count("refused"), 3);
    Host::setContext(nullptr);
    s->setShaderName("later");
    EXPECT_EQ(log.count("no context"), 1);
}

// The described properties depend on the projection type: four members at first, eight with a
// perspective, and a matrix for a custom projection. An editor therefore has to ask again after
// the type changes.
TEST_F(SceneDrawing, DescribedProperties) {
    lang::Ptr<CameraComponent> c(new CameraComponent());
    const util::JSON d = c->describeProperties();
    std::vector<std::string> members;
    for (const auto& m : d.getObject()) members.push_back(m.first);
    EXPECT_EQ(members, (std::vector<std::string>{"depth", "layers", "projectiontype", "shader"}));
    EXPECT_EQ(d["projectiontype"].getString("prettyname"), "Projection Type");
    c->setProjectionType(CameraComponent::PERSPECTIVE);
    EXPECT_EQ(c->describeProperties().getObject().size(), 8u);
    c->setProjectionType(CameraComponent::CUSTOM);
    EXPECT_EQ(c->describeProperties()["projtm"].getString("datatype"), "FloatMatrix");

    lang::Ptr<SpriteComponent> s(new SpriteComponent());
    EXPECT_EQ(s->describeProperties().toString(),
              R"({"layer":{"datatype":"String","prettyname":"Layer","type":"Layer"},)"
              R"("shader":{"datatype":"String","prettyname":"Shader","type":"Shader"},)"
              R"("sprite":{"datatype":"String","prettyname":"Sprite","type":"Sprite"}})");
}

// Requiring the graphics system is enough to be handed to it, so the system itself must check that
// a component can be drawn before listing it.
TEST_F(SceneDrawing, AComponentThatIsNotRenderableIsRefusedByTheGraphicsSystem) {
    struct Impostor : Component {
        Impostor() { requireSystem("game::GraphicsSystemComponent"); }
    };
    LogCapture log;
    world->addComponent(new Impostor());
    lang::event::process(0);
    EXPECT_EQ(log.count("is not renderable"), 1);
    EXPECT_TRUE(graphics->getRenderables().getItems().empty());
}

// Holding a sprite must also hold its sheet, as the sprite belongs to the sheet. The weak
// reference shows when the sheet really goes: not when the fixture lets go, but when the component
// drops the sprite.
TEST_F(SceneDrawing, AHeldSpriteKeepsItsSheetAfterTheSheetsOwnerLetsGo) {
    Entity* e = spriteEntity(world.get(), "s");
    camera(world.get(), {"ALL_LAYERS"});
    lang::event::process(0);
    lang::WeakPtr<SpriteSheet> sheet(sheets.back().get());
    sheets.clear();  // the owner of the sheet of "s" lets go
    render();
    EXPECT_EQ(testing::drawn(*context), std::vector<std::string>{"s"});
    ASSERT_TRUE(sheet.alive());
    e->findComponent<SpriteComponent>()->setSprite(nullptr);
    EXPECT_FALSE(sheet.alive());  // the component's was the last hold
}

TEST_F(SceneDrawing, ASpriteOfARotatedRegionGetsItsTextureCoordinates) {
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet(lang::Ptr<gr::Image>(testing::labelledImage(*context, "t", 100, 100))));
    // The last argument marks the region as rotated, so a 10x20 sprite takes up 20x10 pixels of
    // the 100x100 image. That gives 0.2 for the right edge and 0.1 for the bottom.
    Sprite* r = sheet->addSprite("r", 0, 0, 10, 20, 0, 0, 1);
    EXPECT_FLOAT_EQ(r->getTexCoords()[0].x, 0.2f);  // uR
    EXPECT_FLOAT_EQ(r->getTexCoords()[1].y, 0.1f);  // vB
    Sprite* first = sheet->addSprite("r", 0, 0, 1, 1, 0, 0);
    // When a name is used twice in a sheet, the search gives the sprite added last, and it
    // distinguishes upper from lower case.
    EXPECT_EQ(sheet->findSprite("r"), first);
    EXPECT_EQ(sheet->findSprite("R"), nullptr);
    lang::Ptr<SpriteSheet> empty(new SpriteSheet());
    // A sheet without an image has no size to divide by, so the coordinates stay at zero.
    EXPECT_FLOAT_EQ(empty->addSprite("n", 5, 5, 5, 5, 0, 0)->getTexCoords()[3].x, 0.0f);
    // Sizes are 16-bit.
    EXPECT_EQ(empty->addSprite("w", 0, 0, 40000, -1, 0, 0)->getWidth(), 40000 - 65536);
}

}  // namespace
}  // namespace game
