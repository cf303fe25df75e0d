// A media service bundle that lacks the creation export.
extern "C" __attribute__((visibility("default"))) int CreateSomethingElse() {
  return 0;
}
