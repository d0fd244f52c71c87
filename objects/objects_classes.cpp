/*
 * Ties each sprite, text, generator, single and 3D object class listed here to the name in its own
 * kClassName, through one RegisterReaderClass call per class. The template argument picks the C++
 * type and the function argument is the key it is entered under, so the two on a line must name
 * the same class. Nothing is kept in this file: the calls take no input from the caller and hand
 * no result back. They have to run before a lookup by one of these names can rely on them.
 */
#include "objects/objects_classes.h"

#include "document/class_registry.h"
#include "objects/generators/air_brush.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/plant.h"
#include "objects/generators/radial_rays.h"
#include "objects/generators/smoke.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/leaves.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/explosion.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "objects/singles/brown_animation.h"
#include "objects/singles/path_animation.h"
#include "objects/singles/single_object_path.h"
#include "objects/singles/static_animation.h"
#include "objects/singles/static_object.h"
#include "objects/text/particle_text.h"
#include "objects/text/text_constructors.h"

// A new class needs two edits here: the include of its header, since the template argument and
// kClassName need the full class definition, and a line in this list. The key is taken from the
// class and not typed again, so the name is spelled in one place. ZQ_3D_Obj_Ctrl has no line
// because its pure virtual functions mean no object of exactly that type can exist.
void RegisterObjectsClasses() {
  RegisterReaderClass<ZQ_FlowConstructor>(ZQ_FlowConstructor::kClassName);
  RegisterReaderClass<ZQ_RainConstructor>(ZQ_RainConstructor::kClassName);
  RegisterReaderClass<ZQ_FishConstructor>(ZQ_FishConstructor::kClassName);
  RegisterReaderClass<ZQ_BirdConstructor>(ZQ_BirdConstructor::kClassName);
  RegisterReaderClass<ZQ_GhostConstructor>(ZQ_GhostConstructor::kClassName);
  RegisterReaderClass<ZQ_Plant>(ZQ_Plant::kClassName);
  RegisterReaderClass<ZQ_CustomAirBrush>(ZQ_CustomAirBrush::kClassName);
  RegisterReaderClass<ZQ_Bling>(ZQ_Bling::kClassName);
  RegisterReaderClass<ZQ_TwinklingStars>(ZQ_TwinklingStars::kClassName);
  RegisterReaderClass<ZQ_Aurora>(ZQ_Aurora::kClassName);
  RegisterReaderClass<ZQ_FallingStars>(ZQ_FallingStars::kClassName);
  RegisterReaderClass<ZQ_Smoke>(ZQ_Smoke::kClassName);
  RegisterReaderClass<ZQ_FireworkSimple>(ZQ_FireworkSimple::kClassName);
  RegisterReaderClass<ZQ_LightningGN>(ZQ_LightningGN::kClassName);
  RegisterReaderClass<ZQ_ClockConstructor>(ZQ_ClockConstructor::kClassName);
  RegisterReaderClass<ZQ_GodRayConstructor>(ZQ_GodRayConstructor::kClassName);
  RegisterReaderClass<ZQ_SparkleConstructor>(ZQ_SparkleConstructor::kClassName);
  RegisterReaderClass<ZQ_FogConstructor>(ZQ_FogConstructor::kClassName);
  RegisterReaderClass<ZQ_LightingConstructor>(ZQ_LightingConstructor::kClassName);
  RegisterReaderClass<ZQ_StatObjConstructor>(ZQ_StatObjConstructor::kClassName);
  RegisterReaderClass<ZQ_FlowerConstructor>(ZQ_FlowerConstructor::kClassName);
  RegisterReaderClass<ZQ_DischargeConstructor>(ZQ_DischargeConstructor::kClassName);
  RegisterReaderClass<ZQ_GrassConstructor>(ZQ_GrassConstructor::kClassName);
  RegisterReaderClass<ZQ_DischargeFXConstructor>(ZQ_DischargeFXConstructor::kClassName);
  RegisterReaderClass<ZQ_ButterflyConstructor>(ZQ_ButterflyConstructor::kClassName);
  RegisterReaderClass<ZQ_3D_in_2D_array_Constructor>(ZQ_3D_in_2D_array_Constructor::kClassName);
  RegisterReaderClass<ZQ_StaticTextConstructor>(ZQ_StaticTextConstructor::kClassName);
  RegisterReaderClass<ZQ_ScrollingTextConstructor>(ZQ_ScrollingTextConstructor::kClassName);
  RegisterReaderClass<ZQ_TextLinkConstructor>(ZQ_TextLinkConstructor::kClassName);
  RegisterReaderClass<ZQ_ExplosionConstructor>(ZQ_ExplosionConstructor::kClassName);
  RegisterReaderClass<ZQ_AnimatedFont>(ZQ_AnimatedFont::kClassName);
  RegisterReaderClass<ZQ_RadialRays>(ZQ_RadialRays::kClassName);
  RegisterReaderClass<TPX_StaticObject>(TPX_StaticObject::kClassName);
  RegisterReaderClass<TPX_SigleObjectPath>(TPX_SigleObjectPath::kClassName);
  // ZQ_StaticText and ZQ_StaticTextConstructor are separate types with an entry each, as are the
  // scrolling and link pairs; one entry does not stand in for the other.
  RegisterReaderClass<ZQ_StaticText>(ZQ_StaticText::kClassName);
  RegisterReaderClass<ZQ_ScrollingTex>(ZQ_ScrollingTex::kClassName);
  RegisterReaderClass<ZQ_TextLink>(ZQ_TextLink::kClassName);
  RegisterReaderClass<ZQ_PathAnimtion>(ZQ_PathAnimtion::kClassName);
  RegisterReaderClass<ZQ_StaticAnimation>(ZQ_StaticAnimation::kClassName);
  // The key has to equal the name the class saves under: ZQ_BrownAnimation::SaveRecord puts this
  // same kClassName, with kVersion, in its record header. Changing the constant would change both
  // at once and leave records saved earlier under the old name.
  RegisterReaderClass<ZQ_BrownAnimation>(ZQ_BrownAnimation::kClassName);
}
