/*
 * Bridges a plain function pointer to the virtual TakeBackground, so the derived layer's override
 * runs.
 */
#include "scene/layer/ab_render.h"

#include "scene/objects/scene_object.h"

namespace {
void CallTakeBackground(ZQ_ABRender& layer, int32_t* remainingUsers) { layer.TakeBackground(remainingUsers); }
}  // namespace

ZQ_ABRender::ZQ_ABRender() { SetTakeBackgroundFn(&CallTakeBackground); }
