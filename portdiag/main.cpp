#include <cstdio>
int main() {
    fprintf(stderr, "portdiag: the serial-port diagnostics are not yet available\n");
    return 1;
}
