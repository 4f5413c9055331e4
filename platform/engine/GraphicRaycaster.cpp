/*
 * Decides which graphics lie under a screen point and in what order they would be hit.
 * TakesPointer is the one test behind every query. Raycast applies it below one canvas and
 * RaycastAll to the whole scene, both ordering their hits through Sorted, while
 * IsPointerOverElement needs no order. UpdatePointerOverElement stores that last answer in the
 * runtime's Input.
 */
#include "platform/engine/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/Canvas.h"
#include "platform/engine/Graphic.h"
#include "platform/engine/Input.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

namespace {

int Depth(const SceneObject& o) {
    int d = 0;
    for (const SceneObject* p = o.parent(); p; p = p->parent()) ++d;
    return d;
}

// Writes canvasOut only when it returns true, so callers read it only after a hit.
bool TakesPointer(const Graphic& g, const Vec2& point, const Canvas*& canvasOut) {
    if (!g.raycastTarget || !g.isActiveAndEnabled()) return false;
    const Canvas* canvas = g.canvas();
    if (!canvas || !canvas->isActiveAndEnabled()) return false;
    const GraphicRaycaster* ray = canvas->object().GetComponent<GraphicRaycaster>();
    if (!ray || !ray->isActiveAndEnabled()) return false;
    const RectTransform* rt = g.rectTransform();
    if (!rt || !rt->screenRect().Contains(point)) return false;
    canvasOut = canvas;
    return true;
}

// Higher sorting order first, then deeper in the tree, then created later: what is drawn last.
std::vector<Graphic*> Sorted(std::vector<std::pair<Graphic*, const Canvas*>> hits) {
    // Order 2 at depth 1 comes before order 1 at depth 5; with equal orders, depth 3 comes before
    // depth 2, then id 9 before id 4. Two graphics on one object tie on all three and keep their
    // order of arrival.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        if (a.second->sortingOrder != b.second->sortingOrder)
            return a.second->sortingOrder > b.second->sortingOrder;
        int da = Depth(a.first->object()), db = Depth(b.first->object());
        if (da != db) return da > db;
        return a.first->object().id() > b.first->object().id();
    });
    std::vector<Graphic*> out;
    for (auto& h : hits) out.push_back(h.first);
    return out;
}

}  // namespace

std::vector<Graphic*> GraphicRaycaster::Raycast(const Vec2& screenPoint) const {
    std::vector<std::pair<Graphic*, const Canvas*>> hits;
    if (!isActiveAndEnabled()) return {};
    for (Graphic* g : object().GetComponentsInChildren<Graphic>()) {
        const Canvas* c = nullptr;
        // A graphic below this object may belong to a canvas on another object; comparing the
        // objects leaves it out.
        if (TakesPointer(*g, screenPoint, c) && &c->object() == &object()) hits.push_back({g, c});
    }
    return Sorted(std::move(hits));
}

std::vector<Graphic*> GraphicRaycaster::RaycastAll(const Scene& scene, const Vec2& screenPoint) {
    std::vector<std::pair<Graphic*, const Canvas*>> hits;
    for (Graphic* g : scene.FindComponents<Graphic>()) {
        const Canvas* c = nullptr;
        if (TakesPointer(*g, screenPoint, c)) hits.push_back({g, c});
    }
    return Sorted(std::move(hits));
}

bool GraphicRaycaster::IsPointerOverElement(const Scene& scene, const Vec2& screenPoint) {
    for (Graphic* g : scene.FindComponents<Graphic>()) {
        const Canvas* c = nullptr;
        // The first hit settles the answer, so nothing is collected or sorted.
        if (TakesPointer(*g, screenPoint, c)) return true;
    }
    return false;
}

void GraphicRaycaster::UpdatePointerOverElement(Runtime& runtime) {
    Input& input = runtime.input();
    bool over = IsPointerOverElement(runtime.scene(), input.pointer());
    for (const Touch& t : input.touches())
        if (!over && IsPointerOverElement(runtime.scene(), t.position)) over = true;
    input.SetPointerOverScreenElement(over);
}

}  // namespace gh
