/*
 * Prints a notice and returns 1, a nonzero exit status.
 */
#include <cstdio>
int main() {
    printf("imputil: under construction\n");
    return 1;
}
