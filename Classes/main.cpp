#include <cstdio>

int main() {
    std::puts("vordane");
    return 0;
}
