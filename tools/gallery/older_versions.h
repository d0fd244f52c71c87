#pragma once
// Documents of older record versions that classes still read, where the
// class's accessors make the old layout plain to write: each a class of the
// gallery whose Save writes the old layout instead of its current one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZQ_2D_Light;

namespace gallery {

// "CLASS_vN" and a layer of its class that saves that layout. The gallery
// documents them as its layer classes, under setups of those names.
struct OlderLayer {
  std::string name;
  std::function<std::unique_ptr<ZQ_2D_Light>()> make;
};
std::vector<OlderLayer> OlderLayerVersions();

}  // namespace gallery
