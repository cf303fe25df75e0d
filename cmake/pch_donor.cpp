// The source of the targets whose precompiled headers the others reuse; never run.
int main() {
  return 0;
}
