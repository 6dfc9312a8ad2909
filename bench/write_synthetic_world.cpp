// Writes the synthetic world filled to a percentage (bench/synthetic_world.h)
// into a folder and prints that folder and the number of filled cells of its
// static-object map, for bench/dense_world.sh to lay over a program folder.
//
//   write_synthetic_world PERCENT [BASE_FOLDER]

#include <cstdlib>
#include <iostream>

#include "bench/synthetic_world.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: write_synthetic_world PERCENT [BASE_FOLDER]\n";
    return 2;
  }
  const int percent = std::atoi(argv[1]);
  if (percent < 0 || percent > 100) {
    std::cerr << "write_synthetic_world: a percentage from 0 to 100\n";
    return 2;
  }
  const std::string folder = argc > 2 ? synthetic_world::Write(percent, argv[2]) : synthetic_world::Write(percent);
  const Bitmap map = synthetic_world::FilledMap(0, percent);
  int filled = 0;
  for (int y = 0; y < map.GetHeight(); ++y)
    for (int x = 0; x < map.GetWidth(); ++x) {
      const std::uint8_t* p = map.ScanLine(y) + 3 * x;
      if (p[0] || p[1] || p[2]) ++filled;
    }
  std::cout << folder << "\t" << filled << "\n";
  return 0;
}
