// vq_soak day [SAMPLES] | denormal [SECONDS] | threads [SECONDS]
#include <cstdio>
#include <cstring>

#include "SoakSupport.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "day") == 0) return soak::RunDayStream(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "denormal") == 0)
    return soak::RunDenormalThroughput(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "threads") == 0)
    return soak::RunThreadScaling(argc - 2, argv + 2);
  std::fprintf(
      stderr,
      "usage: vq_soak day [SAMPLES]     a day-long mode-3 stream (default 4e9 samples)\n"
      "       vq_soak denormal [SECONDS] throughput of denormal against normal input\n"
      "       vq_soak threads [SECONDS]  outputs per second on 1, 2, 4, 8 and 16 threads\n");
  return 2;
}
