#include "effects/effects_classes.h"

#include "document/class_registry.h"
#include "effects/centred/centred_effects.h"
#include "effects/cloud/cloud_effect.h"
#include "effects/fire/fire_effect.h"
#include "effects/layers/fake_lake.h"
#include "effects/layers/fake_underwater.h"
#include "effects/layers/flame_light.h"
#include "effects/layers/glass_ball.h"
#include "effects/layers/matrix_code.h"
#include "effects/layers/water_ring.h"
#include "effects/light/light_effects.h"
#include "effects/lines/line_effects.h"
#include "effects/move/move_effects.h"
#include "effects/pattern/pattern_effects.h"
#include "effects/tarnwing/tarnwing_effects.h"
#include "effects/tint/tint_effects.h"
#include "effects/water/water_effect.h"
#include "effects/waves/wave_effects.h"

void RegisterEffectsClasses() {
  // The underwater effect is in no registry: it is only ever read as the
  // underwater layer's own effect.
  RegisterReaderClass<ZQ_WavesFX>(ZQ_WavesFX::kClassName);
  RegisterReaderClass<ZQ_WaterFX>(ZQ_WaterFX::kClassName);
  RegisterReaderClass<ZQ_LightFX>(ZQ_LightFX::kClassName);
  // Its entry hands the record's version on: older records are converted.
  RegisterReaderClass<ZQ_LightFX_II>(ZQ_LightFX_II::kClassName);
  RegisterReaderClass<FakeUndervater, ZQ_2D_Light>(FakeUndervater::kClassName);
  RegisterReaderClass<ZQ_MatrixCodeLight, ZQ_2D_Light>(ZQ_MatrixCodeLight::kClassName);
  RegisterReaderClass<FakeLake2D, ZQ_2D_Light>(FakeLake2D::kClassName);
  RegisterReaderClass<ZQ_WaterRingLight, ZQ_2D_Light>(u"ZQ_WaterRingLight");
  // Centred and line distortions, clouds and the Tarnwing effects: each
  // entry hands the record's version on.
  RegisterReaderClass<ZQ_ExpandFX>(ZQ_ExpandFX::kClassName);
  RegisterReaderClass<ZQ_RadialWaveFX>(ZQ_RadialWaveFX::kClassName);
  RegisterReaderClass<ZQ_RotationFX>(ZQ_RotationFX::kClassName);
  RegisterReaderClass<ZQ_BendFX>(ZQ_BendFX::kClassName);
  RegisterReaderClass<ZQ_CloudFX>(ZQ_CloudFX::kClassName);
  RegisterReaderClass<ZQ_PerspectiveFX>(ZQ_PerspectiveFX::kClassName);
  RegisterReaderClass<ZQ_StretchFX>(ZQ_StretchFX::kClassName);
  RegisterReaderClass<ZQ_TarnwingLinear>(ZQ_TarnwingLinear::kClassName);
  RegisterReaderClass<ZQ_TarnwingRadial>(ZQ_TarnwingRadial::kClassName);
  RegisterReaderClass<ZQ_TarnwingVortical>(ZQ_TarnwingVortical::kClassName);

  // Pattern brushes, background copy, move and waterfall. The wrapping
  // pattern brush's entry reads the record it embeds, header and all; the
  // move's hands the record's version on: older records are converted.
  RegisterReaderClass<ZQ_PatternBrush>(ZQ_PatternBrush::kClassName);
  RegisterReaderClass<ZQ_PatternBrushC>(ZQ_PatternBrushC::kClassName);
  RegisterReaderClass<ZQ_BackgroundCopy>(ZQ_BackgroundCopy::kClassName);
  RegisterReaderClass<ZQ_MoveFX>(ZQ_MoveFX::kClassName);
  RegisterReaderClass<ZQ_WaterfallFX>(ZQ_WaterfallFX::kClassName);

  // Fire, the flame layer, day to night and heat haze.
  RegisterReaderClass<ZQ_FireFX>(ZQ_FireFX::kClassName);
  RegisterReaderClass<ZQ_DayToNight>(ZQ_DayToNight::kClassName);
  RegisterReaderClass<ZQ_HeatDistortion>(ZQ_HeatDistortion::kClassName);
  RegisterReaderClass<ZQ_FlameLight, ZQ_2D_Light>(ZQ_FlameLight::kClassName);
  RegisterReaderClass<ZQ_GlassBallLight, ZQ_2D_Light>(ZQ_GlassBallLight::kClassName);
}
