#pragma once
// Where the weather's fog starts and ends, in cells (multiples of the
// world's VisualScale, the scene units of one cell). The weather's fog runs
// from 0 (none) to 10 (the thickest): up to 2 its start comes in from the
// far edge of the view to 2 cells, up to 5 its end from there to 15 cells,
// and from 5 to 10 both close in to a fog that ends within two cells.
// Between these points the distances move linearly with the weather's fog.
//
// The main window's view starts with the fog of a clear sky at a visual
// scale of 1, before the client core has read the world.

namespace fog_distances {

// No fog: it starts and ends beyond the whole world (358 cells across), so
// nothing in view is greyed.
constexpr double kClearStart = 500;
constexpr double kClearEnd = 512;
// Fog 2 and thicker starts here (up to fog 5).
constexpr double kNearStart = 2;
// Fog 5 ends here.
constexpr double kNearEnd = 15;
// Fog 10 starts and ends here.
constexpr double kThickestStart = 1.4;
constexpr double kThickestEnd = 1.8;

// The area of the world that stands for places the world does not map
// (its fog flag set): a fog in scene units, whatever the visual scale.
constexpr float kUndefinedAreaStart = 1.0f;
constexpr float kUndefinedAreaEnd = 5.0f;

struct Range {
  double start;
  double end;
};

// The fog of weather fog `fog` (above 0) in scene units, at visual scale v.
constexpr Range OfWeather(double fog, double v) {
  const auto between = [](double from, double to, double k) { return (1 - k) * from + k * to; };
  if (fog <= 5) {
    const double start = fog <= 2 ? between(kClearStart, kNearStart, fog / 2) : kNearStart;
    return {start * v, between(kClearEnd, kNearEnd, fog / 5) * v};
  }
  const double k = (fog - 5) / 5;
  return {between(kNearStart, kThickestStart, k) * v, between(kNearEnd, kThickestEnd, k) * v};
}

}  // namespace fog_distances
