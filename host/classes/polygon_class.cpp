// A stand-in for "PolygonF", a host class that another plugin supplies:
// polygon masks reach its point-in-polygon routine through its instance
// record (at byte 32 a pointer to a record holding the routine at byte 384).
// Behind it is a plain even-odd polygon built with AddPoint.
#include <iterator>
#include <utility>
#include <vector>

#include "host/classes/host_classes.h"
#include "host/engine.h"

namespace host {

namespace {

typedef int32_t (*PointInPolygon)(REALobject provider, float x, float y);

struct PolygonShape {
    unsigned char reserved[384];
    PointInPolygon contains;
    std::vector<std::pair<float, float>> points;
};
static_assert(offsetof(PolygonShape, contains) == 384);

struct PolygonFData {
    unsigned char reserved[32];
    PolygonShape* shape;
};
static_assert(offsetof(PolygonFData, shape) == 32);

extern REALclassDefinition PolygonFClass;

PolygonShape* ShapeOf(REALobject self) {
    return reinterpret_cast<PolygonFData*>(reinterpret_cast<char*>(self) + PolygonFClass.dataOffset)->shape;
}

// 1 inside, 0 outside, by the even-odd rule.
int32_t PolygonF_Contains(REALobject self, float x, float y) {
    const auto& p = ShapeOf(self)->points;
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].second > y) != (p[j].second > y) &&
            x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
            inside = !inside;
    }
    return inside ? 1 : 0;
}

void PolygonF_Initialize(REALobject self) {
    auto* record = reinterpret_cast<PolygonFData*>(reinterpret_cast<char*>(self) + PolygonFClass.dataOffset);
    record->shape = new PolygonShape{};
    record->shape->contains = PolygonF_Contains;
}

void PolygonF_Destroy(REALobject self) {
    auto* record = reinterpret_cast<PolygonFData*>(reinterpret_cast<char*>(self) + PolygonFClass.dataOffset);
    delete record->shape;
    record->shape = nullptr;
}

void PolygonF_AddPoint(REALobject self, float x, float y) { ShapeOf(self)->points.emplace_back(x, y); }

const REALmethodDefinition kMethods[] = {
    {AsProcHost(PolygonF_AddPoint), nullptr, "AddPoint(x as Single, y as Single)", REALconsoleSafe},
};

REALclassDefinition PolygonFClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "PolygonF",
    .dataSize = sizeof(PolygonFData),
    .initializer = PolygonF_Initialize,
    .destructor = PolygonF_Destroy,
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .flags = REALconsoleSafe,
};

}  // namespace

void RegisterPolygonClass(Engine& runtime) { runtime.RegisterClass(&PolygonFClass, nullptr); }

}  // namespace host
