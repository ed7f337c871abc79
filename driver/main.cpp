#include <cstdio>
int main() {
    fprintf(stderr, "7300drv: the measurement driver is not yet available\n");
    return 1;
}
