// status_writer <first id> <count>: stores the transaction id "R<id>" for each
// order of that range in the status file of the preference folders named by
// the environment, as the uploader does, and prints "done" (or "failed <id>").
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "order/uploader/app_config.h"
#include "order/uploader/rems_client.h"
#include "qim/pc/utf.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* cartane = dlopen(CARTANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  gfpCartaneFactory = cartane ? reinterpret_cast<PFN_CreateOPRObject>(dlsym(cartane, "CreateOPRObject")) : nullptr;
  AppConfig::ReadAppConfig();
  CRemsClient client(nullptr);
  if (!client.Refresh(u"Quillora", u"")) {
    std::printf("failed binding\n");
    return 1;
  }
  const unsigned long first = std::stoul(argv[1]);
  const unsigned long count = std::stoul(argv[2]);
  for (unsigned long id = first; id < first + count; ++id) {
    const std::u16string transactionId = qim::pc::ToUtf16(std::string("R").append(std::to_string(id)));
    if (!client.DoUpdateTransIDXML(static_cast<uint32_t>(id), transactionId.c_str())) {
      std::printf("failed %lu\n", id);
      return 1;
    }
  }
  std::printf("done\n");
  return 0;
}
