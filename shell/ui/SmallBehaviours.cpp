// The small behaviours by type name, so templates can carry them.
#include "engine/assets/ComponentRegistry.h"
#include "shell/ui/AlwaySamePosition.h"
#include "shell/ui/Floating.h"
#include "shell/ui/ListenVisable.h"
#include "shell/ui/LookAt.h"
#include "shell/ui/PunchScale.h"
#include "shell/ui/Rolling.h"
#include "shell/ui/RootMark.h"
#include "shell/ui/Shrink.h"
#include "shell/ui/StageletActiveListener.h"

namespace keel {

using engine::ComponentRegistry;

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Global().Register<AlwaySamePosition>(std::string(AlwaySamePosition::kTypeName));
    ComponentRegistry::Global().Register<Floating>(std::string(Floating::kTypeName));
    ComponentRegistry::Global().Register<PunchScale>(std::string(PunchScale::kTypeName));
    ComponentRegistry::Global().Register<Rolling>(std::string(Rolling::kTypeName));
    ComponentRegistry::Global().Register<Shrink>(std::string(Shrink::kTypeName));
    ComponentRegistry::Global().Register<LookAt>(std::string(LookAt::kTypeName));
    ComponentRegistry::Global().Register<RootMark>(std::string(RootMark::kTypeName));
    ComponentRegistry::Global().Register<StageletActiveListener>(std::string(StageletActiveListener::kTypeName));
    ComponentRegistry::Global().Register<ListenVisable>(std::string(ListenVisable::kTypeName));
    return true;
}();

}  // namespace

}  // namespace keel
