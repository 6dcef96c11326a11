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

[[maybe_unused]] const bool kRegistered =
    engine::RegisterGlobally<AlwaySamePosition, Floating, PunchScale, Rolling, Shrink, LookAt, RootMark,
                             StageletActiveListener, ListenVisable>();

}  // namespace

}  // namespace keel
