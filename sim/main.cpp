#include <cstdio>
int main() {
    fprintf(stderr, "7300sim: the simulated analyzer is not yet available\n");
    return 1;
}
