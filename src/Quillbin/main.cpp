#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("Tallyworth %s\n", QB_VERSION);
    return 0;
}
