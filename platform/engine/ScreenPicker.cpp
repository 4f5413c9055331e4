/*
 * Answers which screen elements lie under a point. Candidates go through one shared test,
 * TakesPointer, which also yields the canvas they belong to; Pick and PickAll gather those pairs
 * and have Sorted put the topmost first, while the yes-or-no query stops at the first hit and
 * sorts nothing. The per-frame update runs that query for the pointer and the touches and stores
 * the result in Input.
 */
#include "platform/engine/ScreenPicker.h"

#include <algorithm>

#include "platform/engine/Canvas.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/ScreenVisual.h"

namespace gh {

namespace {

int Depth(const SceneObject& o) {
    int d = 0;
    for (const SceneObject* p = o.parent(); p; p = p->parent()) ++d;
    return d;
}

// Needs a live element, a live canvas for it with a live picker on the canvas's own object, and a
// rectangle holding the point. canvasOut is written only on success.
bool TakesPointer(const ScreenVisual& g, const Vec2& point, const Canvas*& canvasOut) {
    if (!g.takesPointer || !g.isLive()) return false;
    const Canvas* canvas = g.canvas();
    if (!canvas || !canvas->isLive()) return false;
    const ScreenPicker* ray = canvas->object().GetComponent<ScreenPicker>();
    if (!ray || !ray->isLive()) return false;
    const ScreenRect* rt = g.screenRect();
    if (!rt || !rt->area().Contains(point)) return false;
    canvasOut = canvas;
    return true;
}

// Higher sorting order first, then deeper in the tree, then created later: what is drawn last.
std::vector<ScreenVisual*> Sorted(std::vector<std::pair<ScreenVisual*, const Canvas*>> hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        // With draw orders 5 and 3 the element on 5 comes first, however deep the other one sits.
        if (a.second->drawOrder != b.second->drawOrder) return a.second->drawOrder > b.second->drawOrder;
        int da = Depth(a.first->object()), db = Depth(b.first->object());
        if (da != db) return da > db;
        return a.first->object().id() > b.first->object().id();
    });
    std::vector<ScreenVisual*> out;
    for (auto& h : hits) out.push_back(h.first);
    return out;
}

}  // namespace

std::vector<ScreenVisual*> ScreenPicker::Pick(const Vec2& screenPoint) const {
    std::vector<std::pair<ScreenVisual*, const Canvas*>> hits;
    if (!isLive()) return {};
    for (ScreenVisual* g : object().FindAllInChildren<ScreenVisual>()) {
        const Canvas* c = nullptr;
        // An element that belongs to another canvas nested below this object is left out here;
        // that canvas's own picker reports it.
        if (TakesPointer(*g, screenPoint, c) && &c->object() == &object()) hits.push_back({g, c});
    }
    return Sorted(std::move(hits));
}

std::vector<ScreenVisual*> ScreenPicker::PickAll(const Scene& scene, const Vec2& screenPoint) {
    std::vector<std::pair<ScreenVisual*, const Canvas*>> hits;
    for (ScreenVisual* g : scene.FindComponents<ScreenVisual>()) {
        const Canvas* c = nullptr;
        if (TakesPointer(*g, screenPoint, c)) hits.push_back({g, c});
    }
    return Sorted(std::move(hits));
}

bool ScreenPicker::IsPointerOverElement(const Scene& scene, const Vec2& screenPoint) {
    for (ScreenVisual* g : scene.FindComponents<ScreenVisual>()) {
        const Canvas* c = nullptr;
        if (TakesPointer(*g, screenPoint, c)) return true;
    }
    return false;
}

void ScreenPicker::UpdatePointerOverElement(Runtime& runtime) {
    Input& input = runtime.input();
    bool over = IsPointerOverElement(runtime.scene(), input.pointer());
    // Once one position has hit, the remaining touches skip the hit test.
    for (const Touch& t : input.touches())
        if (!over && IsPointerOverElement(runtime.scene(), t.position)) over = true;
    input.SetPointerOverScreenElement(over);
}

}  // namespace gh
