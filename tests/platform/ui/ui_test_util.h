#pragma once
// The toolkit tests' X server: GTK opens one display per process, so every
// test of this program shares one private Xvfb.
#include "tests/common/xvfb.h"

namespace uitest {

inline testsupport::XvfbServer& SharedServer() {
  static testsupport::XvfbServer server("640x400x24", testsupport::XvfbServer::Use::AlwaysOwn);
  return server;
}

}  // namespace uitest
