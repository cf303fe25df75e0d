// The program the precompiled GoogleTest headers are built with; it is never run.
int main() {
  return 0;
}
