// Scene objects: lookup, lifecycle, handles, templates, destruction and messages by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Drives a scene through whole frames and checks which component hooks run, in what order, and
// what lookups and handles report as objects are switched, moved, paused or destroyed. Small
// components append to a shared log or count their calls, and the tests compare that record after
// stepping. Meddler makes one change from inside a hook, so a test can alter the scene while a
// pass is under way. The fixture gives each test its own runtime and keeps it current for the
// whole body. Tests that loop over cases destroy their objects and step once more, so that one
// case cannot write into the next one's log.
class Marker : public Component {};

// Writes its hooks into a shared list.
class Hooks : public Component {
public:
    explicit Hooks(std::vector<std::string>& out) : out_(out) {
        RegisterMethod("ApplyDamage", [this](const MethodArg& a) {
            // The cast throws unless the argument holds exactly an int, so callers pass a plain
            // int such as 25.
            out_.push_back("damage " + std::to_string(std::any_cast<int>(a)));
        });
    }
    void OnCreate() override { out_.push_back("OnCreate"); }
    void OnActivate() override { out_.push_back("OnActivate"); }
    void OnBegin() override { out_.push_back("OnBegin"); }
    void OnFrame() override {
        // Only the first call is logged, so the expected lists do not grow with the number of
        // steps a test takes.
        if (++updates <= 1) out_.push_back("OnFrame");
    }
    void OnAfterFrame() override {
        if (++lateUpdates <= 1) out_.push_back("OnAfterFrame");
    }
    void OnDeactivate() override { out_.push_back("OnDeactivate"); }
    void OnRemove() override { out_.push_back("OnRemove"); }
    int updates = 0, lateUpdates = 0;

private:
    // Borrowed and written to as late as OnRemove, so the list has to live until the component has
    // been removed.
    std::vector<std::string>& out_;
};

// Writes its label into a shared list each frame and after it; the first frame may add another.
class Ticker : public Component {
public:
    Ticker(std::vector<std::string>& out, std::string label) : out_(out), label_(std::move(label)) {}
    void OnFrame() override {
        out_.push_back(label_);
        if (spawn) {
            // Cleared first so that one request adds one component. The new one starts with spawn
            // false and adds none itself: "b1" makes "b1+" and it ends there.
            spawn = false;
            object().AddComponent<Ticker>(out_, label_ + "+");
        }
    }
    void OnAfterFrame() override { out_.push_back(label_ + " after"); }
    bool spawn = false;

private:
    std::vector<std::string>& out_;
    std::string label_;
};

struct SceneTest : ::testing::Test {
    std::vector<std::string> log;  // outlives the runtime, whose end still calls hooks
    Runtime rt{test::QuietOptions()};
    // Members are destroyed in reverse order, so the scope ends while its runtime still exists.
    // Moving it above rt would break that.
    RuntimeScope scope{rt};
    Scene& scene = rt.scene();
};

// Uses one chain, Player over Biped Spine1 over Head, and a separate inactive object with the same
// tag and component as Head. The lookups therefore differ only in whether they respect the active
// state.
TEST_F(SceneTest, LookupByNamePathTagAndType) {
    SceneObject& player = scene.CreateObject("Player");
    SceneObject& spine = scene.CreateObject("Biped Spine1", &player);
    SceneObject& head = scene.CreateObject("Head", &spine);
    SceneObject& hidden = scene.CreateObject("Hidden");
    head.SetTag("MainCamera");
    hidden.SetTag("MainCamera");
    hidden.SetActive(false);
    head.AddComponent<Marker>();
    hidden.AddComponent<Marker>();

    EXPECT_EQ(scene.Find("Player"), &player);
    EXPECT_EQ(scene.Find("Head"), &head);
    EXPECT_EQ(scene.Find("Player/Biped Spine1/Head"), &head);
    // A path has to name each level: Head is a grandchild of Player, so leaving out the spine
    // finds nothing.
    EXPECT_EQ(scene.Find("Player/Head"), nullptr);
    EXPECT_EQ(scene.Find("Hidden"), nullptr);  // inactive objects are not found by name
    EXPECT_EQ(player.Find("Biped Spine1/Head"), &head);
    EXPECT_EQ(player.transform().Find("Biped Spine1")->GetChild(0), &head.transform());
    // Player has one child, so index 1 is past the end and reads as null.
    EXPECT_EQ(player.transform().GetChild(1), nullptr);
    EXPECT_EQ(scene.FindByTag("MainCamera"), &head);
    EXPECT_EQ(scene.FindAllByTag("MainCamera").size(), 1u);
    EXPECT_EQ(scene.FindComponents<Marker>().size(), 1u);
    // Passing true takes in the inactive object as well, which raises the count from 1 to 2.
    EXPECT_EQ(scene.FindComponents<Marker>(true).size(), 2u);
    EXPECT_EQ(player.FindInChildren<Marker>(), head.GetComponent<Marker>());
    // The upward search starts at the object itself, so Head finds its own marker. From the spine
    // it finds none, since the marker is on a child.
    EXPECT_EQ(head.FindInParents<Marker>(), head.GetComponent<Marker>());
    EXPECT_EQ(spine.FindInParents<Marker>(), nullptr);
}

TEST_F(SceneTest, HooksRunInOrderAndOnceEach) {
    SceneObject& o = scene.CreateObject("o");
    o.AddComponent<Hooks>(log);
    // Both hooks have run inside AddComponent, before any step. OnBegin is not there yet; it comes
    // with the first frame.
    EXPECT_EQ(log, (std::vector<std::string>{"OnCreate", "OnActivate"}));
    rt.Step(0.1f);
    rt.Step(0.1f);
    o.SetActive(false);
    // Going off and on again logs another OnDeactivate and OnActivate, but no second OnCreate.
    o.SetActive(true);
    o.CallOnObject("ApplyDamage", 25);
    scene.Destroy(&o);
    // The object stays in memory until the step below, so the pointer can still be passed. The
    // repeated call adds nothing: the log ends with a single OnDeactivate and OnRemove.
    scene.Destroy(&o);
    rt.Step(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"OnCreate", "OnActivate", "OnBegin", "OnFrame", "OnAfterFrame",
                                             "OnDeactivate", "OnActivate", "damage 25", "OnDeactivate",
                                             "OnRemove"}));
}

// Mixes markers, which have no frame hooks, with tickers, so that adding, removing and switching
// components can be seen not to disturb the order of those that do run.
TEST_F(SceneTest, FrameHooksKeepCreationOrderAmongComponentsWithoutThem) {
    SceneObject& a = scene.CreateObject("a");
    SceneObject& b = scene.CreateObject("b");
    a.AddComponent<Ticker>(log, "a1");
    Marker& quiet = a.AddComponent<Marker>();
    b.AddComponent<Marker>();
    Ticker& b1 = b.AddComponent<Ticker>(log, "b1");
    b1.spawn = true;
    rt.Step(0.1f);
    // The one added during the frame starts with the next.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a1 after", "b1 after"}));
    log.clear();
    // Removing the marker and switching b1 off must leave a1 and b1+ in their order. c1 is
    // switched off before its first frame and so stays silent in this step.
    scene.DestroyComponent(&quiet);
    b1.SetEnabled(false);
    SceneObject& c = scene.CreateObject("c");
    c.AddComponent<Ticker>(log, "c1");
    c.SetActive(false);
    rt.Step(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1+", "a1 after", "b1+ after"}));
    log.clear();
    // Back on, b1 takes its old place ahead of b1+ instead of joining at the end.
    b1.SetEnabled(true);
    c.SetActive(true);
    rt.Step(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "b1+", "c1", "a1 after", "b1 after", "b1+ after",
                                             "c1 after"}));
    EXPECT_EQ(a.components().size(), 1u);
}

// Does something to another component once, from its frame hook or from the one after it.
class Meddler : public Component {
public:
    std::function<void()> act;
    bool afterFrame = false;
    void OnFrame() override {
        if (!afterFrame) Act();
    }
    void OnAfterFrame() override {
        if (afterFrame) Act();
    }

private:
    void Act() {
        // The exchange empties act before the call, so the action runs once however many frames
        // follow. It runs from the returned temporary, which lives until the call is over.
        if (act) std::exchange(act, nullptr)();
    }
};

// Tries three ways of going off in each of the two passes, six runs in all. The meddler is added
// before the victim, so the change always happens just ahead of the victim's turn.
TEST_F(SceneTest, ComponentsSwitchedOffDuringAPhaseAreNotRunAndComeBackOnceOn) {
    SceneObject& shelf = scene.CreateObject("shelf");
    // Inactive from the start, so an object placed under it goes off without its own flag
    // changing.
    shelf.SetActive(false);
    struct Case {
        const char* name;
        std::function<void(SceneObject&, Ticker&)> off, on;
    };
    const Case cases[] = {
        {"disabled", [](SceneObject&, Ticker& t) { t.SetEnabled(false); },
         [](SceneObject&, Ticker& t) { t.SetEnabled(true); }},
        {"object deactivated", [](SceneObject& o, Ticker&) { o.SetActive(false); },
         [](SceneObject& o, Ticker&) { o.SetActive(true); }},
        {"moved under an inactive parent",
         [&](SceneObject& o, Ticker&) { o.transform().SetParent(&shelf.transform()); },
         [](SceneObject& o, Ticker&) { o.transform().SetParent(nullptr); }},
    };
    for (const Case& c : cases)
        for (bool afterFrame : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (afterFrame ? " after the frame" : " in the frame"));
            SceneObject& o = scene.CreateObject("o");
            Meddler& meddler = o.AddComponent<Meddler>();
            Ticker& victim = o.AddComponent<Ticker>(log, "v");
            meddler.afterFrame = afterFrame;
            // Both components have an ordinary frame first, so the later steps show switching
            // alone and not the first start.
            rt.Step(0.1f);
            log.clear();
            // From OnFrame this comes before the victim's turn, so both its entries are missing
            // and the log is empty. From OnAfterFrame the victim has already logged "v", and only
            // "v after" is lost.
            meddler.act = [&] { c.off(o, victim); };
            rt.Step(0.1f);
            // Later in the same pass than the meddler, it is passed over at once.
            EXPECT_EQ(log, afterFrame ? std::vector<std::string>{"v"} : std::vector<std::string>{});
            log.clear();
            rt.Step(0.1f);
            EXPECT_TRUE(log.empty());
            c.on(o, victim);
            rt.Step(0.1f);
            EXPECT_EQ(log, (std::vector<std::string>{"v", "v after"}));
            log.clear();
            // The step after this completes the removal, so the next case starts without an old
            // ticker writing into the log.
            scene.Destroy(&o);
            rt.Step(0.1f);
        }
}

TEST_F(SceneTest, AComponentSwitchedOnDuringAPhaseRunsInItWhenItComesLaterInTheOrder) {
    // Switched on from OnBegin, a later component starts in the same frame and runs with it.
    class Starter : public Component {
    public:
        Component* wake = nullptr;
        void OnBegin() override { wake->SetEnabled(true); }
    };
    SceneObject& o = scene.CreateObject("o");
    Starter& starter = o.AddComponent<Starter>();
    Ticker& late = o.AddComponent<Ticker>(log, "late");
    // Off before the first frame, so it has not run at all when the starter's OnBegin switches it
    // on.
    late.SetEnabled(false);
    starter.wake = &late;
    rt.Step(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"late", "late after"}));
    log.clear();
    scene.Destroy(&o);
    rt.Step(0.1f);

    // From a frame hook: later in the order at once, earlier from the next frame on.
    for (bool afterFrame : {false, true}) {
        SCOPED_TRACE(afterFrame ? "after the frame" : "in the frame");
        SceneObject& p = scene.CreateObject("p");
        Ticker& before = p.AddComponent<Ticker>(log, "before");
        Meddler& meddler = p.AddComponent<Meddler>();
        Ticker& after = p.AddComponent<Ticker>(log, "after");
        meddler.afterFrame = afterFrame;
        rt.Step(0.1f);
        // All three have run one frame by now, so what follows tests switching back on, not a
        // first start.
        before.SetEnabled(false);
        after.SetEnabled(false);
        log.clear();
        meddler.act = [&] {
            before.SetEnabled(true);
            after.SetEnabled(true);
        };
        rt.Step(0.1f);
        // Switched on in OnFrame, "before" has missed its turn in that pass but still gets the
        // after-frame pass, which gives three entries. Switched on in OnAfterFrame, only "after"
        // still lies ahead. Its entry reads "after after", the label followed by the hook's
        // suffix.
        const std::vector<std::string> expected =
            afterFrame ? std::vector<std::string>{"after after"}
                       : std::vector<std::string>{"after", "before after", "after after"};
        EXPECT_EQ(log, expected);
        log.clear();
        scene.Destroy(&p);
        rt.Step(0.1f);
    }
}

// Destroys the victim from a hook that runs ahead of it, alone or with its object. In the second
// case the meddler destroys its own object while its hook is still running, which works because
// the memory stays until the frame ends.
TEST_F(SceneTest, ComponentsDestroyedDuringAPhaseAreNotRunAgain) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "its object destroyed" : "destroyed alone");
        SceneObject& o = scene.CreateObject("o");
        Meddler& meddler = o.AddComponent<Meddler>();
        Ticker& victim = o.AddComponent<Ticker>(log, "v");
        // Sits on another object later in the order, to show that the pass carries on beyond the
        // destroyed component.
        Ticker& other = scene.CreateObject("other").AddComponent<Ticker>(log, "w");
        rt.Step(0.1f);
        log.clear();
        meddler.act = [&] {
            if (whole)
                scene.Destroy(&o);
            else
                scene.DestroyComponent(&victim);
        };
        rt.Step(0.1f);
        EXPECT_EQ(log, (std::vector<std::string>{"w", "w after"}));
        log.clear();
        rt.Step(0.1f);
        EXPECT_EQ(log, (std::vector<std::string>{"w", "w after"}));
        // When the whole object was destroyed, o refers to freed memory by now and must not be
        // touched.
        if (!whole) scene.Destroy(&o);
        scene.Destroy(&other.object());
        rt.Step(0.1f);
        log.clear();
    }
}

// Pausing and switching off are separate conditions. The hook runs only while the component is
// both on and not paused, whichever of the two is lifted first.
TEST_F(SceneTest, APausedFrameHookWaitsUntilResumedAndTheComponentIsOn) {
    class Resting : public Component {
    public:
        int frames = 0;
        void OnFrame() override { ++frames; }
        void Pause(bool paused) { PauseFrameHook(paused); }
    };
    Resting& r = scene.CreateObject("r").AddComponent<Resting>();
    rt.Step(0.1f);
    EXPECT_EQ(r.frames, 1);
    r.Pause(true);
    // Several frames pass here and the count stays at 1.
    rt.StepFor(0.3f, 0.1f);
    EXPECT_EQ(r.frames, 1);
    // Resumed while off, it waits for the component to come on again.
    r.SetEnabled(false);
    r.Pause(false);
    rt.Step(0.1f);
    EXPECT_EQ(r.frames, 1);
    r.SetEnabled(true);
    rt.Step(0.1f);
    EXPECT_EQ(r.frames, 2);
}

TEST_F(SceneTest, AComponentPausedUntilATransformMovesRunsAgainWhenItDoes) {
    // After each frame it waits for the watched transform to move.
    class Watcher : public Component {
    public:
        Transform* watched = nullptr;
        int runs = 0;
        bool waiting = false;
        void OnAfterFrame() override {
            ++runs;
            // Asked for again on each run, since a move wakes the component for one run only. The
            // result is kept so the test can tell an accepted wait from a refused one.
            waiting = object().scene().PauseUntilTouched(*this, *watched, false, true);
        }
    };
    // Moves the transform after the frame when told to.
    class Mover : public Component {
    public:
        Transform* moved = nullptr;
        bool go = false;
        void OnAfterFrame() override {
            if (go) moved->Translate(Vec3(1, 0, 0));
            go = false;
        }
    };
    SceneObject& target = scene.CreateObject("target");
    Mover& before = scene.CreateObject("before").AddComponent<Mover>();
    Watcher& watcher = scene.CreateObject("watcher").AddComponent<Watcher>();
    // Creation order sets the order within the after-frame pass: the first mover runs ahead of the
    // watcher, this one behind it.
    Mover& after = scene.CreateObject("after").AddComponent<Mover>();
    watcher.watched = before.moved = after.moved = &target.transform();
    auto frames = [&](int n) {
        for (int f = 0; f < n; ++f) rt.Step(0.1f);
    };
    frames(1);
    EXPECT_TRUE(watcher.waiting);
    // The watcher ran once in the first frame and has waited since, so three still frames add no
    // runs.
    frames(3);
    EXPECT_EQ(watcher.runs, 1);
    // Moved earlier in the pass it runs in that pass, as it would have without waiting.
    before.go = true;
    frames(1);
    EXPECT_EQ(watcher.runs, 2);
    // This move comes when the watcher's turn in the pass is over, so the count stays at 2 in this
    // frame and reaches 3 in the next, even though nothing moves then.
    after.go = true;
    frames(1);
    EXPECT_EQ(watcher.runs, 2);
    frames(1);
    EXPECT_EQ(watcher.runs, 3);
    target.transform().SetLocalRotation(math::Euler(0, 90, 0));  // between frames
    frames(1);
    EXPECT_EQ(watcher.runs, 4);
    // Setting the pose it holds is no move.
    target.transform().SetLocalRotation(math::Euler(0, 90, 0));
    frames(1);
    EXPECT_EQ(watcher.runs, 4);

    // One waits on a transform at a time: another is refused and keeps its hooks.
    Watcher& second = scene.CreateObject("second").AddComponent<Watcher>();
    second.watched = &target.transform();
    // Refused each time, the second watcher runs in all three frames.
    frames(3);
    EXPECT_FALSE(second.waiting);
    EXPECT_EQ(second.runs, 3);
    // A waiter destroyed leaves the transform free; the transform destroyed ends the wait.
    scene.DestroyComponent(&watcher);
    frames(1);
    target.transform().Translate(Vec3(0, 1, 0));
    frames(2);
    EXPECT_TRUE(second.waiting);
    scene.Destroy(&target);
    frames(2);
    // The count had reached 5 before the target was destroyed, and the two frames since add
    // nothing. That matters, as another run would use the watched pointer after its transform is
    // gone.
    EXPECT_EQ(second.runs, 5);
}

TEST_F(SceneTest, ActiveInTreeFollowsFlagsAndParentsAsTheyChange) {
    SceneObject& root = scene.CreateObject("root");
    SceneObject& mid = scene.CreateObject("mid", &root);
    SceneObject& leaf = scene.CreateObject("leaf", &mid);
    SceneObject& other = scene.CreateObject("other");
    // Lists root, mid, leaf and other in that order, which is how the expected values below are to
    // be read.
    auto states = [&] {
        return std::vector<bool>{root.activeInTree(), mid.activeInTree(), leaf.activeInTree(),
                                 other.activeInTree()};
    };
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true}));
    // Only the root's flag changes, yet mid and leaf go off with it. The unrelated object stays
    // on.
    root.SetActive(false);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, true}));
    // A child with its own flag off stays off when the parent comes back.
    leaf.SetActive(false);
    root.SetActive(true);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false, true}));
    leaf.SetActive(true);
    // Moved under an inactive parent it is off with its children; moved out, on again.
    other.SetActive(false);
    mid.transform().SetParent(&other.transform());
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false, false}));
    mid.transform().SetParent(nullptr);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, false}));
    mid.transform().SetParent(&other.transform());
    scene.Destroy(&mid);  // taken from its parent as it goes: still off
    // No step has run since Destroy, so both objects can still be read through their references.
    EXPECT_FALSE(mid.activeInTree());
    EXPECT_FALSE(leaf.activeInTree());
}

// Handles turn empty as soon as Destroy is called, while the memory is released later by a step.
// The checks on both sides of the step cover the two stages.
TEST_F(SceneTest, HandlesReadDestroyedObjectsAsAbsent) {
    SceneObject& parent = scene.CreateObject("Parent");
    SceneObject& child = scene.CreateObject("Child", &parent);
    Marker& marker = child.AddComponent<Marker>();
    ObjectHandle hp(&parent), hc(&child);
    Ref<Marker> ref(&marker);
    EXPECT_TRUE(hc);
    EXPECT_EQ(ref.get(), &marker);
    scene.Destroy(&parent);
    // Absent at once, children included, before the memory goes at the frame's end.
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(ref);
    EXPECT_EQ(scene.Find("Child"), nullptr);
    rt.Step(0.1f);
    EXPECT_EQ(hc.get(), nullptr);
    // The child is counted out together with its parent, though only the parent was passed to
    // Destroy.
    EXPECT_EQ(scene.objectCount(), 0u);
    // A destroyed component alone leaves its object.
    SceneObject& keep = scene.CreateObject("Keep");
    Ref<Marker> gone(&keep.AddComponent<Marker>());
    scene.DestroyComponent(gone.get());
    EXPECT_FALSE(gone);
    EXPECT_EQ(keep.GetComponent<Marker>(), nullptr);
    rt.Step(0.1f);
    EXPECT_TRUE(ObjectHandle(&keep));
    // A reference looked at while its component is taken out still finds it, and then not.
    class Watched : public Component {
    public:
        Ref<Watched>* outside = nullptr;
        bool foundItself = false;
        void OnRemove() override { foundItself = outside->get() == this; }
    };
    Watched& watched = keep.AddComponent<Watched>();
    Ref<Watched> outside(&watched);
    watched.outside = &outside;
    EXPECT_TRUE(outside);
    scene.DestroyComponent(&watched);
    // OnRemove has already run inside DestroyComponent, and the field can still be read because no
    // step has followed.
    EXPECT_TRUE(watched.foundItself);
    EXPECT_FALSE(outside);
}

TEST_F(SceneTest, TemplatesInstantiateWholeTreesAtAPose) {
    // OnCreate of the root may look at children the builder adds after it.
    class Root : public Component {
    public:
        bool sawHand = false;
        // Spawn has to finish the builder before it calls this. On an object made directly in the
        // scene, OnCreate runs inside AddComponent, which here would be before Hand exists.
        void OnCreate() override { sawHand = object().Find("Hand") != nullptr; }
    };
    TemplateRegistry& templates = rt.templates();
    templates.Register(
        "Arrow",
        [](SceneObject& o) {
            o.AddComponent<Root>();
            // Made a child of the spawned object, so the whole tree is placed as one.
            o.scene().CreateObject("Hand", &o).AddComponent<Marker>();
            o.SetTag("Projectile");
        },
        "Brindlecay/Items/Arrow");
    const Template* byPath = templates.FindByPath("Brindlecay/Items/Arrow");
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(byPath, templates.Find("Arrow"));
    Quat turned = math::Euler(0, 90, 0);
    SceneObject* a = templates.Spawn(*byPath, {1, 2, 3}, turned);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "Arrow");
    EXPECT_EQ(a->sourceTemplate(), byPath);
    EXPECT_TRUE(a->GetComponent<Root>()->sawHand);
    EXPECT_EQ(a->transform().position(), Vec3(1, 2, 3));
    // Compared by angle with a small tolerance, because the rotation may pick up rounding on its
    // way through the transform.
    EXPECT_LT(math::Angle(a->transform().rotation(), turned), 1e-3f);
    EXPECT_EQ(a->tag(), "Projectile");
    // An unknown name gives null and logs an error that contains the name, so callers have to
    // check the result.
    EXPECT_EQ(templates.Spawn("Missing"), nullptr);
    EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "Missing"));

    // Destroy after a delay: present until then, absent after, in game time.
    ObjectHandle h(a);
    // Due at 2 s: the handle still holds after 1.9 s and is empty after 2.1 s. The margin on both
    // sides keeps the check from depending on the exact frame.
    scene.Destroy(a, 2);
    rt.StepFor(1.9f);
    EXPECT_TRUE(h);
    rt.StepFor(0.2f);
    EXPECT_FALSE(h);
}

TEST_F(SceneTest, MessagesByNameWithAndWithoutARequiredReceiver) {
    SceneObject& o = scene.CreateObject("Mob");
    o.AddComponent<Hooks>(log);
    o.AddComponent<Hooks>(log);
    log.clear();
    o.CallOnObject("ApplyDamage", 5);
    EXPECT_EQ(log, (std::vector<std::string>{"damage 5", "damage 5"}));  // every component that has it
    struct Case {
        bool required;
        int errors;
    };
    // The recent log is cleared before each call, so the count belongs to that call alone: one
    // error when a receiver is required, none otherwise.
    for (Case c : {Case{true, 1}, Case{false, 0}}) {
        rt.log().ClearRecent();
        o.CallOnObject("NoSuchMethod", {}, c.required);
        EXPECT_EQ(rt.log().Count(LogLevel::Error), c.errors);
    }
    EXPECT_TRUE(o.components().front()->HasMethod("ApplyDamage"));
    // Called directly on a component, an unknown name is reported through the return value.
    EXPECT_FALSE(o.components().front()->CallMethod("NoSuchMethod"));
}

}  // namespace
}  // namespace gh
