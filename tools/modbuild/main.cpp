// dp_modbuild: writes a resource-only PE module from a manifest (see
// manifest.h), or checks a built module.
//
//   dp_modbuild [--pe32plus] [--depfile FILE] MANIFEST OUTPUT
//   dp_modbuild --check MODULE [TYPE ID]...
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/res/pe_module.h"
#include "platform/text.h"
#include "tools/modbuild/manifest.h"

namespace {

// The 2 goes back through main as the exit status, so a misused command line can be told from a
// failed build or check, which give 1.
int Usage() {
  std::fprintf(stderr,
               "usage: dp_modbuild [--pe32plus] [--depfile FILE] MANIFEST OUTPUT\n"
               "       dp_modbuild --check MODULE [TYPE ID]...\n");
  return 2;
}

int Check(int argc, char** argv) {
  // Everything after the module must come in TYPE ID pairs: with one pair argc is 5 and (5 - 3) %
  // 2 is 0, while a lone TYPE makes argc 4 and is refused.
  if (argc < 3 || (argc - 3) % 2 != 0) return Usage();
  auto opened = res::PeModule::OpenFile(argv[2]);
  if (!opened.module) {
    std::fprintf(stderr, "%s: refused: %s\n", argv[2], opened.error.c_str());
    return 1;
  }
  // The listing goes to stdout before the pairs are looked up, so it appears even when the check
  // then fails; the complaints go to stderr.
  for (const auto& type : opened.module->Types())
    for (const auto& item : type.items)
      for (const auto& lang : item.languages)
        std::printf("%s %s lang %u: %zu bytes\n", type.type.Describe().c_str(), item.name.Describe().c_str(),
                    lang.language, lang.data.size());
  int missing = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    auto type = res::ResName::Parse(argv[i]);
    auto id = res::ResName::Parse(argv[i + 1]);
    // A name can parse as well as a number, hence the IsId test on the second of the pair.
    if (!type || !id || !id->IsId()) return Usage();
    if (!opened.module->Find(*type, *id)) {
      std::fprintf(stderr, "%s: no resource %s %s\n", argv[2], argv[i], argv[i + 1]);
      ++missing;
    }
  }
  return missing ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) return Check(argc, argv);
  res::PeFormat format = res::PeFormat::kPe32;
  std::string depfile;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--pe32plus") == 0) {
      format = res::PeFormat::kPe32Plus;
    } else if (std::strcmp(argv[i], "--depfile") == 0 && i + 1 < argc) {
      // The increment here takes the option's value and the loop's own then steps past it; a
      // --depfile that ends the command line falls through to Usage.
      depfile = argv[++i];
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  std::filesystem::path manifest = argv[i], output = argv[i + 1];
  modbuild::BuiltModule built = modbuild::BuildModule(manifest, format);
  if (!built.error.empty()) {
    std::fprintf(stderr, "%s\n", built.error.c_str());
    return 1;
  }
  std::string_view bytes(reinterpret_cast<const char*>(built.bytes.data()), built.bytes.size());
  if (!modbuild::WriteFileAtomically(output, bytes)) {
    std::fprintf(stderr, "%s: cannot write\n", output.string().c_str());
    return 1;
  }
  // Comes second, so a failure here leaves the new module in place although the exit status is 1.
  if (!depfile.empty() && !modbuild::WriteFileAtomically(depfile, modbuild::DependencyFile(output, built.inputs))) {
    std::fprintf(stderr, "%s: cannot write\n", depfile.c_str());
    return 1;
  }
  return 0;
}
