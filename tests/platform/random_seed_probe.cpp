// Prints the first draws of the program's generator, as one run of the
// program would make them; random_source_test starts it twice.
#include "platform/random_source.h"

#include <cstdio>

int main()
{
    platform::RandomSource& random = platform::ProgramRandom();
    for (int i = 0; i < 4; ++i) std::printf("%d ", random.Range(0, 1 << 30));
    std::printf("\n");
    return 0;
}
