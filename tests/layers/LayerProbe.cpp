// Built by the layer checks: includes one header (ZIBBET_PROBE_HEADER) while
// linking one layer's target only.
#include ZIBBET_PROBE_HEADER

int main() { return 0; }
